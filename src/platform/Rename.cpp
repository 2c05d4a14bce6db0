// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Rename.h"

#include "platform/FileAccess.h"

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

// A name inside an open folder (closed with the place unless it is the caller's).
struct Place
{
    int folder = AT_FDCWD;
    QByteArray name;
    bool owned = true;

    Place() = default;
    Place(const Place &) = delete;
    Place &operator=(const Place &) = delete;
    ~Place()
    {
        if (owned && folder >= 0)
            ::close(folder);
    }
    // Opens the folder that holds `path`; gives 0 or the error.
    int open(const QByteArray &path)
    {
        folder = OpenParentFolder(path, &name);
        return folder == -1 ? errno : 0;
    }
};

bool exists(const Place &p)
{
    struct stat st;
    return ::fstatat(p.folder, p.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// The last way: the file system neither renames without replacing nor makes hard links. The
// check and the rename are two steps, so another program could create the target in between;
// nothing better is offered by such a file system.
int checkThenRename(const Place &from, const Place &to)
{
    if (exists(to))
        return EEXIST;
    return ::renameat(from.folder, from.name.constData(), to.folder, to.name.constData()) == 0 ? 0 : errno;
}

// A hard link fails when the target exists, so the new name is taken atomically; the old name
// goes afterwards.
int linkThenUnlink(const Place &from, const Place &to)
{
    if (::linkat(from.folder, from.name.constData(), to.folder, to.name.constData(), 0) != 0) {
        const int err = errno;
        if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS)
            return checkThenRename(from, to);
        return err;
    }
    if (::unlinkat(from.folder, from.name.constData(), 0) != 0) {
        const int err = errno;
        ::unlinkat(to.folder, to.name.constData(), 0); // the old name stays; the new one goes again
        return err;
    }
    return 0;
}

int moveWithoutReplacing(const Place &from, const Place &to)
{
    switch (forced) {
    case Rename::Way::LinkThenUnlink: return linkThenUnlink(from, to);
    case Rename::Way::CheckThenRename: return checkThenRename(from, to);
    case Rename::Way::Native: break;
    }
    if (::renameat2(from.folder, from.name.constData(), to.folder, to.name.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    // EINVAL: the file system does not know the flag.
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP)
        return linkThenUnlink(from, to);
    return err;
}

} // namespace

QByteArray Rename::targetFor(const QByteArray &source, const QByteArray &typed)
{
    if (typed.startsWith('/'))
        return typed;
    return source.left(source.lastIndexOf('/') + 1) + typed;
}

QString Rename::targetFor(const QString &source, const QString &typed)
{
    return QFile::decodeName(targetFor(QFile::encodeName(source), QFile::encodeName(typed)));
}

namespace {

// Moves the file at `from` (already open, the file's own path `source`) to the path typed, as
// Rename::file describes; `heldFrom` says that `from` is the caller's reached folder, in which
// a bare name is taken too.
Rename::Result moveTyped(Place &from, const QByteArray &source, const QByteArray &typed, bool heldFrom,
                         const std::function<QString()> &lastCheck)
{
    Rename::Result r;
    r.targetPath = Rename::targetFor(source, typed);
    r.target = QFile::decodeName(r.targetPath);
    if (typed.isEmpty() || r.targetPath.endsWith('/')) {
        r.reason = QStringLiteral("No file name was given.");
        return r;
    }
    struct stat st;
    if (::fstatat(from.folder, from.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        r.reason = reasonOf(errno);
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.reason = QStringLiteral("Not a regular file.");
        return r;
    }
    // The very path it has already (a bare name typed for its own name): nothing moves.
    if (r.targetPath == source) {
        r.ok = true;
        return r;
    }
    Place to;
    if (heldFrom && !typed.contains('/')) {
        to.folder = from.folder;
        to.owned = false;
        to.name = typed;
    } else if (const int err = to.open(r.targetPath)) {
        r.reason = reasonOf(err);
        return r;
    }
    if (lastCheck) {
        const QString why = lastCheck();
        if (!why.isEmpty()) {
            r.reason = why;
            r.refused = true;
            return r;
        }
    }
    const int err = moveWithoutReplacing(from, to);
    if (err != 0) {
        r.reason = err == EEXIST ? QStringLiteral("A file of that name exists already.") : reasonOf(err);
        return r;
    }
    r.ok = true;
    struct stat folder;
    if (::fstatat(to.folder, ".", &folder, 0) == 0) {
        r.folderDevice = quint64(folder.st_dev);
        r.folderInode = quint64(folder.st_ino);
    }
    MeasureFileAt(to.folder, to.name, r.targetPath, r.moved);
    return r;
}

} // namespace

Rename::Result Rename::file(const QByteArray &source, const QByteArray &typed)
{
    if (source.isEmpty() || source.endsWith('/')) {
        Result r;
        r.targetPath = targetFor(source, typed);
        r.target = QFile::decodeName(r.targetPath);
        r.reason = typed.isEmpty() || r.targetPath.endsWith('/') ? QStringLiteral("No file name was given.")
                                                                 : reasonOf(ENOENT);
        return r;
    }
    Place from;
    if (const int err = from.open(source)) {
        Result r;
        r.targetPath = targetFor(source, typed);
        r.target = QFile::decodeName(r.targetPath);
        r.reason = typed.isEmpty() || r.targetPath.endsWith('/') ? QStringLiteral("No file name was given.")
                                                                 : reasonOf(err);
        return r;
    }
    return moveTyped(from, source, typed, false, {});
}

Rename::Result Rename::fileAt(int folderFd, const QByteArray &name, const QByteArray &source,
                              const QByteArray &typed, const std::function<QString()> &lastCheck)
{
    Place from;
    from.folder = folderFd;
    from.owned = false;
    from.name = name;
    return moveTyped(from, source, typed, true, lastCheck);
}

Rename::Result Rename::file(const QString &source, const QString &typed)
{
    return file(QFile::encodeName(source), QFile::encodeName(typed));
}

void Rename::forceWay(Way way)
{
    forced = way;
}

} // namespace tf
