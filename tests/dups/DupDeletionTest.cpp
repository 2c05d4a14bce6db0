// SPDX-License-Identifier: GPL-3.0-or-later
#include "DupTestSupport.h"

#include "windows/dups/DupFrm.h"
#include "dups/FindDuplicates.h"
#include "tree/TreeControl.h"
#include "support/FixtureTree.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace tf;
using namespace tf::test;

namespace {

const QString Fire = Picture::Marked;

class DupDeletion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetRunState();
        FileFaults::clear();
        // a pair of 2 bytes (nodes 1-3), a triple of 3 bytes (nodes 4-7)
        tree.add(QStringLiteral("a1=aa\na2=aa\nb1=bbb\nb2=bbb\nb3=bbb\nkeep=xyz"));
        w = new DupFrm(&main);
    }
    void TearDown() override
    {
        delete w.data();
        EraseTable();
        FileCount = 0;
        ResetRunState();
    }

    void fill(int partLimit = DupResults::DefaultPartLimit)
    {
        fill({"a1", "a2", "b1", "b2", "b3"}, partLimit);
    }
    void fill(const QStringList &names, int partLimit)
    {
        QStringList p;
        for (const QString &n : names)
            p.append(tree.path(n));
        LoadTable(p, false);
        w->results().partLimit = partLimit;
        BeginRun();
        FindDuplicates(main, w->results(), *w);
        EndRun();
    }

    TreeModel &part(int i) { return w->results().part(i); }

    void mark(int partIndex, const QString &name)
    {
        TreeModel &t = part(partIndex);
        for (int i = 1; i <= t.nodeCount(); ++i)
            if (t.text(i) == tree.path(name)) {
                t.setPicture(i, Fire);
                ++w->TotalToBurn;
            }
        w->UpdateDeleteButton();
    }

    QStringList texts(int partIndex)
    {
        QStringList out;
        TreeModel &t = part(partIndex);
        for (int i = 1; i <= t.nodeCount(); ++i)
            out.append(t.text(i).startsWith(tree.root()) ? t.text(i).mid(tree.root().size() + 1) + QLatin1Char(':') + t.picture(i)
                                                         : t.text(i));
        return out;
    }

    bool exists(const QString &name) { return QFileInfo::exists(tree.path(name)); }

    TrashHome home;
    FixtureTree tree;
    FakeMainWindow main;
    QPointer<DupFrm> w;
};

} // namespace

TEST_F(DupDeletion, DeletedFilesGoToTheTrashAndTheirNodesGo)
{
    fill();
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes); // both copies of the pair go: the last-copy question
    dialogs.answer(Answer::Yes);
    mark(0, QStringLiteral("a1"));
    mark(0, QStringLiteral("a2"));
    mark(0, QStringLiteral("b2"));
    ASSERT_TRUE(w->DelSelBut->isEnabled());
    const qsizetype before = FileCount;
    w->DelSelBut->click();
    // The pair is gone with its group; the triple counts the two files it lists now.
    EXPECT_EQ(texts(0), (QStringList{"3 bytes - 2 duplicates", "b1:leaf", "b3:leaf"}));
    EXPECT_EQ(w->TotalToBurn, 0);
    EXPECT_FALSE(w->DelSelBut->isEnabled());
    EXPECT_TRUE(w->SmartDelBut->isEnabled() && w->SaveAsBut->isEnabled() && w->CloseBut->isEnabled());
    EXPECT_EQ(FileCount, before) << "the file table stays as the analyses read it";
    EXPECT_EQ(SearchState, StateIdle);
    EXPECT_FALSE(w->isUnloaded());
    // Exactly the marked files are in the trash, each with its record.
    EXPECT_EQ(home.trashed(), (QStringList{"a1", "a2", "b2"}));
    EXPECT_EQ(home.trashedFrom(QStringLiteral("a1")), tree.path("a1"));
    EXPECT_EQ(home.trashedFrom(QStringLiteral("b2")), tree.path("b2"));
    EXPECT_TRUE(exists("b1") && exists("b3") && exists("keep"));
    EXPECT_FALSE(exists("a1") || exists("a2") || exists("b2"));
    ASSERT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("Every copy of 1 group is marked: that file would be gone. Delete them anyway?"));
    EXPECT_EQ(dialogs.messages()[0].buttons, Buttons::YesNoDefaultNo);
    EXPECT_EQ(dialogs.messages()[1].buttons, Buttons::YesNo) << "then the shell's confirmation";
}

