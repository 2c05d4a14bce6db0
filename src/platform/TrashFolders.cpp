// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TrashFolders.h"

#include "platform/Trash.h"

#include <QByteArray>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

struct Identity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const Identity &) const = default;
};

bool identityOf(int fd, const char *name, int flags, Identity &id)
{
    struct stat st;
    if (::fstatat(fd, name, &st, flags) != 0)
        return false;
    id = Identity{quint64(st.st_dev), quint64(st.st_ino)};
    return true;
}

int openUp(int fd)
{
    int up;
    do {
        up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (up < 0 && errno == EINTR);
    return up;
}

// The last part of the path the system gives for the folder open as `fd`; empty when it gives
// none.
QByteArray systemNameOf(int fd)
{
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(link.constData(), buffer.data(), size_t(buffer.size()));
    if (n <= 1 || n >= buffer.size() || buffer.at(0) != '/')
        return QByteArray();
    buffer.truncate(n);
    return buffer.mid(buffer.lastIndexOf('/') + 1);
}

// Whether a folder named as a trash folder in `parent` is the folder `child` (open as
// `childFd`): by the name the system gives for it, else by listing `parent`.
bool trashNamedIn(int parent, int childFd, const Identity &child)
{
    Identity id;
    const QByteArray name = systemNameOf(childFd);
    if (!name.isEmpty() && identityOf(parent, name.constData(), AT_SYMLINK_NOFOLLOW, id) && id == child)
        return TrashFolders::isTrashName(name);
    if (identityOf(parent, ".Trash", AT_SYMLINK_NOFOLLOW, id) && id == child)
        return true;
    const int fd = ::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool found = false;
    while (const dirent *e = ::readdir(dir)) {
        if (e->d_ino != child.inode || !TrashFolders::isTrashName(QByteArrayView(e->d_name)))
            continue;
        if (identityOf(parent, e->d_name, AT_SYMLINK_NOFOLLOW, id) && id == child) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

TrashFolders::TrashFolders()
{
    const QByteArray home = HomeTrashFolder();
    struct stat st;
    if (!home.isEmpty() && ::stat(home.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        m_homeKnown = true;
        m_homeDevice = quint64(st.st_dev);
        m_homeInode = quint64(st.st_ino);
    }
}

bool TrashFolders::isTrashName(QByteArrayView name)
{
    if (name == QByteArrayView(".Trash"))
        return true;
    const QByteArrayView prefix(".Trash-");
    if (name.size() <= prefix.size() || !name.startsWith(prefix))
        return false;
    for (const char c : name.sliced(prefix.size()))
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool TrashFolders::isMountTop(int fd)
{
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &sx) == 0
        && (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // A system that does not say: the folder above is another device, another mount, or the
    // folder itself (the root).
    const int up = openUp(fd);
    if (up < 0)
        return false;
    struct statx above;
    const bool known = ::statx(up, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &above) == 0;
    ::close(up);
    if (!known || ::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &sx) != 0)
        return false;
    if (above.stx_dev_major != sx.stx_dev_major || above.stx_dev_minor != sx.stx_dev_minor)
        return true;
    if ((sx.stx_mask & STATX_MNT_ID) && (above.stx_mask & STATX_MNT_ID) && sx.stx_mnt_id != above.stx_mnt_id)
        return true;
    return above.stx_ino == sx.stx_ino;
}

bool TrashFolders::isTopTrash(int parentFd, QByteArrayView name) const
{
    return isTrashName(name) && isMountTop(parentFd);
}

bool TrashFolders::isInTrash(int fd) const
{
    int current = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (current < 0)
        return false;
    bool inTrash = false;
    Identity here;
    // Each folder from the given one up to the root; a folder in a loop of bind mounts ends it
    // after as many steps as a path can hold folders.
    for (int steps = 0; steps < PATH_MAX && identityOf(current, "", AT_EMPTY_PATH, here); ++steps) {
        if (isHomeTrash(here.device, here.inode)) {
            inTrash = true;
            break;
        }
        const int up = openUp(current);
        Identity above;
        if (up < 0 || !identityOf(up, "", AT_EMPTY_PATH, above) || above == here) {
            if (up >= 0)
                ::close(up);
            break;
        }
        if (isMountTop(up) && trashNamedIn(up, current, here)) {
            ::close(up);
            inTrash = true;
            break;
        }
        ::close(current);
        current = up;
    }
    ::close(current);
    return inTrash;
}

} // namespace tf
