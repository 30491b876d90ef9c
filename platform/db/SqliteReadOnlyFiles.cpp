/*
 * Chooses how to open a database file from which companion files exist, and condenses the same
 * facts into a byte string for later comparison. uri() and state() both decide through
 * throughWal(), so the state tracks the file's own content in just those cases where uri() picks
 * immutable mode.
 */
#include "platform/db/SqliteReadOnlyFiles.h"

#include <QFile>
#include <QUrl>
#include <sys/stat.h>

namespace platform::db
{

namespace
{
struct FileState {
    bool exists = false;
    struct stat st {
    };
};

FileState look(const QString& path)
{
    FileState f;
    // A stat that fails for whatever reason counts as an absent file.
    f.exists = ::stat(QFile::encodeName(path).constData(), &f.st) == 0;
    return f;
}

// Through the writer's -wal and -shm only when both are there: without the -shm SQLite would
// create it.
bool throughWal(const FileState& wal, const FileState& shm)
{
    return wal.exists && shm.exists;
}

// Writes "-/" for an absent file, "812/" for inode 812, or inode:size:seconds.nanoseconds with
// content. The inode reveals a file deleted and created again under the same name.
void append(QByteArray& state, const FileState& f, bool content)
{
    state += f.exists ? QByteArray::number(quint64(f.st.st_ino)) : QByteArrayLiteral("-");
    if (content && f.exists)
        state += ':' + QByteArray::number(qint64(f.st.st_size)) + ':'
            + QByteArray::number(qint64(f.st.st_mtim.tv_sec)) + '.'
            + QByteArray::number(qint64(f.st.st_mtim.tv_nsec));
    state += '/';
}
} // namespace

QString SqliteReadOnlyFiles::uri(const QString& file)
{
    const bool wal = throughWal(look(file + QStringLiteral("-wal")), look(file + QStringLiteral("-shm")));
    // Encoding all but the slashes keeps a ? or # in a path from being read as URI syntax.
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(file, "/"))
        + (wal ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=ro&immutable=1"));
}

QByteArray SqliteReadOnlyFiles::state(const QString& file)
{
    QByteArray state;
    const FileState wal = look(file + QStringLiteral("-wal"));
    const FileState shm = look(file + QStringLiteral("-shm"));
    append(state, wal, false);
    append(state, shm, false);
    if (!throughWal(wal, shm)) {
        append(state, look(file), true);
        append(state, look(file + QStringLiteral("-journal")), false);
    }
    return state;
}

} // namespace platform::db
