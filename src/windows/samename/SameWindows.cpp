// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/samename/SameWindows.h"

#include "windows/main/MainWindowApi.h"
#include "run/RunState.h"
#include "windows/dups/DupWindows.h"
#include "windows/tree/TreeModel.h"
#include "windows/samename/SameFrm.h"
#include "samename/SameNames.h"
#include "windows/samename/SameTree.h"
#include "results/RunResults.h"
#include "windows/common/Placement.h"

#include <QPointer>

namespace tf::samename {

namespace {

// Becomes null by itself when the window is destroyed, which can happen at any time because the
// window deletes itself on closing; hence the test before later uses.
QPointer<SameFrm> current;

// The window that this one opens beside: the zero-length window when the run wanted its list,
// else the duplicate window when the run's pass opened it, while they are open; else the main
// window.
QWidget *referenceWindow(MainWindowApi &main, const RunHandover &run)
{
    if (run.zeroListWanted)
        if (QWidget *w = main.zeroLengthWindow())
            return w;
    if (run.dupWindowOpen)
        if (QWidget *w = main.duplicateWindow())
            return w;
    return main.window();
}

// Where the main window's run buttons are, asked each time the window is placed.
std::function<QRect()> runButtonsOf(MainWindowApi &main)
{
    return [&main] { return main.runButtonsArea(); };
}

// The same-name window as the analysis's front end.
class WindowSink : public SameWindowSide
{
public:
    WindowSink(MainWindowApi &main, const RunHandover &run) : m_main(main), m_run(run) {}

    TreeModel &showWindow() override
    {
        auto *frm = new SameFrm();
        current = frm;
        QWidget *reference = referenceWindow(m_main, m_run);
        const bool minimised = m_main.isMinimised();
        frm->place(reference, minimised, runButtonsOf(m_main));
        frm->beginFilling();
        ShowResultsWindow(frm);
        m_main.setMainPointer(Pointer::ArrowHourglass);
        return frm->nodes();
    }

    void groupListed(const QString &key, int group) override
    {
        if (current)
            current->groupListed(key, group);
    }

    void setWindowCaption(const QString &caption) override
    {
        if (current)
            current->setCaptionBase(caption);
    }

    void closeWindow() override
    {
        if (current)
            current->closeNow();
    }

    void finishWindow(bool saveEnabled) override
    {
        if (current)
            current->endFilling(saveEnabled);
    }

private:
    MainWindowApi &m_main;
    const RunHandover &m_run;
};

} // namespace

qint64 RunSameNamePass(MainWindowApi &main, const FileTable &table, const RunHandover &run)
{
    // A window of an earlier run goes first (the run controller has closed it already).
    if (current)
        current->closeWhenFree();
    WindowSink sink(main, run);
    return FindSameNames(main, table, sink);
}

void ShowGroups(MainWindowApi &main, const RunHandover &run, const std::vector<SameGroup> &groups, bool stopped)
{
    if (current)
        current->closeWhenFree();
    auto *frm = new SameFrm();
    current = frm;
    frm->place(referenceWindow(main, run), main.isMinimised(), runButtonsOf(main));
    frm->beginFilling();
    ShowResultsWindow(frm);

    RunResults &data = ResultsOfRun();
    QSet<PathRef> duplicates; // the members' places, no path formed
    for (const DupGroup &g : data.dupGroups())
        for (const FileRef &f : g.members)
            duplicates.insert(f.path);
    data.clearSameNames();
    data.sameNamesRan = true;
    data.sameNamesStopped = stopped;
    TreeModel &tree = frm->nodes();
    for (SameGroup g : groups) {
        for (qsizetype k = 0; k < g.members.size(); ++k)
            g.inDuplicates[k] = duplicates.contains(g.members[k].path);
        const int group = data.addSameGroup(g);
        const QString key = QStringLiteral("P") + QString::number(group);
        AddSameGroupNodes(tree, key, data.sameGroup(group));
        frm->groupListed(key, group);
    }
    const bool anyListed = !groups.empty();
    if (anyListed)
        tree.select(1);
    frm->setCaptionBase(SameWindowCaption(anyListed, stopped));
    frm->endFilling(anyListed);
}

void CloseWindow()
{
    if (current)
        current->closeWhenFree();
}

QWidget *Window()
{
    // A window that has closed is gone, even before its deletion has been processed.
    return current && current->isVisible() ? current.data() : nullptr;
}

} // namespace tf::samename
