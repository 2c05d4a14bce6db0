// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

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
    // A file system of `type` ("btrfs", "xfs" with reflink=1, "ext4") made in the sparse image
    // file `image` (a few MB of it written) and mounted on `folder` (which exists) through a loop
    // device. Gives an empty text, or why it cannot be had here (no mkfs tool, no loop device,
    // no right to mount), for the test to say it was skipped and why.
    QString loopImage(const QString &type, const QString &image, const QString &folder)
    {
        if (::geteuid() != 0)
            return QStringLiteral("mounting a loop image needs root");
        struct Way
        {
            qint64 megabytes;
            QStringList mkfs;
            bool fstests; // the size only fstests' setting lets mkfs.xfs take
        };
        QList<Way> ways;
        if (type == QLatin1String("btrfs")) {
            ways.append({120, {QStringLiteral("mkfs.btrfs"), QStringLiteral("-q"), QStringLiteral("-f")}, false});
        } else if (type == QLatin1String("xfs")) {
            const QStringList mkfs{QStringLiteral("mkfs.xfs"), QStringLiteral("-q"), QStringLiteral("-f"),
                                   QStringLiteral("-m"), QStringLiteral("reflink=1")};
            // mkfs.xfs refuses a file system under 300 MB (whose 64 MB log it writes whole)
            // unless fstests' variables are set, as they are for its tests' small ones.
            ways.append({64, mkfs, true});
            ways.append({300, mkfs, false});
        } else if (type == QLatin1String("ext4")) {
            ways.append({16, {QStringLiteral("mkfs.ext4"), QStringLiteral("-q"), QStringLiteral("-F")}, false});
        } else {
            return QStringLiteral("no loop image of type ") + type;
        }
        QString why;
        for (const Way &way : ways) {
            QFile file(image);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(way.megabytes << 20))
                return QStringLiteral("cannot make the image ") + image;
            file.close();
            QProcess mkfs;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            if (way.fstests) {
                env.insert(QStringLiteral("TEST_DIR"), QStringLiteral("1"));
                env.insert(QStringLiteral("TEST_DEV"), QStringLiteral("1"));
                env.insert(QStringLiteral("QA_CHECK_FS"), QStringLiteral("1"));
            }
            mkfs.setProcessEnvironment(env);
            mkfs.setProcessChannelMode(QProcess::MergedChannels);
            mkfs.start(way.mkfs.first(), way.mkfs.mid(1) << image);
            if (!mkfs.waitForStarted())
                return way.mkfs.first() + QStringLiteral(" is not installed (scripts/setup.sh installs it)");
            mkfs.waitForFinished(120000);
            if (mkfs.exitStatus() != QProcess::NormalExit || mkfs.exitCode() != 0) {
                why = way.mkfs.first() + QStringLiteral(" failed: ") + QString::fromLocal8Bit(mkfs.readAll()).trimmed();
                continue;
            }
            QProcess mount;
            mount.setProcessChannelMode(QProcess::MergedChannels);
            mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), type, QStringLiteral("-o"), QStringLiteral("loop"), image, folder});
            if (!mount.waitForStarted())
                return QStringLiteral("mount is not installed");
            mount.waitForFinished(120000);
            if (mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
                return QStringLiteral("cannot mount a loop image: ") + QString::fromLocal8Bit(mount.readAll()).trimmed();
            m_mounts.append(QFile::encodeName(folder));
            return QString();
        }
        return why;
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