TEST_F(DupDeletion, AGroupLeftWithOneFileShowsItsSizeAlone)
{
    fill();
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);
    mark(0, QStringLiteral("a2"));
    w->DelSelBut->click();
    EXPECT_EQ(texts(0), (QStringList{"2 bytes", "a1:leaf", "3 bytes - 3 duplicates", "b1:leaf", "b2:leaf", "b3:leaf"}));
}

TEST_F(DupDeletion, DecliningTheConfirmationLeavesEveryNodeAndMark)
{
    fill();
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::No);
    mark(0, QStringLiteral("a1"));
    mark(0, QStringLiteral("b3"));
    const QStringList before = texts(0);
    w->DelSelBut->click();
    EXPECT_EQ(texts(0), before);
    EXPECT_EQ(w->TotalToBurn, 2);
    EXPECT_TRUE(w->DelSelBut->isEnabled());
    EXPECT_TRUE(home.trashed().isEmpty());
    EXPECT_FALSE(w->isUnloaded());
    EXPECT_EQ(SearchState, StateIdle);
}

TEST_F(DupDeletion, AnOperationStoppedHalfWayRemovesOnlyTheFilesThatWent)
{
    fill();
    mark(0, QStringLiteral("a1"));
    mark(0, QStringLiteral("b1"));
    // The shell moves the first file and then reports that the rest was stopped.
    w->shellDelete = [](const QList<QByteArray> &paths) {
        ::unlink(paths.first().constData());
        return ShellResult{ShellOk, true};
    };
    w->DelSelBut->click();
    EXPECT_EQ(texts(0), (QStringList{"2 bytes", "a2:leaf", "3 bytes - 3 duplicates", "b1:fire", "b2:leaf", "b3:leaf"}));
    EXPECT_EQ(w->TotalToBurn, 1);
    EXPECT_TRUE(w->DelSelBut->isEnabled());
}

TEST_F(DupDeletion, AnErrorIsReportedAndTheWindowCloses)
{
    fill();
    ScriptedDialogs dialogs;
    mark(0, QStringLiteral("a1"));
    w->shellDelete = [](const QList<QByteArray> &) { return ShellResult{ShellFileNotMoved, false}; };
    const QStringList before = texts(0);
    w->DelSelBut->click();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Unable to delete file(s) because of errors."));
    EXPECT_EQ(dialogs.messages()[0].title, QStringLiteral("Twinfold"));
    EXPECT_EQ(dialogs.messages()[0].buttons, Buttons::Ok);
    EXPECT_EQ(texts(0), before);
    EXPECT_TRUE(w->isUnloaded());
    EXPECT_EQ(SearchState, StateIdle);
}

TEST_F(DupDeletion, DeletingEveryFileOfThePartClosesTheWindow)
{
    fill();
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes); // every copy of both groups
    dialogs.answer(Answer::Yes);
    for (const char *n : {"a1", "a2", "b1", "b2", "b3"})
        mark(0, QLatin1String(n));
    w->DelSelBut->click();
    EXPECT_EQ(part(0).nodeCount(), 0);
    EXPECT_TRUE(w->isUnloaded());
    EXPECT_EQ(home.trashed().size(), 5);
}

