// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/MainWindowApi.h"
#include "app/RunState.h"
#include "collect/FileTable.h"
#include "platform/FileAccess.h"
#include "platform/FolderLister.h"
#include "zerolen/ZeroLenFrm.h"
#include "support/FixtureTree.h"
#include "support/TrashHome.h"
#include "zerolen/ZeroWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

#include <ctime>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace tf::test {

// A main window without widgets of its own beyond a plain top-level that stands in for it in
// placement. It records progress texts and pointers and runs a script at every yield.
class FakeMain : public MainWindowApi
{
public:
    TargetList targetList;
    RunOptions runOptions;
    FolderLister folderLister;
    QWidget widget;

    QStringList texts;
    QList<Pointer> pointers;
    int yields = 0;
    int wholeBarFills = 0;
    std::function<void(int)> onYield;

    void yield() override
    {
        ++yields;
        QCoreApplication::processEvents();
        if (onYield)
            onYield(yields);
    }
    void setProgressText(const QString &text) override { m_text = text; texts.append(text); }
    QString progressText() const override { return m_text; }
    int barScaleWidth() const override { return 377; }
    void clearBar() override {}
    void fillBar(float) override {}
    void fillWholeBar() override { ++wholeBarFills; }
    bool isMinimised() const override { return widget.isMinimized(); }
    void setCaption(const QString &) override {}
    TargetList targets() const override { return targetList; }
    RunOptions options() const override { return runOptions; }
    FolderLister &lister() override { return folderLister; }
    void setPointer(Pointer p) override { pointers.append(p); }
    QWidget *window() override { return &widget; }
    void setRunButtonsEnabled(bool) override {}
    // One selected target, the folder with "*.*" and its sub-folders.
    static TargetList targetsFor(const QString &folder)
    {
        return {SearchTarget{folder + QStringLiteral("/*.*"), 1, true}};
    }
    void findZeroLengthFiles() override { zerolen::RunZeroLengthOnlyWalk(*this); }
    void buildZeroList() override { zerolen::BuildZeroListWindow(*this); }

private:
    QString m_text;
};


// Clean run state, table and fault list before and after every window test; local time is UTC.
class ZeroWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        qputenv("TZ", "UTC");
        ::tzset();
    }
    void SetUp() override { reset(); }
    void TearDown() override
    {
        zerolen::CloseWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        reset();
    }
    static void reset()
    {
        ResetRunState();
        FileFaults::clear();
        EraseTable();
        FileCount = 0;
    }
    // Fills the table with zero-length records for these paths (as a zero-length-only run does).
    static void recordZeroLength(const QStringList &paths)
    {
        FileTable.sizeTo(paths.size());
        for (qsizetype i = 0; i < paths.size(); ++i)
            FileTable(i + 1).FullPath = paths[i];
        FileCount = paths.size();
    }
    // The same for paths given as the file system's bytes.
    static void recordZeroLengthBytes(const QList<QByteArray> &paths)
    {
        FileTable.sizeTo(paths.size());
        for (qsizetype i = 0; i < paths.size(); ++i)
            FileTable(i + 1).FullPath = StoredPath(paths[i]);
        FileCount = paths.size();
    }
    static ZeroLenFrm *window() { return ZeroLenFrm::current(); }
    // Builds the window over the tree's files, recorded in the order given.
    static ZeroLenFrm *listed(MainWindowApi &main, const FixtureTree &tree, const QStringList &names)
    {
        QStringList paths;
        for (const QString &n : names)
            paths.append(tree.path(n));
        recordZeroLength(paths);
        zerolen::BuildZeroListWindow(main);
        return window();
    }
    static QStringList column(int c)
    {
        QStringList out;
        QTreeWidget *list = window()->ZeroList;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out.append(list->topLevelItem(i)->text(c));
        return out;
    }
    static void select(const QList<int> &rows)
    {
        QTreeWidget *list = window()->ZeroList;
        list->clearSelection();
        for (int r : rows)
            list->topLevelItem(r)->setSelected(true);
    }
};

} // namespace tf::test
