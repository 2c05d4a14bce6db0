// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PathExists.h"

#include "platform/FileAccess.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

// Tells whether a path names something, without following a final link, so a link whose target is
// gone still counts.
bool PathExists(const QByteArray &path, qint64 *lastWrite)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    bool found = ::lstat(path.constData(), &st) == 0;
    // The path as a whole can exceed what one call accepts; its last name is then looked up
    // relative to the parent folder.
    if (!found && errno == ENAMETOOLONG) {
        QByteArray name;
        const int dfd = OpenParentFolder(path, &name);
        if (dfd < 0)
            return false;
        found = ::fstatat(dfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (dfd != AT_FDCWD)
            ::close(dfd);
    }
    // For a link this is the link's own time; when nothing is found, *lastWrite stays untouched.
    if (found && lastWrite)
        *lastWrite = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return found;
}

bool PathExists(const QString &path)
{
    return PathExists(QFile::encodeName(path));
}

} // namespace tf
