// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tf::test {

// A temporary folder tree built from a short description, one entry per line:
//   "a/b/"            a folder
//   "a/x.txt=hello"   a file with the text after '=' (no '=': an empty file)
//   "a/big.bin#5000"  a file of 5,000 bytes of a fixed pattern; "#5000:7" uses seed 7
//   "a/l -> x.txt"    a symbolic link
// Blank lines are ignored. Paths are relative to the tree's root.
class FixtureTree
{
public:
    explicit FixtureTree(const QString &description = QString());

    // The root folder, without a trailing '/'.
    QString root() const { return m_dir.path(); }
    // The full path of a relative path.
    QString path(const QString &relative) const;

    void add(const QString &description);
    void write(const QString &relative, const QByteArray &contents);
    // Sets a file's last-write time, in seconds since 1970.
    void setTime(const QString &relative, qint64 secondsSinceEpoch);
    // Contents of `size` bytes from a fixed pseudo-random pattern.
    static QByteArray pattern(qint64 size, int seed = 0);

private:
    QTemporaryDir m_dir;
};

} // namespace tf::test
