// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results/CheckedTrash.h"
#include "support/FixtureTree.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace tf::test {

// A trash for the windows' tests, in the place of MoveToTrashAt: a deletion hands it each file
// it has reached and checked (the file's name in its held folder and its whole path); it runs
// the deletion's last check as the trash does, then moves the file, through the held folder,
// into a folder of its own under the same name, and records the paths. A file whose path is
// in `failing` cannot be moved, as a trash that cannot take it.
class BinTrash
{
public:
    QList<QByteArray> passed; // every path handed over, in order
    QSet<QByteArray> failing;

    BinTrash() = default;
    ~BinTrash() { FixtureTree::removeTree(bin()); }
    BinTrash(const BinTrash &) = delete;
    BinTrash &operator=(const BinTrash &) = delete;

    QByteArray bin() const { return QFile::encodeName(m_dir.path()); }
    // Whether something stands in the bin under exactly this name.
    bool holds(const QByteArray &name) const
    {
        struct stat st;
        return ::lstat((bin() + '/' + name).constData(), &st) == 0;
    }

    // The move as a window's seam takes it (the bin outlives the window's use).
    TrashMove operation()
    {
        return [this](int folderFd, const QByteArray &name, const QByteArray &path,
                      const std::function<QString()> &lastCheck) {
            return (*this)(folderFd, name, path, lastCheck);
        };
    }

    QString operator()(int folderFd, const QByteArray &name, const QByteArray &path,
                       const std::function<QString()> &lastCheck)
    {
        passed += path;
        if (failing.contains(path))
            return QStringLiteral("Operation not permitted");
        if (lastCheck) {
            const QString why = lastCheck();
            if (!why.isEmpty())
                return why;
        }
        const int to = ::open(bin().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int r = to < 0 ? -1 : ::renameat(folderFd, name.constData(), to, name.constData());
        const int error = errno;
        if (to >= 0)
            ::close(to);
        return r == 0 ? QString() : QString::fromLocal8Bit(std::strerror(error));
    }

private:
    QTemporaryDir m_dir;
};

} // namespace tf::test
