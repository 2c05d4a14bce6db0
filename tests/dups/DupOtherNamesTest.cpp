// SPDX-License-Identifier: GPL-3.0-or-later
// Files with several names in the targets (hard links): the duplicate pass lists each file once,
// as before, and gives its group the file's other names; Smart Delete decides between files,
// seeing every name of each.
#include "DupTestSupport.h"

#include "dups/FindDuplicates.h"
#include "results/RunResults.h"
#include "windows/dups/DupFrm.h"
#include "windows/dups/SmartDelFrm.h"
#include "support/Controls.h"
#include "support/FixtureTree.h"
#include "support/RunReset.h"
#include "support/ScriptedDialogs.h"

#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace tf;
using namespace tf::test;

namespace {

class OtherNames : public RunningPhase
{
protected:
    void run() { FindDuplicates(host, table, results, sink); }

    // Each other name of the group as "its path relative to the tree: the member's path".
    QStringList otherNames(const FixtureTree &t, const DupGroup &g)
    {
        QStringList out;
        for (const FileRef &o : g.otherNames) {
            QString member;
            for (const FileRef &m : g.members)
                if (m.device == o.device && m.inode == o.inode)
                    member = QString::fromUtf8(m.path.bytes()).mid(t.root().size() + 1);
            out.append(QString::fromUtf8(o.path.bytes()).mid(t.root().size() + 1) + QStringLiteral(": ") + member);
        }
        return out;
    }

    FakeProgressHost host;
    DupResults results;
    DupWindowSide sink;
};

} // namespace

TEST_F(OtherNames, TheGroupHoldsEveryOtherNameOfItsMembersAndTheRowsStayAsTheyWere)
{
    // a has two more names (a2, a3); b is a real copy; c has a second name and no copy. In a
    // small run, and in a large one (seventeen files or more), whose first bytes are read.
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "large run" : "small run");
        ResetRun();
        BeginRun();
        FixtureTree t(QStringLiteral("a=data\nb=data\nc=else"));
        QStringList names{"a", "a2", "c", "b", "a3", "c2"};
        if (large)
            for (int i = 0; i < 14; ++i) {
                t.write(QStringLiteral("f%1").arg(i), QByteArray::number(1000 + i));
                names.append(QStringLiteral("f%1").arg(i));
            }
        HardLink(t.path("a"), t.path("a2"));
        HardLink(t.path("a"), t.path("a3"));
        HardLink(t.path("c"), t.path("c2"));
        QStringList p;
        for (const QString &n : names)
            p.append(t.path(n));
        LoadTable(table, p, false);
        // a3 lies under a target of its own, a reference.
        for (qsizetype i = 1; i <= table.count(); ++i)
            if (table.pathTextOf(i).endsWith(QStringLiteral("/a3"))) {
                table(i).Target = 2;
                table(i).Reference = true;
            }
        run();
        EXPECT_EQ(Dump(results), QStringLiteral("P4|4 bytes - 2 duplicates|closed|open\n  %1|leaf\n  %2|leaf")
                                     .arg(t.path("a"), t.path("b")));
        const std::vector<DupGroup> &groups = results.data().dupGroups();
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(otherNames(t, groups[0]), QStringList({"a2: a", "a3: a"}));
        EXPECT_FALSE(groups[0].otherNames[0].reference);
        EXPECT_TRUE(groups[0].otherNames[1].reference);
        EXPECT_EQ(groups[0].otherNames[1].target, 2);
        const std::vector<QList<FileRef>> of = NamesOfMembers(groups[0]);
        ASSERT_EQ(of.size(), 2u);
        ASSERT_EQ(of[0].size(), 3);
        EXPECT_EQ(of[0][0].path.bytes(), QFile::encodeName(t.path("a")));
        EXPECT_EQ(of[0][2].path.bytes(), QFile::encodeName(t.path("a3")));
        EXPECT_EQ(of[1].size(), 1);
        EXPECT_EQ(results.listedFiles, 2);
    }
}

