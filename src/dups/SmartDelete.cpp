// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/SmartDelete.h"

#include "platform/FileAccess.h"
#include "results/RunResults.h"

namespace tf {

qint32 MarkForSmartDelete(RunResults &results, const std::vector<int> &groups, KeepPolicy policy,
                          const std::function<void()> &yield)
{
    MarkSet chosen; // put in place at once when every group is done
    for (const int index : groups) {
        if (index < 0 || size_t(index) >= results.dupGroups().size())
            continue;
        const DupGroup &g = results.dupGroup(index);
        // Each member with its other names in the targets (hard links), its own first.
        const std::vector<QList<FileRef>> names = NamesOfMembers(g);
        std::vector<KeepCandidate> candidates;
        std::vector<qsizetype> candidateOf; // the member of each candidate
        for (qsizetype m = 0; m < g.members.size(); ++m) {
            const FileRef &f = g.members[m];
            const QByteArray path = f.path.bytes();
            FileTime time = 0;
            if (!LastWriteTimeOf(path, time)) {
                if (yield)
                    yield();
                continue; // a file without a time is never the one kept
            }
            // The rule decides between files: one with other names in the targets is a
            // reference when any of them is, and has the earliest of their targets.
            std::vector<KeepCandidate> fileNames;
            fileNames.push_back(KeepCandidate{f.reference, f.target, true, time, path});
            for (qsizetype n = 1; n < names[size_t(m)].size(); ++n) {
                const FileRef &other = names[size_t(m)][n];
                fileNames.push_back(KeepCandidate{other.reference, other.target, true, time, other.path.bytes()});
            }
            candidates.push_back(CandidateOfNames(fileNames));
            candidateOf.push_back(m);
            if (yield)
                yield();
        }
        const std::vector<bool> kept = ChooseKept(candidates, policy);
        bool anyKept = false;
        for (const bool k : kept)
            anyKept = anyKept || k;
        if (!anyKept)
            continue; // nothing could be chosen: the group keeps every file
        // Every other member is marked (one without a time too), never a reference file.
        std::vector<bool> keep(size_t(g.members.size()), false);
        for (size_t i = 0; i < kept.size(); ++i)
            keep[size_t(candidateOf[i])] = kept[i];
        for (qsizetype m = 0; m < g.members.size(); ++m)
            if (!keep[size_t(m)])
                chosen.mark(g.members[m]); // a reference file never is
    }
    results.marks().takeMarks(chosen);
    return qint32(results.marks().size());
}

} // namespace tf
