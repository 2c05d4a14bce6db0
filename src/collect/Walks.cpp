// SPDX-License-Identifier: GPL-3.0-or-later
#include "collect/Walks.h"

#include "app/NumberForms.h"
#include "app/ProgressHost.h"
#include "app/RunState.h"
#include "collect/FileTable.h"
#include "collect/Paths.h"
#include "platform/FileAccess.h"
#include "platform/FolderLister.h"

namespace tf {

namespace {

// Selected targets are walked twice, through the same target filter and the same depth-first
// recursion. The counting walk adds up matching files in FilesToAnalyze; the loading walk then
// fills FileTable and lowers that total for each file it rejects, so the count must come first for
// the percentage and bar to fit. Both walks share the caller's lister and the global counters.
// They look at SearchState after each yield and before each subfolder, so a stop unwinds the
// recursion and leaves what was gathered so far.
void showCount(ProgressHost &host)
{
    QString text = GroupedForm(FilesToAnalyze) + QStringLiteral(" files to analyze");
    if (SearchState == StatePaused)
        text.prepend(QStringLiteral("(paused) "));
    host.setProgressText(text);
    if (host.isMinimised())
        host.setCaption(QStringLiteral("Twinfold - ") + GroupedForm(FilesToAnalyze));
}

void countFolder(ProgressHost &host, FolderLister &lister, const QString &path,
                 const QString &specs, bool withSubfolders)
{
    showCount(host);
    YieldAndWait(host);
    if (SearchState != StateRunning)
        return;
    const FolderVisit visit(lister, path, specs);
    if (!visit.entered())
        return;
    FilesToAnalyze += lister.fileCount();
    if (withSubfolders) {
        // The subfolder paths are taken into a list of their own before the recursion, which
        // enters other folders with the same lister.
        const QStringList subs = lister.subFolderPaths();
        for (const QString &sub : subs) {
            if (SearchState != StateRunning)
                break;
            countFolder(host, lister, sub, specs, true);
        }
    }
}

struct Loader
{
    ProgressHost &host;
    FolderLister &lister;
    bool zeroLength;
    bool upperNames;
    int width = host.barScaleWidth();

    // Takes one file out of the total and rescales the step, so that the bar still ends at full
    // width. With a width of 300 and 4 files the step is 75; after one drop it is 100, and 3
    // stored files reach 300. A total of 0 gives step 0 instead of a division by zero.
    void drop()
    {
        --FilesToAnalyze;
        ProgressStep = FilesToAnalyze > 0 ? float(width) / float(FilesToAnalyze) : 0.0f;
    }

    // Stores the file or drops it; gives nothing.
    void take(const QString &path, const QString &name)
    {
        // The path is built at its exact length: the record keeps it for the whole run.
        QString full;
        full.reserve(path.size() + name.size());
        full.append(path).append(name);
        FileFacts facts;
        const int folderFd = lister.folderFd();
        if (folderFd >= 0) {
            if (!MeasureFileAt(folderFd, name, full, facts)) {
                drop();
                return;
            }
        } else {
            // Without a folder descriptor the file is opened by its full path. The chain ends at
            // the first measurement that fails, and the handle is closed before the result is
            // judged, so a dropped file leaves none open.
            const FileHandle h = OpenForRead(full);
            const bool ok = h != InvalidHandle && (facts.size = FileSizeOf(h)) != -1
                            && LastWriteTimeOfHandle(h, facts.time) && FileIdOf(h, facts.id);
            CloseFileHandle(h);
            if (!ok) {
                drop();
                return;
            }
        }
        if (facts.size == 0 && !zeroLength) {
            drop();
            return;
        }
        // FileCount is both the number of records and the index of the newest, so the first file
        // is stored at index 1. It rises only after every check has passed, which keeps dropped
        // files from leaving gaps.
        ++FileCount;
        if (FileTable.size() < FileCount)
            FileTable.growTo(FileCount);
        FileEntry &e = FileTable(FileCount);
        if (upperNames)
            e.UpperName = name.toUpper();
        e.FullPath = std::move(full);
        e.Size = facts.size;
        e.WriteTime = facts.time;
        e.Grouped = false;
        e.Id = facts.id;
    }

    void progressPoint()
    {
        ProgressPos = ProgressStep * float(FileCount);
        host.fillBar(ProgressPos);
        const QString p = SignedForm(Percent(FileCount, FilesToAnalyze)) + QStringLiteral(" %");
        host.setProgressText(QStringLiteral("Loading files, ") + p);
        if (host.isMinimised())
            host.setCaption(QStringLiteral("Twinfold - ") + p);
    }

    void folder(QString path, const QString &specs, bool withSubfolders)
    {
        YieldAndWait(host);
        if (SearchState != StateRunning)
            return;
        // take() joins path and name directly, so "/a" and "b" would become "/ab" without the
        // separator.
        if (!path.endsWith(Sep))
            path += Sep;
        const FolderVisit visit(lister, path, specs);
        if (!visit.entered())
            return;
        const int n = lister.fileCount();
        // Progress is shown and control yielded about every 100 stored files. The threshold is
        // local to the folder while FileCount runs over the whole walk: from zero the first report
        // comes at 101 and the next at 201, but a folder entered at 250 reports after its first
        // file and next above 350 or so.
        qsizetype threshold = 100;
        for (int i = 0; i < n; ++i) {
            const QString name = lister.fileName(i);
            take(path, name);
            if (FileCount > threshold) {
                progressPoint();
                threshold = FileCount;
                YieldAndWait(host);
                if (SearchState != StateRunning)
                    break;
                threshold += 100;
            }
        }
        if (withSubfolders) {
            const QStringList subs = lister.subFolderPaths();
            for (const QString &sub : subs) {
                if (SearchState != StateRunning)
                    break;
                folder(sub, specs, true);
            }
        }
    }
};

} // namespace

void ForEachSelectedTarget(const TargetList &targets,
                           const std::function<void(const QString &, const QString &, bool)> &visit)
{
    for (const SearchTarget &t : targets) {
        const QString path = FolderPart(t.text);
        const QString specs = NamePart(t.text);
        if (t.selected && !path.isEmpty() && !specs.isEmpty())
            visit(path, specs, t.withSubfolders());
        // Tested after the visit, so the first target is visited in any state; both callers return
        // beforehand unless the search is running.
        if (SearchState != StateRunning)
            break;
    }
}

void CountFiles(ProgressHost &host, FolderLister &lister, const TargetList &targets)
{
    showCount(host);
    YieldAndWait(host);
    if (SearchState != StateRunning)
        return;
    FilesToAnalyze = 0;
    ForEachSelectedTarget(targets, [&](const QString &path, const QString &specs, bool sub) {
        countFolder(host, lister, path, specs, sub);
    });
}

void LoadFiles(ProgressHost &host, FolderLister &lister, const TargetList &targets,
               bool zeroLength, bool upperNames)
{
    YieldAndWait(host);
    if (SearchState != StateRunning)
        return;
    FileCount = 0;
    Loader loader{host, lister, zeroLength, upperNames};
    ForEachSelectedTarget(targets, [&](const QString &path, const QString &specs, bool sub) {
        loader.folder(path, specs, sub);
    });
}

} // namespace tf
