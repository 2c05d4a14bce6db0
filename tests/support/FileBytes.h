// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small file helpers of the tests that act on real files: a path's bytes, a file written or
// read whole, a file rewritten in place with its times put back.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace tf::test {

inline QByteArray bytes(const QString &path) { return QFile::encodeName(path); }

// Writes `contents` as the whole file, making its folders (a gtest failure where it cannot).
inline void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    ASSERT_EQ(f.write(contents), contents.size());
}

// The whole file, or "<missing>".
inline QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Rewrites the file in place with `contents` of its length and puts its access and modification
// times back, until its status change time has moved on (so that only that time tells).
inline void rewriteKeepingTimes(const QString &path, const QByteArray &contents)
{
    struct stat before = {};
    ASSERT_EQ(::lstat(bytes(path).constData(), &before), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_EQ(f.write(contents), before.st_size);
    f.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    struct stat now = {};
    do {
        ASSERT_EQ(::utimensat(AT_FDCWD, bytes(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
        ::lstat(bytes(path).constData(), &now);
    } while (now.st_ctim.tv_sec == before.st_ctim.tv_sec && now.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
}

} // namespace tf::test
