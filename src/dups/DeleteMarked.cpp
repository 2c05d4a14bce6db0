// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/DeleteMarked.h"

#include "platform/FileAccess.h"
#include "results/FileChecks.h"
#include "results/RunResults.h"

#include <memory>
#include <vector>

namespace tf {

namespace {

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

// The unmarked members of one group, which must keep a copy of the contents: the one found
// still there last is looked at first the next time.
struct Keepers
{
    std::vector<FileRef> files;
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

DeleteOutcome DeleteMarked(RunResults &results, const std::vector<int> &groups, const TrashMove &move,
                           const std::function<void()> &yield)
{
    DeleteOutcome outcome;
    const MarkSet &marks = results.marks();
    QList<TrashRequest> requests;
    for (const int index : groups) {
        if (index < 0 || size_t(index) >= results.dupGroups().size())
            continue;
        const DupGroup &g = results.dupGroup(index);
        // The unmarked members of the group, made when its first marked file is met.
        std::shared_ptr<Keepers> keepers;
        for (const FileRef &f : g.members) {
            if (marks.contains(f.path)) {
                const QByteArray path = f.path.bytes();
                if (opens(path)) {
                    if (!keepers) {
                        keepers = std::make_shared<Keepers>();
                        for (const FileRef &other : g.members)
                            if (!marks.contains(other.path))
                                keepers->files.push_back(other);
                    }
                    if (keepers->files.empty())
                        outcome.skipped.append({path, EveryCopyMarkedReason()});
                    else
                        requests.append(TrashRequest{f, [k = keepers] { return k->check(); }});
                } else if (IsGone(path)) {
                    outcome.goneBefore.append(path);
                }
            }
            if (yield)
                yield();
        }
    }
    if (requests.isEmpty() && outcome.goneBefore.isEmpty() && outcome.skipped.isEmpty()) {
        outcome.nothingMarked = true;
        return outcome;
    }
    const CheckedTrashOutcome r = MoveCheckedToTrash(requests, move, yield);
    outcome.declined = r.declined;
    outcome.failed = r.failed;
    outcome.skipped += r.skipped;
    for (qsizetype k = 0; k < requests.size(); ++k)
        if (r.moved[size_t(k)])
            outcome.moved.append(requests[k].file.path.bytes());
    if (yield)
        yield();
    outcome.alreadyGone = int(outcome.goneBefore.size());
    outcome.removed = int(outcome.moved.size()) + outcome.alreadyGone;
    // The files that went, and those gone before, leave every list and their marks: every
    // window follows.
    results.removeFiles(outcome.moved + outcome.goneBefore);
    return outcome;
}

} // namespace tf
