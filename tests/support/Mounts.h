// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace tf::test {

// Mounts and file flags made for one test, undone when it ends. Each gives false where this
// process may not mount or set flags (a container without the rights); a test then shows the
// same case through a fault seam only. undoAll() undoes every live one, for a watchdog that
// ends the program without running destructors.
class Mounts
{
public:
    Mounts() { active().append(this); }
    ~Mounts()
    {
        undo();
        active().removeOne(this);
    }
    // Undoes what every live Mounts made, the newest first.
    static void undoAll()
    {
        for (auto it = active().rbegin(); it != active().rend(); ++it)
            (*it)->undo();
    }
    // A small tmpfs at `folder` (which exists).
    bool tmpfs(const QString &folder, const char *size)
    {
        const QByteArray at = QFile::encodeName(folder);
        const QByteArray options = QByteArray("size=") + size + ",mode=0755";
        if (::mount("tmpfs", at.constData(), "tmpfs", 0, options.constData()) != 0)
            return false;
        m_mounts.append(at);
        return true;
    }
    // `folder` bound on itself, read-only.
    bool readOnly(const QString &folder)
    {
        const QByteArray at = QFile::encodeName(folder);
        if (::mount(at.constData(), at.constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        m_mounts.append(at);
        return ::mount(nullptr, at.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) == 0;
    }
    // `folder` made immutable: nothing in it can be added, removed or renamed, even by root.
    bool immutable(const QString &folder)
    {
        const QByteArray at = QFile::encodeName(folder);
        if (!setImmutable(at, true))
            return false;
        m_immutable.append(at);
        return true;
    }

private:
    static QList<Mounts *> &active()
    {
        static QList<Mounts *> list;
        return list;
    }
    void undo()
    {
        for (auto it = m_immutable.rbegin(); it != m_immutable.rend(); ++it)
            setImmutable(*it, false);
        for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it)
            ::umount2(it->constData(), MNT_DETACH);
        m_immutable.clear();
        m_mounts.clear();
    }
    static bool setImmutable(const QByteArray &folder, bool on)
    {
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    QList<QByteArray> m_mounts, m_immutable;
};

} // namespace tf::test
