// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/Walks.h"

#include "run/NumberForms.h"
#include "run/ProgressHost.h"
#include "run/RunState.h"
#include "run/FileTable.h"
#include "run/FolderWalk.h"
#include "run/Paths.h"
#include "platform/FileAccess.h"

#include <QFile>

#include <algorithm>
#include <vector>

namespace tf {

namespace {

void showCount(ProgressHost &host, qint64 files)
{
    // Tested first, so that no text is formed for a host that shows none.
    if (!host.showsProgressText())
        return;
    QString text = GroupedForm(files) + QStringLiteral(" files to analyze");
    if (SearchState == StatePaused)
        text.prepend(QStringLiteral("(paused) "));
    host.setProgressText(text);
    if (host.isMinimised())
        host.setCaption(QStringLiteral("Twinfold - ") + GroupedForm(files));
}

// The counting walk: a folder adds the number of its matching files. It names the folders it
// cannot enter; the loading walk that follows it visits the same folders and stays silent
// about them, so each is named once per run.
struct Counter : FolderWalk
{
    Counter(ProgressHost &host, CountedFiles &counted)
        : FolderWalk(host, nullptr, /*reportFolders=*/true), counted(counted)
    {
    }

    CountedFiles &counted;

    bool arrive() override
    {
        showCount(m_host, counted.files);
        YieldAndWait(m_host);
        // Read after the yield, because the state can change during it.
        return SearchState == StateRunning;
    }
    void visit(const WalkFolder &folder) override
    {
        // A folder without matching files adds no room, since the loading walk stores nothing for
        // it. A folder whose path has 3 bytes, holding "a.txt" and "bb.c", adds 2 files, 1 folder,
        // 3 folder bytes and 9 name bytes.
        counted.files += int(folder.files.size());
        if (folder.files.isEmpty())
            return;
        ++counted.folders;
        counted.folderBytes += folder.path.size();
        for (const QByteArray &name : folder.files)
            counted.nameBytes += name.size();
    }
};

// The loading walk: each counted file either becomes a record or is taken off counted.files, so
// the total that progress is measured against shrinks towards the number of records stored.
struct Loader : FolderWalk
{
    Loader(ProgressHost &host, FileTable &table, CountedFiles &counted, bool zeroLength)
        : FolderWalk(host, &table, /*reportFolders=*/false), table(table), counted(counted),
          zeroLength(zeroLength)
    {
    }

    FileTable &table;
    CountedFiles &counted;
    bool zeroLength;

    void drop() { --counted.files; }

    // Stores the file or drops it; gives nothing. A file reached again under the same name
    // (overlapping targets, a bind mount) is dropped: it has its record.
    void take(const WalkFolder &folder, qsizetype index)
    {
        const QByteArray &name = folder.files.at(index);
        FileFacts facts;
        // measure() comes first because it fills the facts the other two tests read; when it fails
        // they are not looked at.
        if (!measure(folder, index, facts) || (facts.size == 0 && !zeroLength) || !keepsSize(facts.size)) {
            drop();
            return;
        }
        // 0 means no earlier record, which is unambiguous because records in use start at 1.
        if (const qsizetype again = repeatOf(facts.id, name)) {
            reached(again);
            drop();
            return;
        }
        FileEntry &e = storeRecord(folder, index, facts.id);
        e.Size = facts.size;
        e.WriteTime = facts.time;
        e.ChangedNs = facts.changedNs;
    }

    // With 1000 files counted, 50 dropped so far and 190 stored, the host is given 190 of 950. The
    // bar moves even when the host shows no text.
    void progressPoint()
    {
        m_host.showProgress(table.count(), counted.files);
        if (!m_host.showsProgressText())
            return;
        const QString p = SignedForm(Percent(table.count(), counted.files)) + QStringLiteral(" %");
        m_host.setProgressText(QStringLiteral("Loading files, ") + p);
        if (m_host.isMinimised())
            m_host.setCaption(QStringLiteral("Twinfold - ") + p);
    }

    bool arrive() override
    {
        YieldAndWait(m_host);
        return SearchState == StateRunning;
    }

