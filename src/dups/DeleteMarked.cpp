// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/DeleteMarked.h"

#include "collect/FileTable.h"
#include "dups/TreeModel.h"
#include "platform/FileAccess.h"

#include <set>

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

} // namespace

DeleteOutcome DeleteMarkedNodes(TreeModel &part, const ShellDelete &shell,
                                const std::function<void()> &yield)
{
    DeleteOutcome outcome;
    QList<QByteArray> paths;
    std::set<int> passed;
    for (int i = 1; i <= part.nodeCount(); ++i) {
        if (part.picture(i) == Fire && part.parentPosition(i) != 0 && opens(part.path(i))) {
            paths.append(part.path(i));
            passed.insert(i);
        }
        if (yield)
            yield();
    }
    if (paths.isEmpty()) {
        outcome.nothingMarked = true;
        return outcome;
    }
    const ShellResult r = shell ? shell(paths) : DeleteToTrash(paths);
    if (r.code != ShellOk) {
        outcome.failed = true;
        return outcome;
    }
    if (yield)
        yield();
    // From the last position down: removals behind the walk do not move the nodes still to be
    // visited, and a group's files are met before the group itself.
    for (int x = part.nodeCount(); x >= 1; --x) {
        if (passed.count(x) && !(r.aborted && opens(part.path(x)))) {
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
            if (FileCount > 0)
                --FileCount;
            ++outcome.removed;
        }
        if (yield)
            yield();
    }
    return outcome;
}

} // namespace tf
