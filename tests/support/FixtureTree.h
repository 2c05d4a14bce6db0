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
    // Removes the tree by its bytes: Qt's own removal misses names that are not UTF-8.
    ~FixtureTree();
    FixtureTree(const FixtureTree &) = delete;
    FixtureTree &operator=(const FixtureTree &) = delete;

    // Removes a folder and everything in it, every name by its bytes; links are not followed.
    static void removeTree(const QByteArray &folder);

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

    // The bytes forms, for names that are not valid UTF-8 (which no text can hold): the root
    // and full paths as the file system's bytes, and a file written by a relative path of
    // bytes (its folders made as needed, each by its bytes).
    QByteArray rootBytes() const;
    QByteArray pathBytes(const QByteArray &relative) const;
    void writeBytes(const QByteArray &relative, const QByteArray &contents = QByteArray());
    // Sets the last-write time of the file at the relative path of bytes (seconds since 1970).
    void setTimeBytes(const QByteArray &relative, qint64 secondsSinceEpoch);
    // Whether anything stands at the relative path of bytes (links not followed).
    bool existsBytes(const QByteArray &relative) const;
    // The contents of the file at the relative path of bytes; "<missing>" when it cannot be read.
    QByteArray readBytes(const QByteArray &relative) const;

private:
    QTemporaryDir m_dir;
};

} // namespace tf::test
