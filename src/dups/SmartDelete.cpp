// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/SmartDelete.h"

#include "dups/DupResults.h"
#include "platform/FileAccess.h"
#include "results/RunResults.h"

#include <QMultiHash>
#include <QPair>

#include <algorithm>

namespace tf {

namespace {

const QString &Leaf = Picture::Leaf;
const QString &Fire = Picture::Marked;

} // namespace

qint32 MarkForSmartDelete(DupResults &results, bool skipClosedFolders, KeepPolicy policy,
                          const std::function<void()> &yield)
{
    for (int p = 0; p <= results.DupPartCount; ++p) {
        TreeModel &t = results.part(p);
        for (int i = 1; i <= t.nodeCount(); ++i) {
            if (t.picture(i) == Fire)
                t.setPicture(i, Leaf);
            if (yield)
                yield();
        }
    }
    qint32 marked = 0;
    for (int p = 0; p <= results.DupPartCount; ++p) {
        TreeModel &t = results.part(p);
        for (int x = 1; x <= t.nodeCount(); ++x) {
            if (t.parentPosition(x) == 0 && (t.isExpanded(x) || !skipClosedFolders)) {
                const int m = t.childrenCount(x);
                std::vector<KeepCandidate> candidates;
                std::vector<int> nodes;
                // The other names of the group's files (hard links in the targets), by file.
                QMultiHash<QPair<quint64, quint64>, const FileRef *> otherNames;
                if (const DupGroup *g = m > 0 ? results.groupOfNode(p, x + 1) : nullptr)
                    for (const FileRef &other : g->otherNames)
                        otherNames.insert({other.device, other.inode}, &other);
                for (int c = x + 1; c <= x + m; ++c) {
                    FileTime time = 0;
                    if (!LastWriteTimeOf(t.path(c), time))
                        continue; // a file without a time is never the one kept
                    KeepCandidate k;
                    k.time = time;
                    k.path = t.path(c);
                    // The rule decides between files: one with other names in the targets
                    // (hard links) is a reference when any of them is, and has the earliest
                    // of their targets.
                    std::vector<KeepCandidate> names;
                    if (const FileRef *f = results.fileOfNode(p, c)) {
                        k.reference = f->reference;
                        k.target = f->target;
                        const auto [from, to] = otherNames.equal_range({f->device, f->inode});
                        for (auto it = from; it != to; ++it)
                            if ((*it)->path != f->path)
                                names.push_back(KeepCandidate{(*it)->reference, (*it)->target, true, time, (*it)->path});
                    }
                    k.reference = k.reference || t.picture(c) == Picture::Locked;
                    names.insert(names.begin(), k);
                    candidates.push_back(CandidateOfNames(names));
                    nodes.push_back(c);
                }
                const std::vector<bool> kept = ChooseKept(candidates, policy);
                bool anyKept = false;
                for (size_t i = 0; i < kept.size(); ++i)
                    anyKept = anyKept || kept[i];
                // Every other file of the group is marked (one without a time too): not in a
                // group where nothing could be chosen, and never a reference file.
                for (int c = x + 1; anyKept && c <= x + m; ++c) {
                    const auto it = std::find(nodes.begin(), nodes.end(), c);
                    if (it != nodes.end() && kept[size_t(it - nodes.begin())])
                        continue;
                    if (t.picture(c) == Leaf) {
                        t.setPicture(c, Fire);
                        ++marked;
                    }
                }
            }
            if (yield)
                yield();
        }
    }
    return marked;
}

} // namespace tf
