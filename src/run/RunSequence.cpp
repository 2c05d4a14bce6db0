// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/RunSequence.h"

#include "platform/TypeName.h"

#include "run/NumberForms.h"
#include "run/RunState.h"
#include "run/Walks.h"

namespace tf {

// The run, phase by phase: the walks fill the table (the counting walk, the sizing of the table
// and the loading walk; or the zero-length-only walk), the size sort orders it and marks off
// its zero-length run, then the analyses read it: the duplicate pass, the zero-length list and
// the same-name analysis. Each phase gets the table by reference; what it hands the phases after
// it goes into m_handover.
void RunSequence::run(RunHost &host)
{
    const RunOptions opts = host.options();
    const TargetList targets = host.targets();
    FileTable &table = m_table;
    RunHandover &handover = m_handover;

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
        handover.filesToAnalyze = 0;
        handover.filesToAnalyze = host.findZeroLengthFiles(table);
        if (SearchState == StateRunning) {
            handover.emptyRecords = LeadingEmptyRecords(table);
            handover.zeroListWanted = true;
        }
    } else {
        if (opts.zeroLength)
            handover.zeroListWanted = true;
        host.setProgressText(QStringLiteral("Please wait, counting..."));
        CountedFiles counted;
        counted.files = handover.filesToAnalyze; // shown until the walk has counted a folder
        CountFiles(host, host.lister(), targets, counted);
        handover.filesToAnalyze = counted.files;
        host.setProgressText(GroupedForm0(counted.files) + QStringLiteral(" files will be analyzed"));
        if (SearchState == StateRunning) {
            // A run that counted nothing has nothing to load: it goes on to its end with an
            // empty table, and the analyses show their empty windows.
            SizeTableForLoading(host, table, counted.files);
            table.setCount(0);
            host.setPointer(Pointer::ArrowHourglass);
            if (counted.files > 0)
                LoadFiles(host, host.lister(), targets, opts.zeroLength, table, counted);
            handover.filesToAnalyze = counted.files;
        }
        if (SearchState == StateRunning) {
            host.setProgressText(QStringLiteral("Sorting ") + GroupedForm(table.count()) + QStringLiteral(" files"));
            host.setCaption(host.isMinimised() ? QStringLiteral("Twinfold - Sorting") : QStringLiteral("Twinfold"));
            // A pause given here is waited out, as at every other yield of the run.
            YieldAndWait(host);
        }
        if (SearchState == StateRunning) {
            table.cutTo(table.count());
            SortBySize(table, 1, table.count());
            handover.emptyRecords = LeadingEmptyRecords(table);
        }
        if (SearchState == StateRunning) {
            if (opts.duplicates)
                handover.dupWindowOpen = host.findDuplicates(table);
            else
                handover.dupWindowOpen = false;
        }
    }

    host.setCaption(QStringLiteral("Twinfold"));
    host.restoreWindow();

    // The results windows take no focus during the run (the user keeps Pause and Stop at hand):
    // the front end's runEnded gives it once the run is over.
    if (SearchState != StateCancelling && SearchState != StateExiting) {
        if (handover.zeroListWanted)
            host.buildZeroList(table, handover);
        // A Stop of the main window given while the zero-length list is built ends the run as a
        // stopped one: the same-name analysis is not run.
        if (opts.sameName && SearchState != StateCancelling && SearchState != StateExiting)
            handover.sameTotal = host.findSameNames(table, handover);
    }
    if (SearchState == StateCancelling) {
        table.erase();
        host.setProgressText(QStringLiteral("(canceled) ") + host.progressText());
    } else if (SearchState == StateExiting) {
        table.erase();
    } else {
        host.clearProgress();
        host.setProgressText(host.doneText());
    }

    host.runEnded(SearchState != StateExiting && !opts.sameName && !handover.dupWindowOpen
                  && !handover.zeroListWanted);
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
