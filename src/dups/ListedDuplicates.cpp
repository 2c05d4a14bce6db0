// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/ListedDuplicates.h"

#include "results/FileChecks.h"
#include "results/RunResults.h"
#include "run/FileTable.h"
#include "run/Paths.h"
#include "platform/FolderLister.h"
#include "platform/LosslessText.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

namespace tf {

void MarkReferencesUnder(std::vector<DupGroup> &groups, const TargetList &targets)
{
    struct Kept
    {
        QByteArray folder; // with its trailing '/'
        bool withSubfolders;
        SpecMatcher specs;
    };
    std::vector<Kept> kept;
    for (const SearchTarget &t : targets) {
        if (!t.reference)
            continue;
        QByteArray folder = LosslessBytes(FolderPart(t.text));
        // The slash makes the prefix test below stop at a folder boundary: "/data/a/" does not
        // take in "/data/ab/", which "/data/a" would.
        if (!folder.endsWith('/'))
            folder += '/';
        kept.push_back(Kept{folder, t.withSubfolders(), SpecMatcher(NamePart(t.text))});
    }
    if (kept.empty())
        return;
    for (DupGroup &g : groups)
        for (FileRef &f : g.members) {
            const QByteArrayView folder = f.path.folder();
            const QByteArray name = f.path.name().toByteArray();
            // One matching line is enough, so the order of the lines does not matter. The flag is
            // only ever set here, and a member that was already a reference stays one.
            for (const Kept &k : kept)
                if ((folder == QByteArrayView(k.folder) || (k.withSubfolders && folder.startsWith(k.folder)))
                    && k.specs.matches(name)) {
                    f.reference = true;
                    break;
                }
        }
}

void LoadListedFiles(FileTable &table, const std::vector<DupGroup> &groups)
{
    qsizetype count = 0;
    for (const DupGroup &g : groups)
        count += g.members.size();
    // The table is sized for the total before any record is filled, since the loop below writes
    // into records by index and adds none.
    table.sizeTo(count); // the records, folders and names of whatever was loaded before
    // Each folder once, with the identity it had when the list was read back.
    std::map<std::tuple<QByteArray, quint64, quint64>, quint32> folders;
    qsizetype i = 0;
    for (const DupGroup &g : groups) {
        for (const FileRef &f : g.members) {
            const FolderIdentity identity = f.path.folderIdentity();
            // The identity is part of the key, so one path that was read back with two different
            // identities gets two folder entries, and each file keeps the one it was measured in.
            const auto key = std::make_tuple(f.path.folder().toByteArray(), identity.device, identity.inode);
            auto at = folders.find(key);
            if (at == folders.end())
                at = folders.emplace(key, table.addFolder(f.path.folder(), identity)).first;
            // Table indices start at 1: the first member goes to entry 1 and the last to entry
            // count.
            FileEntry &e = table(++i);
            // The reset comes before setName and the other assignments, so nothing of an earlier
            // record remains and nothing set here is wiped.
            e = FileEntry();
            table.setName(e, at->second, f.path.name());
            e.Size = f.size;
            e.WriteTime = f.time;
            e.ChangedNs = f.changedNs;
            e.Id = FileId{f.device, f.inode};
            e.Target = f.target;
            e.Reference = f.reference;
        }
    }
    std::vector<FileEntry> &records = table.records();
    // The pass takes equal sizes as one unbroken stretch, so the records must be in size order.
    // Sizes 5, 3, 5 become 3, 5, 5, with the two fives still in list order, which a plain sort
    // would not promise.
    std::stable_sort(records.begin(), records.end(),
                     [](const FileEntry &a, const FileEntry &b) { return a.Size < b.Size; });
}

QList<LeftOutFile> FilesLeftOutByComparison(const std::vector<DupGroup> &groups, const RunResults &now,
                                            const QHash<QByteArray, int> &unreadable, bool stopped)
{
    // Members are matched by their exact path bytes, across all groups: a file now grouped with
    // other files than before still counts as shown.
    QSet<QByteArray> shown;
    for (const DupGroup &g : now.dupGroups())
        for (const FileRef &f : g.members)
            shown.insert(f.path.bytes());
    QList<LeftOutFile> out;
    for (const DupGroup &g : groups) {
        for (const FileRef &f : g.members) {
            const QByteArray path = f.path.bytes();
            if (shown.contains(path))
                continue;
            QString reason;
            // The first reason found wins, from the most specific to the most general. Size 0 is
            // settled from the list's own measurement, without reaching the file.
            if (f.size == 0) {
                reason = QStringLiteral("it is empty, and empty files are never listed as duplicates");
            } else {
                ReachedFile reached;
                reason = ReachAsCompared(f, reached);
            }
            // Asked only when the file is still as it was compared, so a file that changed is
            // reported as changed even if a read of it failed too.
            if (reason.isEmpty() && unreadable.contains(path))
                reason = QStringLiteral("it could not be read: ")
                         + QString::fromLocal8Bit(std::strerror(unreadable.value(path)));
            // After a stop the pass may not have got to this file, so only the weaker statement
            // holds.
            if (reason.isEmpty())
                reason = stopped ? QStringLiteral("it was not found equal to another listed file before the comparison was stopped")
                                 : QStringLiteral("its contents no longer equal those of any other listed file");
            out.append(LeftOutFile{path, reason});
        }
    }
    return out;
}

} // namespace tf
