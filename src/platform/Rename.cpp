// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Rename.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

Rename::Way forced = Rename::Way::Native;

QString reasonOf(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 || errno != ENOENT;
}

// The last way: the file system neither renames without replacing nor makes hard links. The
// check and the rename are two steps, so another program could create the target in between;
// nothing better is offered by such a file system.
int checkThenRename(const QByteArray &from, const QByteArray &to)
{
    if (exists(to))
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// A hard link fails when the target exists, so the new name is taken atomically; the old name
// goes afterwards.
int linkThenUnlink(const QByteArray &from, const QByteArray &to)
{
    if (::link(from.constData(), to.constData()) != 0) {
        const int err = errno;
        if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS)
            return checkThenRename(from, to);
        return err;
    }
    if (::unlink(from.constData()) != 0) {
        const int err = errno;
        ::unlink(to.constData()); // the old name stays; the new one goes again
        return err;
    }
    return 0;
}

int moveWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    switch (forced) {
    case Rename::Way::LinkThenUnlink: return linkThenUnlink(from, to);
    case Rename::Way::CheckThenRename: return checkThenRename(from, to);
    case Rename::Way::Native: break;
    }
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    // EINVAL: the file system does not know the flag.
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP)
        return linkThenUnlink(from, to);
    return err;
}

} // namespace

QString Rename::targetFor(const QString &source, const QString &typed)
{
    if (typed.startsWith(QLatin1Char('/')))
        return typed;
    return source.left(source.lastIndexOf(QLatin1Char('/')) + 1) + typed;
}

Rename::Result Rename::file(const QString &source, const QString &typed)
{
    Result r;
    r.target = targetFor(source, typed);
    if (typed.isEmpty() || r.target.endsWith(QLatin1Char('/'))) {
        r.reason = QStringLiteral("No file name was given.");
        return r;
    }
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(r.target);
    struct stat st;
    if (from.isEmpty()) {
        r.reason = reasonOf(ENOENT);
        return r;
    }
    if (::lstat(from.constData(), &st) != 0) {
        r.reason = reasonOf(errno);
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.reason = QStringLiteral("Not a regular file.");
        return r;
    }
    // The very path it has already (a bare name typed for its own name): nothing moves.
    if (r.target == source) {
        r.ok = true;
        return r;
    }
    const int err = moveWithoutReplacing(from, to);
    if (err != 0) {
        r.reason = err == EEXIST ? QStringLiteral("A file of that name exists already.") : reasonOf(err);
        return r;
    }
    r.ok = true;
    return r;
}

void Rename::forceWay(Way way)
{
    forced = way;
}

} // namespace tf