TEST_F(DupDeletion, OnlyThePartOnShowIsDeleted)
{
    fill(2); // the pair fills part 1 past its limit, the triple goes to part 2
    ASSERT_EQ(w->results().DupPartCount, 1);
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);
    mark(0, QStringLiteral("a1"));
    mark(1, QStringLiteral("b1"));
    w->ListSel_Click(0);
    w->DelSelBut->click();
    EXPECT_EQ(home.trashed(), QStringList{"a1"});
    EXPECT_TRUE(exists("b1"));
    EXPECT_EQ(texts(1), (QStringList{"3 bytes - 3 duplicates", "b1:fire", "b2:leaf", "b3:leaf"}));
    EXPECT_EQ(w->TotalToBurn, 1);
    EXPECT_TRUE(w->DelSelBut->isEnabled());
    w->ListSel_Click(1);
    dialogs.answer(Answer::Yes);
    w->DelSelBut->click();
    EXPECT_EQ(home.trashed(), (QStringList{"a1", "b1"}));
    EXPECT_EQ(w->TotalToBurn, 0);
    EXPECT_FALSE(w->DelSelBut->isEnabled());
}

TEST_F(DupDeletion, AMarkedFileThatCannotBeOpenedIsNeitherPassedNorRemoved)
{
    fill();
    ScriptedDialogs dialogs;
    mark(0, QStringLiteral("a1"));
    FileFaults::failOpen(tree.path("a1")); // there, but no longer readable
    w->DelSelBut->click();
    EXPECT_TRUE(dialogs.messages().isEmpty()) << "nothing to delete: nothing asked";
    EXPECT_EQ(texts(0).at(1), QStringLiteral("a1:fire"));
    EXPECT_EQ(w->TotalToBurn, 1);
    EXPECT_TRUE(w->DelSelBut->isEnabled());
    EXPECT_TRUE(exists("a1"));
    EXPECT_EQ(SearchState, StateIdle);

    // With marks in the part on show only in another part: nothing happens either.
    dialogs.answer(Answer::Yes);
    mark(0, QStringLiteral("b1"));
    w->DelSelBut->click();
    EXPECT_EQ(home.trashed(), QStringList{"b1"});
    EXPECT_EQ(texts(0).at(1), QStringLiteral("a1:fire"));
    FileFaults::clear();
}

// The deletion leaves the run state as it was (it may run during the same-name analysis of a
// run); marking is held off by the window itself while it works.
TEST_F(DupDeletion, MarkingIsRefusedWhileTheDeletionRunsAndTheStateStaysAsItWas)
{
    fill();
    ScriptedDialogs dialogs;
    mark(0, QStringLiteral("a1"));
    qint16 during = -1;
    w->shellDelete = [&](const QList<QByteArray> &) {
        during = SearchState;
        // A double click on b1 (node 5) while the shell works: a beep, no mark.
        TreeControl *t = w->DupList(0);
        t->nodes().select(5);
        emit t->nodeClicked(5);
        emit t->nodeDoubleClicked();
        return ShellResult{ShellOk, true};
    };
    w->DelSelBut->click();
    EXPECT_EQ(during, StateIdle);
    EXPECT_EQ(dialogs.beeps(), 1);
    EXPECT_EQ(texts(0).at(4), QStringLiteral("b1:leaf"));
    EXPECT_EQ(SearchState, StateIdle);
}

