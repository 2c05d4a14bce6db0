// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/dups/DupWindows.h"

#include "windows/main/MainWindowApi.h"
#include "windows/dups/DupFrm.h"
#include "dups/FindDuplicates.h"
#include "results/RunResults.h"
#include "run/RunState.h"
#include "tree/TreeControl.h"

#include <QPointer>

namespace tf::dups {

namespace {

// Keeps one duplicate window at a time for the main window's calls. Both filling functions reuse
// the open window or create one, then hand its results and the window itself to the filler: a live
// pass, or given groups replayed through a DupTreeSink. The shared pointer turns null when the
// window is destroyed, so no call reaches a deleted one.
QPointer<DupFrm> &window()
{
    static QPointer<DupFrm> w;
    return w;
}

// An unloaded window can live on, hidden, while something still uses it, so a non-null pointer
// alone does not mean open.
DupFrm *openWindow()
{
    DupFrm *w = window();
    return w && !w->isUnloaded() ? w : nullptr;
}

} // namespace

void RunDuplicatePass(MainWindowApi &main)
{
    DupFrm *w = openWindow();
    if (!w) {
        w = new DupFrm(&main, main.window());
        window() = w;
    }
    FindDuplicates(main, w->results(), *w);
}

void ShowGroups(MainWindowApi &main, const std::vector<DupGroup> &groups)
{
    DupFrm *w = openWindow();
    if (!w) {
        w = new DupFrm(&main, main.window());
        window() = w;
    }
    RunResults &data = w->results().data();
    data.clearDuplicates();
    data.duplicatesRan = true;
    DupWindowOpen = true;
    DupTreeSink sink(w->results(), *w);
    sink.passStarted();
    for (const DupGroup &g : groups) {
        // A refused group ends the list before any of it is stored; the groups already listed
        // stay, and the results are flagged as full.
        if (!sink.groupStarting()) {
            data.duplicatesFull = true;
            break;
        }
        const int group = data.addDupGroup(g.size);
        for (const FileRef &f : g.members)
            data.addDupMember(group, f);
        data.completeDupGroup(group);
        sink.groupAdded(group, group);
        sink.groupCompleted(group);
    }
    sink.listEnded();
    const bool anyListed = !data.dupGroups().empty();
    sink.setCaption(anyListed ? QStringLiteral("Twinfold - Duplicate Files")
                              : QStringLiteral("Twinfold - Duplicate Files (empty)"));
    sink.passEnded(anyListed);
    FocusWindow();
}

void FocusWindow()
{
    if (DupFrm *w = openWindow()) {
        w->raise();
        w->activateWindow();
        w->DupList(w->results().DupPartShown)->setFocus();
    }
}

bool CloseWindow()
{
    DupFrm *w = openWindow();
    if (!w)
        return true;
    w->close();
    return w->isUnloaded();
}

QWidget *Window()
{
    return openWindow();
}

} // namespace tf::dups
