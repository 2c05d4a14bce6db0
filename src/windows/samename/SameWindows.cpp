// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/samename/SameWindows.h"

#include "windows/main/MainWindowApi.h"
#include "run/RunState.h"
#include "windows/dups/DupWindows.h"
#include "windows/tree/TreeControl.h"
#include "windows/samename/SameFrm.h"
#include "samename/SameNames.h"
#include "windows/samename/SameTree.h"
#include "results/RunResults.h"
#include "windows/zerolen/ZeroWindows.h"

#include <QPointer>

namespace tf::samename {

std::function<QWidget *()> ZeroLenWindowHook = [] { return zerolen::Window(); };
std::function<QWidget *()> DupWindowHook = [] { return dups::Window(); };

namespace {

QPointer<SameFrm> current;

// The window that this one opens beside.
QWidget *referenceWindow(MainWindowApi &main)
{
    if (ZeroListWanted && ZeroLenWindowHook)
        if (QWidget *w = ZeroLenWindowHook())
            return w;
    if (DupWindowOpen && DupWindowHook)
        if (QWidget *w = DupWindowHook())
            return w;
    return main.window();
}

// The same-name window as the analysis's front end.
class WindowSink : public SameWindowSide
{
public:
    explicit WindowSink(MainWindowApi &main) : m_main(main) {}

    void setRunButtonsEnabled(bool enabled) override { m_main.setRunButtonsEnabled(enabled); }

    TreeModel &showWindow() override
    {
        auto *frm = new SameFrm();
        current = frm;
        QWidget *reference = referenceWindow(m_main);
        const bool minimised = m_main.isMinimised();
        frm->place(reference, minimised);
        frm->beginFilling();
        frm->show();
        m_main.setMainPointer(Pointer::ArrowHourglass);
        return frm->SameList->nodes();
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
};

} // namespace

void RunSameNamePass(MainWindowApi &main)
{
    // A window of an earlier run goes first (the run controller has closed it already).
    if (current)
        current->closeWhenFree();
    WindowSink sink(main);
    FindSameNames(main, sink);
}

void ShowGroups(MainWindowApi &main, const std::vector<SameGroup> &groups)
{
    if (current)
        current->closeWhenFree();
    auto *frm = new SameFrm();
    current = frm;
    frm->place(referenceWindow(main), main.isMinimised());
    frm->beginFilling();
    frm->show();

    RunResults &data = ResultsOfRun();
    QSet<PathRef> duplicates; // the members' places, no path formed
    for (const DupGroup &g : data.dupGroups())
        for (const FileRef &f : g.members)
            duplicates.insert(f.path);
    data.clearSameNames();
    data.sameNamesRan = true;
    TreeModel &tree = frm->SameList->nodes();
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
    frm->setCaptionBase(anyListed ? QStringLiteral("Twinfold - Same Name Files")
                                  : QStringLiteral("Twinfold - Same Name Files (empty)"));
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