    void visit(const WalkFolder &folder) override
    {
        // The threshold is compared with the records of the whole table, not of this folder, yet
        // starts at 100 in each folder. The first point comes at 101 records, the next at 202;
        // once the table holds more than 100, every later folder shows progress after its first
        // file.
        qsizetype threshold = 100;
        for (qsizetype i = 0; i < folder.files.size(); ++i) {
            take(folder, i);
            if (table.count() > threshold) {
                progressPoint();
                threshold = table.count();
                yieldAndWait();
                // Records already stored stay in the table, and the files not reached stay in
                // counted.files.
                if (SearchState != StateRunning)
                    break;
                threshold += 100;
            }
        }
    }
};

} // namespace

void ForEachSelectedTarget(const TargetList &targets,
                           const std::function<void(const QString &, const QString &, bool)> &visit)
{
    // Selection, order and stopping are those of the fuller form below; only the place and the
    // reference flag are let go.
    ForEachSelectedTarget(targets, [&](const QString &path, const QString &specs, bool sub, qint32,
                                       bool) { visit(path, specs, sub); });
}

void ForEachSelectedTarget(const TargetList &targets,
                           const std::function<void(const QString &, const QString &, bool, qint32,
                                                    bool)> &visit)
{
    // The index counts unselected and incomplete lines too, so it can be used on the target list
    // directly. The run's state is tested after a target, not before the first, so a caller that
    // may already be stopped has to test it itself.
    for (qint32 i = 0; i < qint32(targets.size()); ++i) {
        const SearchTarget &t = targets[i];
        const QString path = FolderPart(t.text);
        const QString specs = NamePart(t.text);
        if (t.selected && !path.isEmpty() && !specs.isEmpty())
            visit(path, specs, t.withSubfolders(), i, t.reference);
        if (SearchState != StateRunning)
            break;
    }
}

void ForEachTargetToWalk(const TargetList &targets,
                         const std::function<void(const SearchTarget &, qint32)> &visit)
{
    qint32 place = 0;
    for (const SearchTarget &t : targets) {
        if (t.selected && !FolderPart(t.text).isEmpty() && !NamePart(t.text).isEmpty())
            visit(t, place);
        // Skipped targets take their places as well, so a target's place does not depend on which
        // others are selected. Targets of 1, 3 and 1 places begin at 0, 1 and 4.
        place += t.places();
        if (SearchState != StateRunning)
            break;
    }
}

void CountFiles(ProgressHost &host, FolderLister &, const TargetList &targets, CountedFiles &counted)
{
    showCount(host, counted.files);
    YieldAndWait(host);
    if (SearchState != StateRunning)
        return;
    // Cleared only once the run is known to go on: a stop during the yield above leaves the former
    // totals and listings as they were. The counter only adds, so it needs to start from zero.
    counted = CountedFiles();
    Counter counter(host, counted);
    counter.useListings(&counted.listings, /*keep=*/true);
    ForEachTargetToWalk(targets, [&](const SearchTarget &target, qint32 place) { counter.walkTarget(target, place); });
}

void SizeTableForLoading(ProgressHost &host, FileTable &table, qint64 records, qsizetype step)
{
    const qsizetype n = qsizetype(std::max<qint64>(records, 0));
    table.sizeTo(0);
    std::vector<FileEntry> &held = table.records();
    // The whole room is taken at once, so growing by steps below does not move the records already
    // made.
    held.reserve(size_t(n));
    // A step of 0 would never reach n, and the loop would not end while the run goes on.
    step = std::max<qsizetype>(step, 1);
    for (;;) {
        // For 150000 records at the default step the sizes are 65536, 131072 and 150000, with a
        // yield after the first two. For 0 records it returns at once.
        held.resize(size_t(std::min(n, qsizetype(held.size()) + step)));
        if (qsizetype(held.size()) >= n)
            return;
        YieldAndWait(host);
        if (SearchState != StateRunning)
            return;
    }
}

void LoadFiles(ProgressHost &host, FolderLister &, const TargetList &targets, bool zeroLength,
               FileTable &table, CountedFiles &counted)
{
    YieldAndWait(host);
    if (SearchState != StateRunning)
        return;
    table.setCount(0);
    // Uses the counted room before the end of this function sets it to 0.
    table.reserve(counted.folders, counted.folderBytes, counted.nameBytes);
    Loader loader(host, table, counted, zeroLength);
    loader.expectRecords(counted.files);
    loader.useListings(&counted.listings, /*keep=*/false);
    ForEachTargetToWalk(targets, [&](const SearchTarget &target, qint32 place) { loader.walkTarget(target, place); });
    // Done after a stopped walk too. counted.files is kept, with the dropped files already taken
    // off.
    counted.listings.clear();
    counted.folders = counted.folderBytes = counted.nameBytes = 0;
}

} // namespace tf
