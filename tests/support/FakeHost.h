// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The stand-ins for the window a run reports to, one family from the narrowest interface to the
// widest:
//   FakeProgressHost  a ProgressHost: what a long phase (the duplicate pass, the sort) reports;
//   FakeRunHost       a RunHost: the same plus the targets, options, lister and pointer a walk
//                     or a whole run needs;
//   FakeMainWindow    a MainWindowApi: the same plus a plain top-level widget to place the
//                     results windows from and where its run buttons stand, and a yield that
//                     processes events (so a script can press a window's buttons mid-pass).
// Each records every progress text, caption, report of work done and unreadable file, counts its
// yields and runs `onYield` at each one (to press Pause, Continue or Stop as a user would during
// the run).

#include "windows/main/MainWindowApi.h"
#include "run/ProgressHost.h"
#include "run/RunSequence.h"
#include "platform/FolderLister.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace tf::test {

// A file or folder reported through cannotRead(): its path and the errno value.
using Unreadable = QPair<QByteArray, int>;
// Work reported done: the items done and the items to do.
using Done = QPair<qint64, qint64>;

// The recording common to the family, over any of the three interfaces.
template <class Host>
class RecordingProgress : public Host
{
public:
    QStringList texts;              // every progress text, in order
    QStringList captions;           // every caption set
    QList<Done> progress;           // every showProgress(done, total), in order
    int completes = 0;              // how often all the work was shown done
    QList<Unreadable> unreadable;   // every cannotRead(), in order
    int yields = 0;
    bool minimised = false;
    bool processesEvents = false;   // whether a yield processes the pending events first
    // Called at every yield with the number of yields so far.
    std::function<void(int)> onYield;

    void yield() override
    {
        ++yields;
        if (processesEvents)
            QCoreApplication::processEvents();
        if (onYield)
            onYield(yields);
    }
    void setProgressText(const QString &text) override
    {
        m_text = text;
        texts.append(text);
    }
    QString progressText() const override { return m_text; }
    void clearProgress() override {}
    void showProgress(qint64 done, qint64 total) override { progress.append({done, total}); }
    void showProgressComplete() override { ++completes; }
    bool isMinimised() const override { return minimised; }
    void setCaption(const QString &caption) override { captions.append(caption); }
    void cannotRead(const QByteArray &path, int error) override { unreadable.append({path, error}); }

private:
    QString m_text;
};

// A progress host without widgets.
using FakeProgressHost = RecordingProgress<ProgressHost>;

// The run hooks over RunHost or MainWindowApi: targets, options and lister as the test sets
// them, the pointers recorded, and the analyses a run calls doing what the test gives them
// (nothing by default, as RunHost's own defaults).
template <class Host>
class RecordingRun : public RecordingProgress<Host>
{
public:
    TargetList targetList;
    RunOptions runOptions;
    FolderLister folderLister;
    QList<Pointer> pointers;
    std::function<qint64(FileTable &)> onFindZeroLengthFiles;
    std::function<bool(FileTable &)> onFindDuplicates;
    std::function<void(const FileTable &, const RunHandover &)> onBuildZeroList;
    std::function<qint64(const FileTable &, const RunHandover &)> onFindSameNames;

    TargetList targets() const override { return targetList; }
    RunOptions options() const override { return runOptions; }
    FolderLister &lister() override { return folderLister; }
    void setPointer(Pointer p) override { pointers.append(p); }

    qint64 findZeroLengthFiles(FileTable &table) override
    {
        return onFindZeroLengthFiles ? onFindZeroLengthFiles(table) : 0;
    }
    bool findDuplicates(FileTable &table) override { return onFindDuplicates ? onFindDuplicates(table) : false; }
    void buildZeroList(const FileTable &table, const RunHandover &handover) override
    {
        if (onBuildZeroList)
            onBuildZeroList(table, handover);
    }
    qint64 findSameNames(const FileTable &table, const RunHandover &handover) override
    {
        return onFindSameNames ? onFindSameNames(table, handover) : 0;
    }

    // Selects all targets: one per line (a folder with its wildcard), with sub-folders.
    static TargetList targetsFor(const QStringList &lines, qint32 itemData = 1)
    {
        TargetList out;
        for (const QString &l : lines)
            out.append(SearchTarget{l, itemData, true});
        return out;
    }
};

// A run host without widgets.
using FakeRunHost = RecordingRun<RunHost>;

// The main window as the results windows and their analyses see it, without the main window.
class FakeMainWindow : public RecordingRun<MainWindowApi>
{
public:
    QWidget widget;          // stands in for the main window in placement
    QRect runButtons;        // where its run buttons stand on the screen (none by default)
    // The zero-length and duplicate windows as placement sees them (nullptr: the real ones).
    QWidget *zeroWindow = nullptr;
    QWidget *dupWindow = nullptr;

    FakeMainWindow() { processesEvents = true; }

    bool isMinimised() const override { return minimised || widget.isMinimized(); }
    QWidget *window() override { return &widget; }
    QRect runButtonsArea() const override { return runButtons; }
    QWidget *zeroLengthWindow() override { return zeroWindow ? zeroWindow : MainWindowApi::zeroLengthWindow(); }
    QWidget *duplicateWindow() override { return dupWindow ? dupWindow : MainWindowApi::duplicateWindow(); }
};

} // namespace tf::test
