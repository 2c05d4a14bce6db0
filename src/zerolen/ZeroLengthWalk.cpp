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
    ZeroWalker(ProgressHost &host, FileTable &table) : FolderWalk(host, &table, /*reportFolders=*/true) {}

    qint64 checked = 0;  // the files checked
    qsizetype found = 0; // the records stored (also after a stop has emptied the table)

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
        ++checked;
        if (!measured || facts.size != 0)
            return;
        if (const qsizetype again = repeatOf(facts.id, name)) {
            reached(again);
            return;
        }
        storeRecord(folder, index, facts.id); // of 0 bytes; the list reads its date afresh
        ++found;
    }

    void showCounts()
    {
        m_host.setProgressText(GroupedForm(checked) + QStringLiteral(" files checked, ")
                               + GroupedForm0(found) + QStringLiteral(" found"));
        if (m_host.isMinimised())
            m_host.setCaption(QStringLiteral("Twinfold - ") + GroupedForm(checked));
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

qint64 FindZeroLengthFiles(ProgressHost &host, FolderLister &, const TargetList &targets, FileTable &table)
{
    YieldAndWait(host);
    if (SearchState != StateRunning)
        return 0;
    table.erase(); // the records, folders and names of an earlier run
    ZeroWalker walker(host, table);
    ForEachTargetToWalk(targets, [&](const SearchTarget &target, qint32 place) { walker.walkTarget(target, place); });
    return walker.checked;
}

} // namespace tf
