// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PathExists.h"

#include "platform/FileAccess.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

bool PathExists(const QByteArray &path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    if (::lstat(path.constData(), &st) == 0)
        return true;
    if (errno != ENAMETOOLONG)
        return false;
    QByteArray name;
    const int dfd = OpenParentFolder(path, &name);
    if (dfd < 0)
        return false;
    const bool found = ::fstatat(dfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (dfd != AT_FDCWD)
        ::close(dfd);
    return found;
}

bool PathExists(const QString &path)
{
    return PathExists(QFile::encodeName(path));
}

} // namespace tf
