// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/DeleteMarked.h"

#include "tree/TreeModel.h"
#include "platform/FileAccess.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

const QString &Fire = Picture::Marked;

// Whether the path names a file that can be opened now.
bool opens(const QByteArray &path)
{
    if (path.isEmpty())
        return false;
    const FileHandle h = OpenForRead(path);
    if (h == InvalidHandle)
        return false;
    CloseFileHandle(h);
    return true;
}

// Whether the file of a marked node is gone: nothing stands at its path any more, or something
// other than a regular file does (the walks list regular files only). A path that cannot be
// looked at for another reason (a folder on the way that cannot be searched) is not gone.
bool gone(const QByteArray &path)
{
    QByteArray name;
    const int fd = OpenParentFolder(path, &name);
    if (fd == -1)
        return errno == ENOENT || errno == ENOTDIR;
    struct stat st;
    const int r = ::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW);
    const int err = errno;
    if (fd != AT_FDCWD)
        ::close(fd);
    if (r != 0)
        return err == ENOENT || err == ENOTDIR;
    return !S_ISREG(st.st_mode);
}

} // namespace

DeleteOutcome DeleteMarkedNodes(TreeModel &part, const ShellDelete &shell,
                                const std::function<void()> &yield)
{
    DeleteOutcome outcome;
    QList<QByteArray> paths;
    std::set<int> passed, goneBefore;
    for (int i = 1; i <= part.nodeCount(); ++i) {
        if (part.picture(i) == Fire && part.parentPosition(i) != 0) {
            if (opens(part.path(i))) {
                paths.append(part.path(i));
                passed.insert(i);
            } else if (gone(part.path(i))) {
                goneBefore.insert(i);
            }
        }
        if (yield)
            yield();
    }
    if (paths.isEmpty() && goneBefore.empty()) {
        outcome.nothingMarked = true;
        return outcome;
    }
    ShellResult r;
    if (!paths.isEmpty()) {
        r = shell ? shell(paths) : DeleteToTrash(paths);
        if (r.code != ShellOk) {
            outcome.failed = true;
            return outcome;
        }
    }
    if (yield)
        yield();
    // From the last position down: removals behind the walk do not move the nodes still to be
    // visited, and a group's files are met before the group itself.
    for (int x = part.nodeCount(); x >= 1; --x) {
        const bool wasGone = goneBefore.count(x) > 0;
        if (wasGone || (passed.count(x) && !(r.aborted && opens(part.path(x))))) {
            const int group = part.parentPosition(x);
            const int children = part.childrenCount(group);
            if (children == 1) {
                part.remove(group);
                --x; // the group stood directly before its one file
            } else {
                if (children == 2) {
                    QString text = part.text(group);
                    const qsizetype dash = text.indexOf(QLatin1Char('-'));
                    if (dash >= 0) {
                        text.truncate(dash);
                        while (text.endsWith(QLatin1Char(' ')))
                            text.chop(1);
                        part.setText(group, text);
                    }
                }
                part.remove(x);
            }
            ++outcome.removed;
            if (wasGone)
                ++outcome.alreadyGone;
        }
        if (yield)
            yield();
    }
    return outcome;
}

} // namespace tf
