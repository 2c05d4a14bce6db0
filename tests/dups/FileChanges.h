// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The ways a file can change behind the program's back, made with plain system calls (never
// through the program's file primitives, so a hook of the fault seam may make them).

#include <QByteArray>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf::test {

enum class Change {
    None,
    Grow,      // 5 bytes appended
    Overwrite, // the same bytes written over it in place, and a later time
    Replace,   // another file with the same bytes renamed over it: a new inode
};

inline const char *ChangeName(Change c)
{
    switch (c) {
    case Change::None: return "unchanged";
    case Change::Grow: return "grown by 5 bytes";
    case Change::Overwrite: return "overwritten in place with a new time";
    case Change::Replace: return "replaced by another file";
    }
    return "?";
}

inline void WriteAll(int fd, const QByteArray &bytes, off_t at)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), at + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            qFatal("cannot write a changed file");
        done += n;
    }
}

// Changes the file at `path`, which holds `contents`.
inline void ApplyChange(const QByteArray &path, Change change, const QByteArray &contents)
{
    switch (change) {
    case Change::None:
        return;
    case Change::Grow: {
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0)
            qFatal("cannot open %s", path.constData());
        WriteAll(fd, QByteArrayLiteral("12345"), st.st_size);
        ::close(fd);
        return;
    }
    case Change::Overwrite: {
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0)
            qFatal("cannot open %s", path.constData());
        WriteAll(fd, contents, 0);
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1] = st.st_mtim;
        times[1].tv_sec += 1;
        ::futimens(fd, times);
        ::close(fd);
        return;
    }
    case Change::Replace: {
        const QByteArray fresh = path + ".new";
        const int fd = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            qFatal("cannot create %s", fresh.constData());
        WriteAll(fd, contents, 0);
        ::close(fd);
        if (::rename(fresh.constData(), path.constData()) != 0)
            qFatal("cannot rename over %s", path.constData());
        return;
    }
    }
}

} // namespace tf::test
