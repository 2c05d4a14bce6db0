// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/ProgressHost.h"
#include "run/SearchTarget.h"

namespace tf {

class FolderLister;

// The analyses a run makes, as the three check boxes chose them.
struct RunOptions
{
    bool zeroLength = true;
    bool duplicates = true;
    bool sameName = true;

    bool zeroLengthOnly() const { return zeroLength && !duplicates && !sameName; }
};

enum class Pointer { Default, Hourglass, ArrowHourglass };

// What the run sequence needs from its front end beyond the progress display. The main window
// implements every hook; the command-line tool and the tests implement the analyses only. The
// defaults do nothing, so a host without windows runs the walks and the sort alone.
class RunHost : public ProgressHost
{
public:
    virtual TargetList targets() const = 0;
    virtual RunOptions options() const = 0;
    virtual FolderLister &lister() = 0;

    virtual void setPointer(Pointer) {}
    // Bar cleared, label "Not Started", bar and label disabled.
    virtual void resetProgress() { clearBar(); setProgressText(QStringLiteral("Not Started")); }
    // Start Search reads "&Stop" and loses the default; Pause becomes the default and takes
    // the focus.
    virtual void runButtonsForRun() {}
    // The target list, its buttons and the check boxes disabled; the bar and label enabled.
    virtual void lockTargets() {}
    // A minimised window is restored.
    virtual void restoreWindow() {}
    // The list and check boxes enabled again, the buttons back to their idle texts, the focus
    // rule and the selection rule.
    virtual void runEnded(bool giveListFocus) { (void)giveListFocus; }
    // The program ends at once, without the close handlers of any window.
    virtual void endProgramNow() {}
    // The logo animation starts again and the windows get the default pointer.
    virtual void runIdle() {}
    // Whether the run's zero-length list is shown with type names: the MIME database is then
    // read on a thread while the files are looked at (PrepareTypeNames).
    virtual bool showsTypeNames() const { return true; }

    // The analyses. Each runs to its end; the defaults do nothing.
    virtual void findZeroLengthFiles() {}
    virtual void findDuplicates() {}
    virtual void focusDupWindow() {}
    virtual void buildZeroList() {}
    virtual void findSameNames() {}
};

// The run sequence, from the moment Start is pressed while idle (after the preamble of the
// Start button) to the end of the run.
void RunSearch(RunHost &host);

} // namespace tf
