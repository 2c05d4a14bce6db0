// SPDX-License-Identifier: GPL-3.0-or-later
// The key the fingerprint cache knows a file by: its device, inode, size, modification and
// change time, from the status of an open file, of a name in a folder or of a path, or from
// what the loading walk recorded of it.
#include "cache/FingerprintCache.h"

#include "run/FileTable.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

qint64 Nanoseconds(const struct timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void KeyFromStat(const struct stat &st, FileKey &key)
{
    key.device = quint64(st.st_dev);
    key.inode = quint64(st.st_ino);
    key.size = qint64(st.st_size);
    key.modifiedNs = Nanoseconds(st.st_mtim);
    key.changedNs = Nanoseconds(st.st_ctim);
}

} // namespace

bool FileKeyOf(FileHandle handle, FileKey &key)
{
    struct stat st;
    if (::fstat(handle, &st) != 0)
        return false;
    KeyFromStat(st, key);
    return true;
}

bool FileKeyAt(int folderFd, const QByteArray &name, FileKey &key)
{
    struct stat st;
    if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = ENOENT;
        return false;
    }
    KeyFromStat(st, key);
    return true;
}

bool FileKeyOfPath(const QByteArray &path, FileKey &key)
{
    if (path.size() < PATH_MAX)
        return FileKeyAt(AT_FDCWD, path, key);
    QByteArray name;
    const int folder = OpenParentFolder(path, &name);
    if (folder < 0 && folder != AT_FDCWD)
        return false;
    const bool ok = FileKeyAt(folder, name, key);
    const int saved = errno;
    if (folder != AT_FDCWD)
        ::close(folder);
    errno = saved;
    return ok;
}

bool KeyMatchesEntry(const FileKey &key, const FileEntry &entry)
{
    return key.id() == entry.Id && key.size == entry.Size
        && FileTimeFromUnix(key.modifiedNs / 1000000000, key.modifiedNs % 1000000000)
               == entry.WriteTime;
}

FileKey KeyOfEntry(const FileEntry &entry, qint64 changedNs)
{
    static const FileTime Epoch = FileTimeFromUnix(0, 0);
    return FileKey{entry.Id.device, entry.Id.inode, entry.Size, qint64(entry.WriteTime - Epoch) * 100,
                   changedNs};
}

} // namespace tf
