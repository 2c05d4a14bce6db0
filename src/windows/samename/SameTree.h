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

    // Enables or disables the main window's Pause/Continue and Stop buttons together.
    virtual void setRunButtonsEnabled(bool enabled) { (void)enabled; }
    // Shows the results window without blocking (placed beside the window before it), with
    // Rename and Save disabled, Close reading "&Stop" and the busy pointers; gives the tree to
    // fill. The tree stays valid until the analysis has returned.
    virtual TreeModel &showWindow() = 0;
    // Group `group` of the result set was added to the tree under `key`.
    virtual void groupListed(const QString &key, int group) { (void)key; (void)group; }
    virtual void setWindowCaption(const QString &caption) { (void)caption; }
    // The program is closing: the results window goes away again.
    virtual void closeWindow() {}
    // The analysis has ended: Close reads "&Close", Save is enabled when the tree has nodes,
    // the window's pointer is normal and the window takes the focus. Rename stays as it is.
    virtual void finishWindow(bool saveEnabled) { (void)saveEnabled; }
};

// The sink a window's analysis reports to: the window is shown when the groups begin (with the
// main window's run buttons off), each group's nodes go into its tree under the key "P" and
// the index of the group's first record, and at the end the first node is selected, the
// caption ("Twinfold - Same Name Files", " (empty)" when nothing was found) set, the run
// buttons on again and the window finished (or closed, when the program is exiting).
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
