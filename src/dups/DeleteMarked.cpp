// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/DeleteMarked.h"

#include "platform/FileAccess.h"
#include "results/FileChecks.h"
#include "results/RunResults.h"
#include "tree/TreeModel.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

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

// The unmarked files of one group, which must keep a copy of the contents: the one found
// still there last is looked at first the next time.
struct Keepers
{
    std::vector<FileRef> files;
    bool anyUnmarked = false; // a file node of the group is not marked
    size_t lastFound = 0;

    // Empty when one of them is still there as compared.
    QString check()
    {
        for (size_t k = 0; k < files.size(); ++k) {
            const size_t i = (lastFound + k) % files.size();
            ReachedFile reached;
            if (ReachAsCompared(files[i], reached).isEmpty()) {
                lastFound = i;
                return QString();
            }
        }
        return NoCopyLeftReason();
    }
};

} // namespace

QString EveryCopyMarkedReason()
{
    return QStringLiteral("every copy of it is marked, and the last copy is never moved");
}

QString NoCopyLeftReason()
{
    return QStringLiteral("no unmarked copy of it is still there as compared");
}

DeleteOutcome DeleteMarkedNodes(TreeModel &part, const std::function<const FileRef *(int pos)> &fileOf,
                                const TrashMove &move, const std::function<void()> &yield)
{
    DeleteOutcome outcome;
    // The unmarked files of each group of a marked file, by the group's position.
    std::map<int, std::shared_ptr<Keepers>> keepers;
    std::vector<int> passed; // positions, in order
    QList<TrashRequest> requests;
    std::set<int> goneBefore;
    for (int i = 1; i <= part.nodeCount(); ++i) {
        const int group = part.parentPosition(i);
        if (part.picture(i) == Fire && group != 0) {
            const QByteArray path = part.path(i);
            if (opens(path)) {
                auto &k = keepers[group];
                if (!k) {
                    k = std::make_shared<Keepers>();
                    const int children = part.childrenCount(group);
                    for (int c = group + 1; c <= group + children; ++c) {
                        if (part.picture(c) == Fire)
                            continue;
                        k->anyUnmarked = true;
                        if (const FileRef *f = fileOf ? fileOf(c) : nullptr)
                            k->files.push_back(*f);
                    }
                }
                const FileRef *file = fileOf ? fileOf(i) : nullptr;
                if (!file) {
                    outcome.skipped.append({path, QStringLiteral("it is no longer in the results")});
                } else if (!k->anyUnmarked) {
                    outcome.skipped.append({path, EveryCopyMarkedReason()});
                } else {
                    requests.append(TrashRequest{*file, [k] { return k->check(); }});
                    passed.push_back(i);
                }
            } else if (IsGone(path)) {
                goneBefore.insert(i);
            }
        }
        if (yield)
            yield();
    }
    if (requests.isEmpty() && goneBefore.empty() && outcome.skipped.isEmpty()) {
        outcome.nothingMarked = true;
        return outcome;
    }
    const CheckedTrashOutcome r = MoveCheckedToTrash(requests, move, yield);
    outcome.declined = r.declined;
    outcome.failed = r.failed;
    outcome.skipped += r.skipped;
    std::set<int> went;
    for (size_t k = 0; k < passed.size(); ++k) {
        if (r.moved[k]) {
            went.insert(passed[k]);
            outcome.moved.append(part.path(passed[k]));
        }
    }
    if (yield)
        yield();
    // From the last position down: removals behind the walk do not move the nodes still to be
    // visited, and a group's files are met before the group itself.
    for (int x = part.nodeCount(); x >= 1; --x) {
        const bool wasGone = goneBefore.count(x) > 0;
        if (wasGone || went.count(x)) {
            if (wasGone)
                outcome.goneBefore.append(part.path(x));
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
