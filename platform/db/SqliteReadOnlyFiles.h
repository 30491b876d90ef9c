#pragma once

#include <QByteArray>
#include <QString>

namespace platform::db
{

// How a read-only session opens a data folder's files without creating any file in it. A file
// whose writer keeps its -wal and -shm beside it is read through them (mode=ro; the -shm may be
// read-only to us). Any other file nobody is writing, so it is read as it lies on disk
// (immutable=1: no -wal or -shm made, no locks taken); that holds only until a writer opens it,
// so the session compares the files' state with the state they were opened in, and opens them
// again when it changed.
class SqliteReadOnlyFiles
{
public:
    // The URI that opens `file` as its state is now.
    static QString uri(const QString& file);
    // What, of `file`'s state, the way it was opened depends on: its -wal and -shm; and, for a
    // file read as it lies, the file itself and any journal a writer made meanwhile.
    static QByteArray state(const QString& file);
};

} // namespace platform::db
