// SPDX-License-Identifier: GPL-3.0-or-later
#include "DupTestSupport.h"

#include "dups/DupFrm.h"
#include "dups/FindDuplicates.h"
#include "dups/TreeControl.h"
#include "support/FixtureTree.h"
#include "support/ScriptedDialogs.h"

#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tf;
using namespace tf::test;

namespace {

const QString Fire = QStringLiteral("fire");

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
        QStringList p;
        for (const char *n : {"a1", "a2", "b1", "b2", "b3"})
            p.append(tree.path(QLatin1String(n)));
        LoadTable(p, false);
        w->results().partLimit = partLimit;
        SearchState = StateRunning;
        FindDuplicates(main, w->results(), *w);
        SearchState = StateIdle;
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
    FakeMain main;
    QPointer<DupFrm> w;
};

} // namespace

TEST_F(DupDeletion, DeletedFilesGoToTheTrashAndTheirNodesGo)
{
    fill();
    ScriptedDialogs dialogs;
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
    EXPECT_EQ(FileCount, before - 3);
    EXPECT_EQ(SearchState, StateIdle);
    EXPECT_FALSE(w->isUnloaded());
    // Exactly the marked files are in the trash, each with its record.
    EXPECT_EQ(home.trashed(), (QStringList{"a1", "a2", "b2"}));
    EXPECT_EQ(home.trashedFrom(QStringLiteral("a1")), tree.path("a1"));
    EXPECT_EQ(home.trashedFrom(QStringLiteral("b2")), tree.path("b2"));
    EXPECT_TRUE(exists("b1") && exists("b3") && exists("keep"));
    EXPECT_FALSE(exists("a1") || exists("a2") || exists("b2"));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].buttons, Buttons::YesNo) << "only the shell's confirmation";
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

TEST_F(DupDeletion, MarksThatNameNoFileAreNeitherPassedNorRemoved)
{
    fill();
    ScriptedDialogs dialogs;
    mark(0, QStringLiteral("a1"));
    QFile::remove(tree.path("a1")); // gone since the search
    w->DelSelBut->click();
    EXPECT_TRUE(dialogs.messages().isEmpty()) << "nothing to delete: nothing asked";
    EXPECT_EQ(texts(0).at(1), QStringLiteral("a1:fire"));
    EXPECT_EQ(w->TotalToBurn, 1);
    EXPECT_TRUE(w->DelSelBut->isEnabled());
    EXPECT_EQ(SearchState, StateIdle);

    // With marks in the part on show only in another part: nothing happens either.
    dialogs.answer(Answer::Yes);
    mark(0, QStringLiteral("b1"));
    w->DelSelBut->click();
    EXPECT_EQ(home.trashed(), QStringList{"b1"});
    EXPECT_EQ(texts(0).at(1), QStringLiteral("a1:fire"));
}

TEST_F(DupDeletion, MarkingIsRefusedWhileTheDeletionRuns)
{
    fill();
    ScriptedDialogs dialogs;
    mark(0, QStringLiteral("a1"));
    qint16 during = -1;
    w->shellDelete = [&](const QList<QByteArray> &) {
        during = SearchState;
        return ShellResult{ShellOk, true};
    };
    w->DelSelBut->click();
    EXPECT_EQ(during, StateRunning);
    EXPECT_EQ(SearchState, StateIdle);
}
