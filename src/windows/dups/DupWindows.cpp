// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/dups/DupWindows.h"

#include "windows/main/MainWindowApi.h"
#include "windows/dups/DupFrm.h"
#include "dups/FindDuplicates.h"
#include "results/RunResults.h"
#include "run/RunState.h"
#include "windows/common/Placement.h"

#include <QPointer>

namespace tf::dups {

namespace {

// Holds the current duplicate window in one QPointer and gives the main window plain functions on
// it. The pointer turns null when the window is destroyed, and openWindow() also treats an
// unloaded window as absent. The other functions go through that check, so a pass after a close
// builds a new window.
QPointer<DupFrm> &window()
{
    static QPointer<DupFrm> w;
    return w;
}

DupFrm *openWindow()
{
    DupFrm *w = window();
    return w && !w->isUnloaded() ? w : nullptr;
}

} // namespace

void RunDuplicatePass(MainWindowApi &main, FileTable &table)
{
    DupFrm *w = openWindow();
    if (!w) {
        w = new DupFrm(&main, main.window());
        window() = w;
    }
    FindDuplicates(main, table, w->results(), *w);
}

void FocusWindow()
{
    if (DupFrm *w = openWindow()) {
        ActivateResultsWindow(w);
        w->focusShownPart();
    }
}

bool MayDiscardMarks()
{
    DupFrm *w = openWindow();
    return !w || w->mayDiscardMarks();
}

bool CloseWindow()
{
    DupFrm *w = openWindow();
    if (!w)
        return true;
    w->closeAsked();
    // Read back after asking, because closeAsked() can leave the window open.
    return w->isUnloaded();
}

void MarkListStopped()
{
    DupFrm *w = openWindow();
    if (!w)
        return;
    RunResults &data = w->results().data();
    data.duplicatesStopped = true;
    w->setCaption(DupWindowCaption(!data.dupGroups().empty(), true));
}

QWidget *Window()
{
    return openWindow();
}

} // namespace tf::dups
