// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PathExists.h"

#include "platform/FileAccess.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

// Looks up whether a directory entry exists, without following a final link, and can report its
// dates from the same call. One form uses lstat and gives the last write only; the other goes
// through PathExistsAt, which prefers statx for the birth time. Both try the whole path first and
// turn to OpenParentFolder only on ENAMETOOLONG. The caller's date variables are written only when
// something was found.
bool PathExists(const QByteArray &path, qint64 *lastWrite)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    bool found = ::lstat(path.constData(), &st) == 0;
    if (!found && errno == ENAMETOOLONG) {
        QByteArray name;
        const int dfd = OpenParentFolder(path, &name);
        if (dfd < 0)
            return false;
        found = ::fstatat(dfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (dfd != AT_FDCWD)
            ::close(dfd);
    }
    if (found && lastWrite)
        *lastWrite = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return found;
}

bool PathExists(const QString &path)
{
    // With one argument this picks the lastWrite form, as the PathDates form has no default.
    return PathExists(QFile::encodeName(path));
}

bool PathExistsAt(int folderFd, const char *name, PathDates *dates)
{
    struct statx stx;
    if (::statx(folderFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_MTIME | STATX_BTIME, &stx) == 0) {
        if (dates) {
            dates->lastWrite = FileTimeFromUnix(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
            // statx can succeed without a birth time; only the returned mask tells whether
            // stx_btime was filled in.
            dates->createdKnown = (stx.stx_mask & STATX_BTIME) != 0;
            dates->created = dates->createdKnown ? FileTimeFromUnix(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec) : 0;
        }
        return true;
    }
    // Other errors are the answer itself, and errno is left for the caller, which checks it for
    // ENAMETOOLONG.
    if (errno != ENOSYS)
        return false;
    // A kernel without statx: no birth time.
    struct stat st;
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (dates)
        *dates = PathDates{FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec), 0, false};
    return true;
}

bool PathExists(const QByteArray &path, PathDates *dates)
{
    if (path.isEmpty())
        return false;
    bool found = PathExistsAt(AT_FDCWD, path.constData(), dates);
    if (!found && errno == ENAMETOOLONG) {
        QByteArray name;
        const int dfd = OpenParentFolder(path, &name);
        if (dfd < 0)
            return false;
        found = PathExistsAt(dfd, name.constData(), dates);
        if (dfd != AT_FDCWD)
            ::close(dfd);
    }
    // Asked here, after either lookup, because PathExistsAt may have seen only the last name and
    // not the whole path.
    if (found && dates && FileFaults::birthTimeHidden(path))
        dates->createdKnown = false, dates->created = 0;
    return found;
}

} // namespace tf
