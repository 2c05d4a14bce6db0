// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "run/RunState.h"
#include "run/FileTable.h"
#include "run/RunSequence.h"
#include "platform/FileAccess.h"
#include "windows/zerolen/ZeroLenFrm.h"
#include "support/Controls.h"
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
#include <sys/stat.h>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace tf::test {

// Clean run state and fault list before and after every window test, and a run of the test's
// own (its table and what its phases hand on); local time is UTC.
class ZeroWindowTest : public ::testing::Test
{
protected:
    RunSequence sequence;
    FileTable &table = sequence.table();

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
    // Fills the table with zero-length records for these paths (as a zero-length-only run does:
    // each file's identity and times and its folder's identity as they are now), all of them the
    // run's zero-length run.
    void recordZeroLength(const QStringList &paths)
    {
        QList<QByteArray> bytes;
        for (const QString &p : paths)
            bytes.append(QFile::encodeName(p));
        recordZeroLengthBytes(bytes);
    }
    // The same for paths given as the file system's bytes.
    void recordZeroLengthBytes(const QList<QByteArray> &paths)
    {
        table.sizeTo(paths.size());
        QByteArray lastFolder;
        quint32 lastFolderAt = 0;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const QByteArray &path = paths[i];
            const qsizetype slash = path.lastIndexOf('/');
            struct stat folder;
            FileEntry &e = table(i + 1);
            if (slash > 0 && ::stat(path.left(slash).constData(), &folder) == 0) {
                if (lastFolder != path.left(slash + 1)) {
                    lastFolder = path.left(slash + 1);
                    lastFolderAt = table.addFolder(lastFolder, FolderIdentity{quint64(folder.st_dev),
                                                                                  quint64(folder.st_ino)});
                }
                table.setName(e, lastFolderAt, QByteArrayView(path).sliced(slash + 1));
            } else {
                table.setPath(i + 1, path);
            }
            FileFacts facts;
            if (MeasureFile(path, facts)) {
                e.Id = facts.id;
                e.WriteTime = facts.time;
                e.ChangedNs = facts.changedNs;
            }
        }
        sequence.handover().emptyRecords = paths.size();
    }
    // Builds the zero-length window of the run, as the end of a run does.
    void buildList(MainWindowApi &main) { zerolen::BuildZeroListWindow(main, table, sequence.handover()); }
    static ZeroLenFrm *window() { return ZeroLenFrm::current(); }
    // Builds the window over the tree's files, recorded in the order given.
    ZeroLenFrm *listed(MainWindowApi &main, const FixtureTree &tree, const QStringList &names)
    {
        QStringList paths;
        for (const QString &n : names)
            paths.append(tree.path(n));
        recordZeroLength(paths);
        buildList(main);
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
        Control<FlatListView>(*window(), "fileList")->clearSelection();
        for (int r : rows)
            window()->setRowSelected(r, true);
    }
};

} // namespace tf::test
