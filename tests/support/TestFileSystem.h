// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/Mounts.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace tf::test {

// A file system of its own for one test ("btrfs", "xfs", "ext4": a loop image; "tmpfs"), mounted
// on root() in the test's own temporary folder (readable by everyone, for a test that runs the
// program as another user) and unmounted when it goes; skipReason() says why there is none
// here (SKIP_WITHOUT then skips the test, saying why).
class TestFileSystem
{
public:
    explicit TestFileSystem(const QString &type) : m_type(type)
    {
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        QDir().mkpath(root());
        if (type == QLatin1String("tmpfs"))
            m_skip = ::geteuid() != 0 ? QStringLiteral("mounting a tmpfs needs root")
                     : m_mounts.tmpfs(root(), "8m") ? QString()
                                                    : QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
        else
            m_skip = m_mounts.loopImage(type, m_dir.path() + QStringLiteral("/image"), root());
    }
    QString root() const { return m_dir.path() + QStringLiteral("/mnt"); }
    QString path(const QString &relative) const { return root() + QLatin1Char('/') + relative; }
    QString skipReason() const { return m_skip.isEmpty() ? QString() : m_type + QStringLiteral(": ") + m_skip; }
    // The bytes free for an ordinary user, once the file system wrote out what it held back.
    qint64 freeBytes() const
    {
        const int fd = ::open(QFile::encodeName(root()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::syncfs(fd);
        struct statvfs st = {};
        ::fstatvfs(fd, &st);
        ::close(fd);
        return qint64(st.f_bavail) * qint64(st.f_frsize);
    }

private:
    QString m_type;
    QTemporaryDir m_dir;
    Mounts m_mounts; // unmounted before the folder is removed
    QString m_skip;
};

#define SKIP_WITHOUT(fs)                                                                           \
    do {                                                                                           \
        if (!(fs).skipReason().isEmpty())                                                          \
            GTEST_SKIP() << "skipped: " << qPrintable((fs).skipReason());                          \
    } while (false)

// Where a file's bytes lie: its extents (logical offset, physical offset, length), from the
// file system's own map (its first 512 extents).
using Extents = std::vector<std::array<quint64, 3>>;

inline Extents extentsOf(const QString &path)
{
    Extents all;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return all;
    std::vector<char> buffer(sizeof(fiemap) + 512 * sizeof(fiemap_extent));
    auto *map = reinterpret_cast<fiemap *>(buffer.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = 512;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) == 0)
        for (quint32 i = 0; i < map->fm_mapped_extents; ++i)
            all.push_back({map->fm_extents[i].fe_logical, map->fm_extents[i].fe_physical, map->fm_extents[i].fe_length});
    ::close(fd);
    return all;
}

} // namespace tf::test
