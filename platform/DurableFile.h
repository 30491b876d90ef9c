#pragma once

#include <QByteArray>
#include <QString>

namespace platform
{

// Files that a crash at any instant leaves whole or absent, never torn: each call returns only once
// what it changed is on the disk, the folder's entry included.
namespace durable
{

// Writes `content` to a new file beside `path`, syncs it, renames it over `path` and syncs the
// folder. False (and `path` as it was) when any step fails.
bool replace(const QString& path, const QByteArray& content);
// Removes `path` and syncs its folder; true when it is gone (also when it was never there).
bool remove(const QString& path);
// Appends `content` to `path` (created when missing, its folder synced then) and syncs it. A write
// that fails part-way is cut back to the old size, so the file never ends in half a record.
bool append(const QString& path, const QByteArray& content);
// Syncs the folder `folder` itself, so that a file created, renamed or removed in it stays so.
bool syncFolder(const QString& folder);

} // namespace durable
} // namespace platform