TEST_F(OtherNames, AFileTrashedOrRenamedFromAWindowIsFollowedAmongTheOtherNames)
{
    FixtureTree t(QStringLiteral("a=data\nb=data"));
    HardLink(t.path("a"), t.path("a2"));
    LoadTable(table, {t.path("a"), t.path("a2"), t.path("b")}, false);
    run();
    RunResults &data = results.data();
    ASSERT_EQ(data.dupGroup(0).otherNames.size(), 1);
    EXPECT_FALSE(data.renameFile(QFile::encodeName(t.path("a2")), QFile::encodeName(t.path("a3")))); // not listed
    EXPECT_EQ(data.dupGroup(0).otherNames[0].path.bytes(), QFile::encodeName(t.path("a3")));
    data.removeFile(QFile::encodeName(t.path("a3")));
    EXPECT_TRUE(data.dupGroup(0).otherNames.isEmpty());
    EXPECT_EQ(data.dupGroup(0).members.size(), 2);
}

namespace {

class SmartDeleteNames : public ::testing::Test
{
protected:
    FileTable table; // the run's table, as the run sequence passes it to the pass

    void TearDown() override
    {
        SmartDelFrm::modalRunner = nullptr;
        delete w.data();
        FileFaults::clear();
        ResetRunState();
    }

    // Loads the paths (in this order) with their targets, the keep target a reference; runs
    // the pass into a duplicate window with every group open.
    void load(const QStringList &relative, const QList<int> &targets, int referenceTarget)
    {
        ResetRunState();
        FileFaults::clear();
        QStringList p;
        for (const QString &r : relative)
            p.append(tree.path(r));
        LoadTable(table, p, false);
        for (qsizetype i = 1; i <= table.count(); ++i) {
            table(i).Target = targets[i - 1];
            table(i).Reference = targets[i - 1] == referenceTarget;
        }
        w = new DupFrm(&main);
        BeginRun();
        FindDuplicates(main, table, w->results(), *w);
        EndRun();
        TreeModel &t = w->results().part(0);
        for (int i = 1; i <= t.nodeCount(); ++i)
            if (t.parentPosition(i) == 0)
                t.setExpanded(i, true);
    }

    QStringList marked()
    {
        QStringList out;
        const TreeModel &t = w->results().part(0);
        for (int i = 1; i <= t.nodeCount(); ++i)
            if (IsMarked(w->results(), 0, i))
                out.append(QString::fromUtf8(t.path(i)).mid(tree.root().size() + 1));
        return out;
    }

    void smartDelete(int keepOption)
    {
        SmartDelFrm::modalRunner = [=](SmartDelFrm &d) {
            FolderOption(d, 1)->click();
            KeepOption(d, int(keepOption))->click();
            Button(d, "okButton")->click();
        };
        Button(*w, "smartDeleteButton")->click();
    }

    TrashHome home;
    FixtureTree tree;
    FakeMainWindow main;
    QPointer<DupFrm> w;
};

} // namespace

TEST_F(SmartDeleteNames, AFileWithANameInAKeepTargetIsNeverMarked)
{
    // work/s has a second name, keep/s, in the keep target; work/a-copy is its copy, which the
    // path order would keep otherwise (every time is the same).
    tree.add(QStringLiteral("work/s=same\nwork/a-copy=same\nkeep/\n"));
    tree.setTime(QStringLiteral("work/s"), 1600000000);
    tree.setTime(QStringLiteral("work/a-copy"), 1600000000);
    HardLink(tree.path("work/s"), tree.path("keep/s"));
    load({"work/s", "keep/s", "work/a-copy"}, {0, 1, 0}, 1);
    for (int option : {0, 1, 2}) {
        SCOPED_TRACE(option);
        ScriptedDialogs dialogs;
        smartDelete(option);
        EXPECT_EQ(marked(), QStringList{"work/a-copy"});
    }
}

TEST_F(SmartDeleteNames, KeepTheFileOfTheFirstTargetSeesTheEarliestTargetOfEveryName)
{
    // The file named t1/x and t0/x2 (the first target) against its copy t1/a, which the path
    // order would keep otherwise.
    tree.add(QStringLiteral("t1/x=same\nt1/a=same\nt0/\n"));
    tree.setTime(QStringLiteral("t1/x"), 1600000000);
    tree.setTime(QStringLiteral("t1/a"), 1600000000);
    HardLink(tree.path("t1/x"), tree.path("t0/x2"));
    load({"t1/x", "t0/x2", "t1/a"}, {1, 0, 1}, -1);
    ScriptedDialogs dialogs;
    smartDelete(2);
    EXPECT_EQ(marked(), QStringList{"t1/a"});
}
