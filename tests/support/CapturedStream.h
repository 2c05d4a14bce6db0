// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace tf::test {

// One of this process's standard streams (STDOUT_FILENO, STDERR_FILENO), caught in a file while
// the object lives.
class Captured
{
public:
    explicit Captured(int fd) : m_fd(fd)
    {
        m_file.open();
        std::fflush(nullptr);
        m_saved = ::dup(fd);
        ::dup2(m_file.handle(), fd);
    }
    ~Captured() { restore(); }
    Captured(const Captured &) = delete;
    Captured &operator=(const Captured &) = delete;

    // The file the stream goes to, to look at what has reached it while it is caught.
    QString fileName() const { return m_file.fileName(); }

    // Everything written so far; the stream is given back.
    QByteArray text()
    {
        restore();
        QFile f(m_file.fileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(nullptr);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
    }

    int m_fd;
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace tf::test
