// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "samename/SameNameSink.h"

#include <QString>

namespace tf {

class FileTable;
class ProgressHost;
class RunResults;
class TreeModel;
struct SameGroup;

// The same-name window's tree built from the result data.

// The nodes of a same-name group under `key`: a group node (its text SameGroupText, pictures
// "closed" and "open") and one file node per member ("leaf", or "dup" for a member of a
// duplicate group; its path the member's exact bytes, its text their display form); the last
// is made visible.
void AddSameGroupNodes(TreeModel &tree, const QString &key, const SameGroup &group);

// The same-name window as the analysis drives it (SameWindows' window; a test's recorder).
class SameWindowSide
{
public:
    virtual ~SameWindowSide() = default;

    // Shows the results window without blocking (placed beside the window before it, clear of
    // the main window's run buttons, without taking the focus), with Rename and Save disabled,
    // Close reading "&Stop" and the busy pointers; gives the tree to fill. The tree stays valid
    // until the analysis has returned. The main window's Pause, Continue and Stop stay at hand
    // for the whole analysis.
    virtual TreeModel &showWindow() = 0;
    // Group `group` of the result set was added to the tree under `key`.
    virtual void groupListed(const QString &key, int group) { (void)key; (void)group; }
    virtual void setWindowCaption(const QString &caption) { (void)caption; }
    // The program is closing: the results window goes away again.
    virtual void closeWindow() {}
    // The analysis has ended: Close reads "&Close", Save is enabled when the tree has nodes and
    // the window's pointer is normal (the focus is the run's end's matter). Rename stays as it is.
    virtual void finishWindow(bool saveEnabled) { (void)saveEnabled; }
};

// The same-name window's caption before its counts: "Twinfold - Same Name Files", " (empty)"
// when nothing is listed, " - stopped" when the list is of an analysis that was stopped before
// its end (RunResults::sameNamesStopped).
QString SameWindowCaption(bool anyListed, bool stopped);

// The sink a window's analysis reports to: the window is shown when the groups begin, each
// group's nodes go into its tree under the key "P" and the index of the group's first record,
// and at the end the first node is selected, the caption (SameWindowCaption) set and the window
// finished (or closed, when the program is exiting).
class SameTreeSink : public SameNameSink
{
public:
    SameTreeSink(const RunResults &results, SameWindowSide &window) : m_results(results), m_window(window) {}

    void passStarted() override;
    void groupAdded(int group, qsizetype firstRecord) override;
    void passEnded(bool anyListed, bool exiting) override;

private:
    const RunResults &m_results;
    SameWindowSide &m_window;
    TreeModel *m_tree = nullptr; // the window's, once shown
};

// The same-name analysis (FindSameNames of the engine) into `results`, shown in `window`.
qint64 FindSameNames(ProgressHost &host, const FileTable &table, RunResults &results, SameWindowSide &window);
// The same, into the run's results (ResultsOfRun).
qint64 FindSameNames(ProgressHost &host, const FileTable &table, SameWindowSide &window);

} // namespace tf
