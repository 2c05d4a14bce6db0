// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Trash.h"
#include "support/FixtureTree.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <sys/stat.h>

namespace tf::test {

// A shell delete operation for the windows' tests: moves every path it is given, by exactly
// its bytes, into a folder of its own (under the same name) and records the paths. A path that
// cannot be moved fails the operation as the trash would (ShellFileNotMoved).
class BinShell
{
public:
    QList<QByteArray> passed;

    BinShell() = default;
    ~BinShell() { FixtureTree::removeTree(bin()); }
    BinShell(const BinShell &) = delete;
    BinShell &operator=(const BinShell &) = delete;

    QByteArray bin() const { return QFile::encodeName(m_dir.path()); }
    // Whether something stands in the bin under exactly this name.
    bool holds(const QByteArray &name) const
    {
        struct stat st;
        return ::lstat((bin() + '/' + name).constData(), &st) == 0;
    }

    // The operation as a window's shell seam takes it (the shell outlives the window's use).
    std::function<ShellResult(const QList<QByteArray> &)> operation()
    {
        return [this](const QList<QByteArray> &paths) { return (*this)(paths); };
    }

    ShellResult operator()(const QList<QByteArray> &paths)
    {
        passed += paths;
        for (const QByteArray &p : paths) {
            const QByteArray to = bin() + '/' + p.mid(p.lastIndexOf('/') + 1);
            if (std::rename(p.constData(), to.constData()) != 0)
                return ShellResult{ShellFileNotMoved, false};
        }
        return ShellResult{};
    }

private:
    QTemporaryDir m_dir;
};

} // namespace tf::test
