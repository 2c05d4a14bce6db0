// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FixtureTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace tf::test {

// Builds a folder tree on disk from a text description and takes it down again on destruction. The
// constructor hands its text to add(), which turns each line into a folder, a link or a call to
// write(); a test can call add() again to extend the same tree. The text methods go through path()
// and QFile or QDir, while the bytes methods go through pathBytes() and plain system calls. A file
// that cannot be opened for writing or a link that cannot be made ends the program through qFatal.
FixtureTree::FixtureTree(const QString &description)
{
    add(description);
}

// Runs before m_dir is destroyed, so root() is still valid here and m_dir's own removal comes
// second.
FixtureTree::~FixtureTree()
{
    removeTree(rootBytes());
}

namespace {

int removeEntry(const char *path, const struct stat *, int type, struct FTW *)
{
    // Folders come after their contents; a folder made unreadable or unwritable by a test is
    // opened up first.
    if (type == FTW_DP || type == FTW_D || type == FTW_DNR) {
        ::chmod(path, 0700);
        ::rmdir(path);
    } else {
        ::unlink(path);
    }
    // Zero even after a failed removal: nftw stops the walk at the first non-zero result.
    return 0;
}

} // namespace

void FixtureTree::removeTree(const QByteArray &folder)
{
    // FTW_DEPTH reports a folder after its contents, since rmdir takes only an empty one. 64
    // limits the folders nftw holds open at once.
    if (!folder.isEmpty())
        ::nftw(folder.constData(), removeEntry, 64, FTW_DEPTH | FTW_PHYS);
}

QString FixtureTree::path(const QString &relative) const
{
    return relative.isEmpty() ? root() : root() + QLatin1Char('/') + relative;
}

QByteArray FixtureTree::pattern(qint64 size, int seed)
{
    QByteArray out(size, Qt::Uninitialized);
    // Unsigned arithmetic wraps, so a negative seed is fine too. The multiplier is odd, so
    // different seeds start from different states.
    quint32 x = 2463534242u + quint32(seed) * 2654435761u;
    // A xorshift step per byte, keeping the low 8 bits; with one seed, a shorter pattern is the
    // beginning of a longer one.
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x & 0xff);
    }
    return out;
}

void FixtureTree::write(const QString &relative, const QByteArray &contents)
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("fixture: cannot write %s", qPrintable(full));
    f.write(contents);
}

void FixtureTree::setTime(const QString &relative, qint64 secondsSinceEpoch)
{
    struct utimbuf t;
    t.actime = time_t(secondsSinceEpoch);
    t.modtime = time_t(secondsSinceEpoch);
    ::utime(QFile::encodeName(path(relative)).constData(), &t);
}

QByteArray FixtureTree::rootBytes() const
{
    return QFile::encodeName(root());
}

QByteArray FixtureTree::pathBytes(const QByteArray &relative) const
{
    return relative.isEmpty() ? rootBytes() : rootBytes() + '/' + relative;
}

void FixtureTree::writeBytes(const QByteArray &relative, const QByteArray &contents)
{
    const QByteArray full = pathBytes(relative);
    // The search starts behind the root's own '/', so only folders below the root are made. With
    // root "/tmp/r" and "a/b/x" it stops at 8 and 10 and makes "/tmp/r/a", then "/tmp/r/a/b".
    for (qsizetype slash = rootBytes().size() + 1; (slash = full.indexOf('/', slash)) > 0; ++slash) {
        const QByteArray folder = full.left(slash);
        if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST)
            qFatal("fixture: cannot make a folder for %s", relative.constData());
    }
    const int fd = ::open(full.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        qFatal("fixture: cannot write %s", relative.constData());
    // A short write counts as a failure too.
    const bool whole = ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    ::close(fd);
    if (!whole)
        qFatal("fixture: cannot write all of %s", relative.constData());
}

void FixtureTree::setTimeBytes(const QByteArray &relative, qint64 secondsSinceEpoch)
{
    struct utimbuf t;
    t.actime = time_t(secondsSinceEpoch);
    t.modtime = time_t(secondsSinceEpoch);
    if (::utime(pathBytes(relative).constData(), &t) != 0)
        qFatal("fixture: cannot set the time of %s", relative.constData());
}

bool FixtureTree::existsBytes(const QByteArray &relative) const
{
    struct stat st;
    // lstat looks at the link itself, so a link whose target is gone still exists.
    return ::lstat(pathBytes(relative).constData(), &st) == 0;
}

QByteArray FixtureTree::readBytes(const QByteArray &relative) const
{
    const int fd = ::open(pathBytes(relative).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArrayLiteral("<missing>");
    QByteArray out;
    char buffer[4096];
    qint64 n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    ::close(fd);
    // A read that fails midway drops the part already read; an empty file gives an empty array.
    return n < 0 ? QByteArrayLiteral("<missing>") : out;
}

void FixtureTree::add(const QString &description)
{
    const QStringList lines = description.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // This also cuts spaces at the end of a text after '='.
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // Tested first, so a link's target may contain '=' or '#' or end in '/'. In "a/l -> x.txt"
        // the arrow is at 3 and the target starts at 7.
        if (const qsizetype arrow = line.indexOf(QLatin1String(" -> ")); arrow > 0) {
            const QString link = path(line.left(arrow));
            QDir().mkpath(QFileInfo(link).path());
            if (::symlink(QFile::encodeName(line.mid(arrow + 4)).constData(),
                          QFile::encodeName(link).constData()) != 0)
                qFatal("fixture: cannot link %s", qPrintable(link));
            continue;
        }
        if (line.endsWith(QLatin1Char('/'))) {
            QDir().mkpath(path(line));
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        // Whichever sign comes first decides: "x.txt=a#b" is a file with the text "a#b".
        if (eq > 0 && (hash < 0 || eq < hash)) {
            write(line.left(eq), line.mid(eq + 1).toUtf8());
        } else if (hash > 0) {
            const QStringList sz = line.mid(hash + 1).split(QLatin1Char(':'));
            write(line.left(hash), pattern(sz[0].toLongLong(), sz.size() > 1 ? sz[1].toInt() : 0));
        } else {
            write(line, QByteArray());
        }
    }
}

} // namespace tf::test
