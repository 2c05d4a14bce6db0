// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/samename/SameTree.h"

#include "results/ResultTexts.h"
#include "results/RunResults.h"
#include "samename/SameNames.h"
#include "windows/tree/TreeModel.h"

namespace tf {

// Turns the same-name groups of a result set into tree nodes as the analysis reports them. The
// engine calls a SameTreeSink: passStarted shows the window and keeps its tree, groupAdded reads
// each group from the results by index, and passEnded sets the caption before it finishes or
// closes the window.
void AddSameGroupNodes(TreeModel &tree, const QString &key, const SameGroup &group)
{
    const int pos = tree.addTopLevel(key, SameGroupText(group), Picture::Closed);
    if (pos == 0)
        return;
    tree.setExpandedPicture(pos, Picture::Open);
    int last = 0;
    // value(k) gives false past the end of inDuplicates, so a member without a flag is shown as a
    // plain leaf.
    for (qsizetype k = 0; k < group.members.size(); ++k)
        last = tree.addFile(key, group.members[k].path, group.inDuplicates.value(k) ? Picture::Dup : Picture::Leaf);
    if (last != 0)
        tree.makeVisible(last);
}

QString SameWindowCaption(bool anyListed, bool stopped)
{
    QString caption = QStringLiteral("Twinfold - Same Name Files");
    if (!anyListed)
        caption += QStringLiteral(" (empty)");
    // Both marks can appear: "Twinfold - Same Name Files (empty) - stopped".
    if (stopped)
        caption += QStringLiteral(" - stopped");
    return caption;
}

void SameTreeSink::passStarted()
{
    m_tree = &m_window.showWindow();
}

void SameTreeSink::groupAdded(int group, qsizetype firstRecord)
{
    if (!m_tree)
        return;
    // A first record of 12 gives the key "P12".
    const QString key = QStringLiteral("P") + QString::number(firstRecord);
    AddSameGroupNodes(*m_tree, key, m_results.sameGroup(group));
    m_window.groupListed(key, group);
}

void SameTreeSink::passEnded(bool anyListed, bool exiting)
{
    if (anyListed && m_tree)
        m_tree->select(1);
    m_window.setWindowCaption(SameWindowCaption(anyListed, m_results.sameNamesStopped));
    if (exiting)
        m_window.closeWindow();
    else
        m_window.finishWindow(anyListed);
}

qint64 FindSameNames(ProgressHost &host, const FileTable &table, RunResults &results, SameWindowSide &window)
{
    // The sink must hold the same results the engine fills, since groupAdded receives only an
    // index.
    SameTreeSink sink(results, window);
    return FindSameNames(host, table, results, static_cast<SameNameSink &>(sink));
}

qint64 FindSameNames(ProgressHost &host, const FileTable &table, SameWindowSide &window)
{
    return FindSameNames(host, table, ResultsOfRun(), window);
}

} // namespace tf
