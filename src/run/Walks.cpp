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

// The counting walk's listings, until the loading walk that follows it has used them.
FolderListings &countedListings()
{
    static FolderListings listings;
    return listings;
}

// What the counting walk found to store: the loading walk takes room for it at once.
struct CountedRoom
{
    qsizetype folders = 0;
    qsizetype folderBytes = 0;
    qsizetype nameBytes = 0;
};

CountedRoom &countedRoom()
{
    static CountedRoom room;
    return room;
}

void showCount(ProgressHost &host)
{
    if (!host.showsProgressText())
        return;
    QString text = GroupedForm(FilesToAnalyze) + QStringLiteral(" files to analyze");
    if (SearchState == StatePaused)
        text.prepend(QStringLiteral("(paused) "));
    host.setProgressText(text);
    if (host.isMinimised())
        host.setCaption(QStringLiteral("Twinfold - ") + GroupedForm(FilesToAnalyze));
}

// The counting walk: a folder adds the number of its matching files. It names the folders it
// cannot enter; the loading walk that follows it visits the same folders and stays silent
// about them, so each is named once per run.
struct Counter : FolderWalk
{
    explicit Counter(ProgressHost &host) : FolderWalk(host, /*reportFolders=*/true) {}

    bool arrive() override
    {
        showCount(m_host);
        YieldAndWait(m_host);
        return SearchState == StateRunning;
    }
    void visit(const WalkFolder &folder) override
    {
        FilesToAnalyze += int(folder.files.size());
        if (folder.files.isEmpty())
            return;
        CountedRoom &room = countedRoom();
        ++room.folders;
        room.folderBytes += folder.path.size();
        for (const QByteArray &name : folder.files)
            room.nameBytes += name.size();
    }
};

struct Loader : FolderWalk
{
    Loader(ProgressHost &host, bool zeroLength)
        : FolderWalk(host, /*reportFolders=*/false), zeroLength(zeroLength)
    {
    }

    bool zeroLength;
    int width = m_host.barScaleWidth();

    void drop()
    {
        --FilesToAnalyze;
        ProgressStep = FilesToAnalyze > 0 ? float(width) / float(FilesToAnalyze) : 0.0f;
    }

    // Stores the file or drops it; gives nothing. A file reached again under the same name
    // (overlapping targets, a bind mount) is dropped: it has its record.
    void take(const WalkFolder &folder, qsizetype index)
    {
        const QByteArray &name = folder.files.at(index);
        FileFacts facts;
        if (!measure(folder, index, facts) || (facts.size == 0 && !zeroLength) || !keepsSize(facts.size)) {
            drop();
            return;
        }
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

    void progressPoint()
    {
        ProgressPos = ProgressStep * float(FileCount);
        m_host.fillBar(ProgressPos);
        if (!m_host.showsProgressText())
            return;
        const QString p = SignedForm(Percent(FileCount, FilesToAnalyze)) + QStringLiteral(" %");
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
        qsizetype threshold = 100;
        for (qsizetype i = 0; i < folder.files.size(); ++i) {
            take(folder, i);
            if (FileCount > threshold) {
                progressPoint();
                threshold = FileCount;
                yieldAndWait();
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
    ForEachSelectedTarget(targets, [&](const QString &path, const QString &specs, bool sub, qint32,
                                       bool) { visit(path, specs, sub); });
}

void ForEachSelectedTarget(const TargetList &targets,
                           const std::function<void(const QString &, const QString &, bool, qint32,
                                                    bool)> &visit)
{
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
        place += t.places();
        if (SearchState != StateRunning)
            break;
    }
}

void CountFiles(ProgressHost &host, FolderLister &, const TargetList &targets)
{
    showCount(host);
    YieldAndWait(host);
    if (SearchState != StateRunning)
        return;
    FilesToAnalyze = 0;
    countedListings().clear();
    countedRoom() = CountedRoom();
    Counter counter(host);
    counter.useListings(&countedListings(), /*keep=*/true);
    ForEachTargetToWalk(targets, [&](const SearchTarget &target, qint32 place) { counter.walkTarget(target, place); });
}

void SizeTableForLoading(ProgressHost &host, qsizetype step)
{
    const qsizetype n = std::max<qsizetype>(FilesToAnalyze, 0);
    FileTable.sizeTo(0);
    std::vector<FileEntry> &records = FileTable.records();
    records.reserve(size_t(n));
    step = std::max<qsizetype>(step, 1);
    for (;;) {
        records.resize(size_t(std::min(n, qsizetype(records.size()) + step)));
        if (qsizetype(records.size()) >= n)
            return;
        YieldAndWait(host);
        if (SearchState != StateRunning)
            return;
    }
}

void LoadFiles(ProgressHost &host, FolderLister &, const TargetList &targets, bool zeroLength)
{
    YieldAndWait(host);
    if (SearchState != StateRunning)
        return;
    FileCount = 0;
    const CountedRoom &room = countedRoom();
    FileTable.reserve(room.folders, room.folderBytes, room.nameBytes);
    Loader loader(host, zeroLength);
    loader.expectRecords(FilesToAnalyze);
    loader.useListings(&countedListings(), /*keep=*/false);
    ForEachTargetToWalk(targets, [&](const SearchTarget &target, qint32 place) { loader.walkTarget(target, place); });
    countedListings().clear();
    countedRoom() = CountedRoom();
}

} // namespace tf
