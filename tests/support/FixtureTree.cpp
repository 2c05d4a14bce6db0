// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FixtureTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace tf::test {

FixtureTree::FixtureTree(const QString &description)
{
    add(description);
}

QString FixtureTree::path(const QString &relative) const
{
    return relative.isEmpty() ? root() : root() + QLatin1Char('/') + relative;
}

QByteArray FixtureTree::pattern(qint64 size, int seed)
{
    QByteArray out(size, Qt::Uninitialized);
    quint32 x = 2463534242u + quint32(seed) * 2654435761u;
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

void FixtureTree::add(const QString &description)
{
    const QStringList lines = description.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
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
