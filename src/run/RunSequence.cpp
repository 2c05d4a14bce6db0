// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/RunSequence.h"

#include "platform/TypeName.h"

#include "run/NumberForms.h"
#include "run/RunState.h"
#include "run/FileTable.h"
#include "run/Walks.h"

namespace tf {

void RunSearch(RunHost &host)
{
    const RunOptions opts = host.options();
    const TargetList targets = host.targets();

    host.setPointer(Pointer::Hourglass);
    host.resetProgress();
    BeginRun();
    host.runButtonsForRun();
    host.yield();
    host.lockTargets();
    host.setProgressText(QString());
    if (opts.zeroLength && host.showsTypeNames())
        PrepareTypeNames();

    if (opts.zeroLengthOnly()) {
        FilesToAnalyze = 0;
        host.findZeroLengthFiles();
        if (SearchState == StateRunning)
            ZeroListWanted = true;
    } else {
        if (opts.zeroLength)
            ZeroListWanted = true;
        host.setProgressText(QStringLiteral("Please wait, counting..."));
        CountFiles(host, host.lister(), targets);
        host.setProgressText(SignedForm(FilesToAnalyze) + QStringLiteral(" files will be analyzed"));
        if (SearchState == StateRunning) {
            // A run that counted nothing has nothing to load: it goes on to its end with an
            // empty table, and the analyses show their empty windows.
            SizeTableForLoading(host);
            FileCount = 0;
            host.setPointer(Pointer::ArrowHourglass);
            ProgressStep = FilesToAnalyze > 0 ? float(host.barScaleWidth()) / float(FilesToAnalyze) : 0.0f;
            ProgressPos = 0;
            if (FilesToAnalyze > 0)
                LoadFiles(host, host.lister(), targets, opts.zeroLength);
        }
        if (SearchState == StateRunning) {
            host.setProgressText(QStringLiteral("Sorting ") + GroupedForm(FileCount) + QStringLiteral(" files"));
            host.setCaption(host.isMinimised() ? QStringLiteral("Twinfold - Sorting") : QStringLiteral("Twinfold"));
            // A pause given here is waited out, as at every other yield of the run.
            YieldAndWait(host);
        }
        if (SearchState == StateRunning) {
            FileTable.cutTo(FileCount);
            SortBySize(1, FileCount);
        }
        if (SearchState == StateRunning) {
            if (opts.duplicates)
                host.findDuplicates();
            else
                DupWindowOpen = false;
        }
    }

    host.setCaption(QStringLiteral("Twinfold"));
    host.restoreWindow();

    if (SearchState != StateCancelling && SearchState != StateExiting) {
        if (DupWindowOpen)
            host.focusDupWindow();
        if (ZeroListWanted)
            host.buildZeroList();
        // Start reads "&Stop" and is enabled while the zero-length list is built: a Stop there
        // ends the run as a stopped one, and the same-name analysis is not run on a table the
        // Stop has emptied.
        if (opts.sameName && SearchState != StateCancelling && SearchState != StateExiting)
            host.findSameNames();
    }
    if (SearchState == StateCancelling) {
        EraseTable();
        host.setProgressText(QStringLiteral("(canceled) ") + host.progressText());
    } else if (SearchState == StateExiting) {
        EraseTable();
    } else {
        host.clearBar();
        host.setProgressText(QStringLiteral("Done & Ready"));
    }

    host.runEnded(SearchState != StateExiting && !opts.sameName && !DupWindowOpen && !ZeroListWanted);
    host.setPointer(Pointer::Default);
    host.yield();
    if (SearchState == StateExiting) {
        host.endProgramNow();
        return;
    }
    EndRun();
    host.runIdle();
}

} // namespace tf
