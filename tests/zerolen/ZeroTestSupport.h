// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/RunState.h"
#include "run/FileTable.h"
#include "platform/FileAccess.h"
#include "windows/zerolen/ZeroLenFrm.h"
#include "support/FakeHost.h"
#include "support/FixtureTree.h"
#include "support/RunReset.h"
#include "support/TrashHome.h"
#include "windows/zerolen/ZeroWindows.h"
#include "windows/zerolen/FlatListView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace tf::test {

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
    static void reset() { ResetRun(); }
    // Fills the table with zero-length records for these paths (as a zero-length-only run does).
    static void recordZeroLength(const QStringList &paths)
    {
        FileTable.sizeTo(paths.size());
        for (qsizetype i = 0; i < paths.size(); ++i)
            FileTable.setPath(i + 1, paths[i]);
        FileCount = paths.size();
    }
    // The same for paths given as the file system's bytes.
    static void recordZeroLengthBytes(const QList<QByteArray> &paths)
    {
        FileTable.sizeTo(paths.size());
        for (qsizetype i = 0; i < paths.size(); ++i)
            FileTable.setPath(i + 1, paths[i]);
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
        for (int i = 0; i < window()->rowCount(); ++i)
            out.append(window()->cellText(i, c));
        return out;
    }
    static void select(const QList<int> &rows)
    {
        window()->ZeroList->clearSelection();
        for (int r : rows)
            window()->setRowSelected(r, true);
    }
};

} // namespace tf::test
