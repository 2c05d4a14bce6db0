// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/FileTable.h"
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

// What one phase of a run hands the phases after it, beside the file table. The run sequence
// holds it from one run to the next (a front end reads it: the windows are placed by the
// windows a run opened), and clears a field only where a phase or the front end says so.
struct RunHandover
{
    // The counting walk's total, less the files the loading walk dropped (the zero-length-only
    // walk: the files it checked). The next counting walk's first label still shows it.
    qint64 filesToAnalyze = 0;
    // The zero-length run: records 1 to this number of the table, sorted by size, are the run's
    // files of 0 bytes (after the zero-length-only walk: every record).
    qsizetype emptyRecords = 0;
    // The zero-length list is to be built at the end of the run.
    bool zeroListWanted = false;
    // The duplicate pass opened the duplicate window in this run.
    bool dupWindowOpen = false;
    // The number of files the last same-name analysis listed: the sum of its group sizes.
    qint64 sameTotal = 0;
};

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
    virtual void resetProgress() { clearProgress(); setProgressText(QStringLiteral("Not Started")); }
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
    // The label of a run whose analyses all ran: "Done & Ready"; a front end whose duplicate pass
    // or same-name analysis was stopped from its results window (the run going on with the
    // phases after it) says instead that its list is incomplete.
    virtual QString doneText() const { return QStringLiteral("Done & Ready"); }
    // The program ends at once, without the close handlers of any window.
    virtual void endProgramNow() {}
    // The logo animation starts again and the windows get the default pointer.
    virtual void runIdle() {}
    // Whether the run's zero-length list is shown with type names: the MIME database is then
    // read on a thread while the files are looked at (PrepareTypeNames).
    virtual bool showsTypeNames() const { return true; }

    // The analyses, each over the run's table and what the phases before it handed on. Each
    // runs to its end; the defaults do nothing.
    // The zero-length-only walk into `table`; gives the number of files it checked.
    virtual qint64 findZeroLengthFiles(FileTable &table) { (void)table; return 0; }
    // The duplicate pass over `table` (sorted by size); gives whether it opened the duplicate
    // window.
    virtual bool findDuplicates(FileTable &table) { (void)table; return false; }
    // The zero-length list of the zero-length run (handover.emptyRecords).
    virtual void buildZeroList(const FileTable &table, const RunHandover &handover) { (void)table; (void)handover; }
    // The same-name analysis over `table`; gives the same-name total.
    virtual qint64 findSameNames(const FileTable &table, const RunHandover &handover)
    {
        (void)table;
        (void)handover;
        return 0;
    }
};

// The run sequence, from the moment Start is pressed while idle (after the preamble of the
// Start button) to the end of the run, and what it owns: the run's file table, which it passes
// by reference to each phase (the walks, the size sort, the analyses), and what one phase hands
// the next (RunHandover). Each front end keeps one for as long as it runs searches (the main
// window, the command line's run, a test); its table is the one the front end empties (the
// Start button's Stop) and the reopened duplicate list fills.
class RunSequence
{
public:
    // One whole run over `host`'s targets with its options.
    void run(RunHost &host);

    FileTable &table() { return m_table; }
    const FileTable &table() const { return m_table; }
    RunHandover &handover() { return m_handover; }
    const RunHandover &handover() const { return m_handover; }

private:
    FileTable m_table;
    RunHandover m_handover;
};

} // namespace tf
