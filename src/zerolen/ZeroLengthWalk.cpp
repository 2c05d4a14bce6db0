// SPDX-License-Identifier: GPL-3.0-or-later
#include "zerolen/ZeroLengthWalk.h"

#include "run/NumberForms.h"
#include "run/ProgressHost.h"
#include "run/RunState.h"
#include "run/FileTable.h"
#include "run/FolderWalk.h"
#include "run/Walks.h"
#include "platform/FileAccess.h"

namespace tf {

namespace {

// Names the folders it cannot enter and the files it cannot measure: no other walk of the run
// visits them.
struct ZeroWalker : FolderWalk
{
    explicit ZeroWalker(ProgressHost &host) : FolderWalk(host, /*reportFolders=*/true) {}

    // Counts the file as checked and records it when it has 0 bytes (once, however often it
    // is reached under the same name). A file the target's filter leaves out by its size is
    // neither.
    void check(const WalkFolder &folder, qsizetype index)
    {
        const QByteArray &name = folder.files.at(index);
        FileFacts facts;
        const bool measured = measure(folder, index, facts);
        if (measured && !keepsSize(facts.size))
            return;
        ++FilesToAnalyze;
        if (!measured || facts.size != 0)
            return;
        if (const qsizetype again = repeatOf(facts.id, name)) {
            reached(again);
            return;
        }
        storeRecord(folder, index, facts.id); // of 0 bytes; the list reads its date afresh
    }

    void showCounts()
    {
        m_host.setProgressText(GroupedForm(FilesToAnalyze) + QStringLiteral(" files checked, ")
                               + GroupedForm0(FileCount) + QStringLiteral(" found"));
        if (m_host.isMinimised())
            m_host.setCaption(QStringLiteral("Twinfold - ") + GroupedForm(FilesToAnalyze));
    }

    bool arrive() override
    {
        YieldAndWait(m_host);
        return SearchState == StateRunning;
    }


    void visit(const WalkFolder &folder) override
    {
        for (qsizetype i = 0; i < folder.files.size(); ++i) {
            check(folder, i);
            yieldAndWait();
            if (SearchState != StateRunning)
                break;
        }
        showCounts();
    }
};

} // namespace

void FindZeroLengthFiles(ProgressHost &host, FolderLister &, const TargetList &targets)
{
    YieldAndWait(host);
    if (SearchState != StateRunning)
        return;
    FileCount = 0;
    FileTable.erase(); // the records, folders and names of an earlier run
    ZeroWalker walker(host);
    ForEachTargetToWalk(targets, [&](const SearchTarget &target, qint32 place) { walker.walkTarget(target, place); });
}

} // namespace tf
