// SPDX-License-Identifier: GPL-3.0-or-later
#include "zerolen/ZeroLengthWalk.h"

#include "app/NumberForms.h"
#include "app/ProgressHost.h"
#include "app/RunState.h"
#include "collect/FileTable.h"
#include "collect/Paths.h"
#include "collect/Walks.h"
#include "platform/FileAccess.h"
#include "platform/FolderLister.h"

namespace tf {

namespace {

struct ZeroWalker
{
    ProgressHost &host;
    FolderLister &lister;

    // Counts the file as checked and records it when it has 0 bytes.
    void check(const QString &folder, const QString &name)
    {
        ++FilesToAnalyze;
        const FileHandle h = OpenForRead(folder + name);
        if (h == InvalidHandle)
            return;
        const qint64 length = FileSizeOf(h);
        CloseFileHandle(h);
        if (length != 0)
            return;
        ++FileCount;
        if (FileTable.size() < FileCount)
            FileTable.growTo(FileCount);
        FileEntry &e = FileTable(FileCount);
        e = FileEntry();
        e.FullPath = DisplayPath(folder + name);
        e.Size = 0;
    }

    void showCounts()
    {
        host.setProgressText(GroupedForm(FilesToAnalyze) + QStringLiteral(" files checked, ")
                             + GroupedForm0(FileCount) + QStringLiteral(" found"));
        if (host.isMinimised())
            host.setCaption(QStringLiteral("Twinfold - ") + GroupedForm(FilesToAnalyze));
    }

    void folder(QString path, const QString &specs, bool withSubfolders)
    {
        YieldAndWait(host);
        if (SearchState != StateRunning)
            return;
        if (!path.endsWith(Sep))
            path += Sep;
        // A folder that cannot be listed is skipped with its sub-folders.
        const FolderVisit visit(lister, path, specs);
        if (!visit.entered())
            return;
        const int n = lister.fileCount();
        for (int i = 0; i < n; ++i) {
            check(path, lister.fileName(i));
            YieldAndWait(host);
            if (SearchState != StateRunning)
                break;
        }
        showCounts();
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

void FindZeroLengthFiles(ProgressHost &host, FolderLister &lister, const TargetList &targets)
{
    YieldAndWait(host);
    if (SearchState != StateRunning)
        return;
    FileCount = 0;
    ZeroWalker walker{host, lister};
    ForEachSelectedTarget(targets, [&](const QString &path, const QString &specs, bool sub) {
        walker.folder(path, specs, sub);
    });
}

} // namespace tf
