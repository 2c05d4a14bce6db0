// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ActionLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

// Uses lstat, so a symbolic link does not count as a folder, even one that points to a folder of
// this user.
bool ownFolder(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// A relative or unset variable is passed over. With no usable runtime folder, XDG_CACHE_HOME unset
// and HOME=/home/u this gives /home/u/.cache/twinfold; with HOME empty too, /tmp/twinfold.
QByteArray lockFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && ownFolder(runtime))
        return runtime + "/twinfold";
    QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (!cache.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        cache = home.isEmpty() ? QByteArray("/tmp") : home + "/.cache";
    }
    return cache + "/twinfold";
}

// Creates the folders of `path` that are missing (mode 0700).
bool makePath(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const qsizetype slash = path.lastIndexOf('/');
    // Parents are made first; the recursion ends at the first folder that exists, or at a path
    // whose only '/' leads it.
    if (slash > 0 && !makePath(path.left(slash)))
        return false;
    // EEXIST counts as made, since another process may create the folder between the lstat and
    // here.
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QByteArray ActionLock::path()
{
    return lockFolder() + "/actions.lock";
}

ActionLock::Outcome ActionLock::take(bool wait, const std::function<bool()> &keepWaiting)
{
    // A second open would get a lock of its own that conflicts with the one already held, so a
    // repeated call must stop here.
    if (m_fd >= 0)
        return Outcome::Taken;
    const QByteArray folder = lockFolder();
    const QByteArray file = folder + "/actions.lock";
    const QString shown = QFile::decodeName(file);
    if (!makePath(folder)) {
        m_error = QStringLiteral("The lock file '%1' cannot be made: %2").arg(shown, reason(errno));
        return Outcome::Failed;
    }
    if (!ownFolder(folder)) {
        m_error = QStringLiteral("The lock file's folder '%1' is not a folder of this user's own.")
                      .arg(QFile::decodeName(folder));
        return Outcome::Failed;
    }
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("The lock file '%1' cannot be opened: %2").arg(shown, reason(errno));
        return Outcome::Failed;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        m_error = QStringLiteral("The lock file '%1' is not a file of this user's own.").arg(shown);
        return Outcome::Failed;
    }
    int r;
    bool given = false; // the wait was given up
    for (;;) {
        // With `wait` this blocks in the kernel, so keepWaiting is asked only when a signal
        // handler interrupts the call, not at intervals.
        r = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
        if (r == 0 || errno != EINTR)
            break;
        if (keepWaiting && !keepWaiting()) {
            given = true;
            break;
        }
    }
    if (r != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK || given)
            return Outcome::Busy;
        m_error = QStringLiteral("The lock file '%1' cannot be locked: %2").arg(shown, reason(error));
        return Outcome::Failed;
    }
    m_fd = fd;
    m_error.clear();
    return Outcome::Taken;
}

void ActionLock::release()
{
    // Closing the descriptor drops the lock. The file itself stays, since removing it would let
    // another process lock a new file while the old one is still locked.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace tf