// Deleting every file of the part on show shows the next part that still holds groups (the
// first one after it, else the first one before it); the window closes only when no part does.
TEST_F(DupDeletion, AnEmptiedPartGivesWayToTheNextPartThatHoldsGroups)
{
    // Seven pairs; with a limit of 4 nodes a part takes two pairs: parts {p1,p2} {p3,p4}
    // {p5,p6} {p7}.
    QStringList names;
    for (int g = 1; g <= 7; ++g) {
        for (const char *m : {"x", "y"}) {
            const QString n = QStringLiteral("p%1%2").arg(g).arg(QLatin1String(m));
            tree.add(n + QLatin1Char('=') + QString(g, QLatin1Char('a' + g)));
            names.append(n);
        }
    }
    fill(names, 4);
    ASSERT_EQ(w->results().DupPartCount, 3);
    ScriptedDialogs dialogs;

    const struct
    {
        int part;            // the part shown and emptied
        int shownAfter;      // the part on show afterwards, -1: the window closed
        const char *files[4];
    } steps[] = {
        {0, 1, {"p1x", "p1y", "p2x", "p2y"}},
        {3, 1, {"p7x", "p7y"}}, // nothing after the last part: the first one before it
        {1, 2, {"p3x", "p3y", "p4x", "p4y"}},
        {2, -1, {"p5x", "p5y", "p6x", "p6y"}},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.part);
        ASSERT_FALSE(w->isUnloaded());
        w->ListSel_Click(s.part);
        for (const char *f : s.files)
            if (f)
                mark(s.part, QLatin1String(f));
        dialogs.answer(Answer::Yes); // the last copies
        dialogs.answer(Answer::Yes);
        w->DelSelBut->click();
        EXPECT_EQ(part(s.part).nodeCount(), 0);
        if (s.shownAfter < 0) {
            EXPECT_TRUE(w->isUnloaded());
            continue;
        }
        EXPECT_FALSE(w->isUnloaded());
        EXPECT_EQ(w->results().DupPartShown, s.shownAfter);
        EXPECT_TRUE(w->ListSel(s.shownAfter)->isChecked());
        EXPECT_TRUE(w->DupList(s.shownAfter)->isVisibleTo(w));
        EXPECT_FALSE(w->DupList(s.part)->isVisibleTo(w));
        // An emptied part can no longer be chosen.
        EXPECT_FALSE(w->ListSel(s.part)->isEnabled());
        EXPECT_TRUE(w->SmartDelBut->isEnabled() && w->SaveAsBut->isEnabled());
    }
    EXPECT_EQ(home.trashed().size(), 14);
}

// A marked file that has vanished since the search cannot be deleted: its node goes, it no
// longer counts as marked, and the user is told how many were already gone.
TEST_F(DupDeletion, MarkedFilesThatAreGoneLoseTheirNodesAndAreCounted)
{
    fill();
    ScriptedDialogs dialogs;
    mark(0, QStringLiteral("a1"));
    QFile::remove(tree.path("a1"));
    w->DelSelBut->click();
    ASSERT_EQ(dialogs.messages().size(), 1) << "nothing to move: only the count of those gone";
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("1 file was already gone and has been removed from the list."));
    EXPECT_EQ(dialogs.messages()[0].buttons, Buttons::Ok);
    EXPECT_EQ(texts(0), (QStringList{"2 bytes", "a2:leaf", "3 bytes - 3 duplicates", "b1:leaf", "b2:leaf", "b3:leaf"}));
    EXPECT_EQ(w->TotalToBurn, 0);
    EXPECT_FALSE(w->DelSelBut->isEnabled());

    // Mixed with files that are there: those go to the trash, the gone ones are counted after.
    mark(0, QStringLiteral("b1"));
    mark(0, QStringLiteral("b2"));
    mark(0, QStringLiteral("b3"));
    QFile::remove(tree.path("b1"));
    QFile::remove(tree.path("b3"));
    QDir().mkdir(tree.path("b3")); // a folder of that name is not the file that was marked
    dialogs.answer(Answer::Yes); // b2 is the last copy left of its group
    dialogs.answer(Answer::Yes);
    w->DelSelBut->click();
    ASSERT_EQ(dialogs.messages().size(), 4);
    EXPECT_EQ(dialogs.messages()[1].buttons, Buttons::YesNoDefaultNo);
    EXPECT_EQ(dialogs.messages()[2].text, QStringLiteral("Are you sure you want to move 'b2' to the trash?"));
    EXPECT_EQ(dialogs.messages()[3].text,
              QStringLiteral("2 files were already gone and have been removed from the list."));
    EXPECT_EQ(home.trashed(), QStringList{"b2"});
    EXPECT_TRUE(QFileInfo(tree.path("b3")).isDir());
    EXPECT_EQ(texts(0), (QStringList{"2 bytes", "a2:leaf"}));
    EXPECT_EQ(w->TotalToBurn, 0);

}
