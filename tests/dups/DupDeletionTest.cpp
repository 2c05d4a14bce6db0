// SPDX-License-Identifier: GPL-3.0-or-later
#include "DupTestSupport.h"

#include "windows/dups/DupFrm.h"
#include "dups/FindDuplicates.h"
#include "platform/ActionLock.h"
#include "platform/Trash.h"
#include "windows/tree/TreeControl.h"
#include "support/Controls.h"
#include "support/BinTrash.h"
#include "support/FixtureTree.h"
#include "support/Mounts.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace tf;
using namespace tf::test;

namespace {

class DupDeletion : public ::testing::Test
{
protected:
    FileTable table; // the run's table, as the run sequence passes it to the pass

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
        LoadTable(table, p, false);
        w->results().partLimit = partLimit;
        BeginRun();
        FindDuplicates(main, table, w->results(), *w);
        EndRun();
    }

    TreeModel &part(int i) { return w->results().part(i); }

    void mark(int partIndex, const QString &name)
    {
        TreeModel &t = part(partIndex);
        for (int i = 1; i <= t.nodeCount(); ++i)
            if (t.text(i) == tree.path(name))
                MarkNode(w->results(), partIndex, i);
        w->updateDeleteButton();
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
    dialogs.answer(Answer::Yes);
    mark(0, QStringLiteral("a1"));
    mark(0, QStringLiteral("b2"));
    mark(0, QStringLiteral("b3"));
    ASSERT_TRUE(Button(*w, "deleteMarkedButton")->isEnabled());
    const qsizetype before = table.count();
    Button(*w, "deleteMarkedButton")->click();
    // The pair keeps its size alone; the triple keeps the one file left.
    EXPECT_EQ(texts(0), (QStringList{"2 bytes", "a2:leaf", "3 bytes", "b1:leaf"}));
    EXPECT_EQ(w->marks().size(), 0);
    EXPECT_FALSE(Button(*w, "deleteMarkedButton")->isEnabled());
    EXPECT_TRUE(Button(*w, "smartDeleteButton")->isEnabled() && Button(*w, "saveListButton")->isEnabled()
                && Button(*w, "closeButton")->isEnabled());
    EXPECT_EQ(table.count(), before) << "the file table stays as the analyses read it";
    EXPECT_EQ(SearchState, StateIdle);
    EXPECT_FALSE(w->isUnloaded());
    // Exactly the marked files are in the trash, each with its record.
    EXPECT_EQ(home.trashed(), (QStringList{"a1", "b2", "b3"}));
    EXPECT_EQ(home.trashedFrom(QStringLiteral("a1")), tree.path("a1"));
    EXPECT_EQ(home.trashedFrom(QStringLiteral("b2")), tree.path("b2"));
    EXPECT_TRUE(exists("a2") && exists("b1") && exists("keep"));
    EXPECT_FALSE(exists("a1") || exists("b2") || exists("b3"));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("Are you sure you want to move these 3 files to the trash?"));
    EXPECT_EQ(dialogs.messages()[0].buttons, Buttons::YesNo);
}

// The last copy of a content never goes: a group whose every file is marked keeps them all,
// and the files are named with the reason; the other marked files go.
TEST_F(DupDeletion, AGroupWhoseEveryFileIsMarkedKeepsThemAndTheyAreNamed)
{
    fill();
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);
    mark(0, QStringLiteral("a1"));
    mark(0, QStringLiteral("a2"));
    mark(0, QStringLiteral("b2"));
    Button(*w, "deleteMarkedButton")->click();
    EXPECT_EQ(texts(0), (QStringList{"2 bytes - 2 duplicates", "a1:fire", "a2:fire", "3 bytes - 2 duplicates",
                                     "b1:leaf", "b3:leaf"}));
    EXPECT_EQ(home.trashed(), QStringList{"b2"});
    EXPECT_TRUE(exists("a1") && exists("a2"));
    EXPECT_EQ(w->marks().size(), 2);
    EXPECT_TRUE(Button(*w, "deleteMarkedButton")->isEnabled());
    ASSERT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Are you sure you want to move 'b2' to the trash?"));
    const QString why = QStringLiteral(": every copy of it is marked, and the last copy is never moved");
    EXPECT_EQ(dialogs.messages()[1].text, QStringLiteral("2 files were not moved to the trash:\n")
                                              + tree.path("a1") + why + QLatin1Char('\n') + tree.path("a2") + why);
    EXPECT_EQ(dialogs.messages()[1].buttons, Buttons::Ok);
    EXPECT_EQ(dialogs.messages()[1].icon, Icon::Warning);
}

TEST_F(DupDeletion, AGroupLeftWithOneFileShowsItsSizeAlone)
{
    fill();
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);
    mark(0, QStringLiteral("a2"));
    Button(*w, "deleteMarkedButton")->click();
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
    Button(*w, "deleteMarkedButton")->click();
    EXPECT_EQ(texts(0), before);
    EXPECT_EQ(w->marks().size(), 2);
    EXPECT_TRUE(Button(*w, "deleteMarkedButton")->isEnabled());
    EXPECT_TRUE(home.trashed().isEmpty());
    EXPECT_FALSE(w->isUnloaded());
    EXPECT_EQ(SearchState, StateIdle);
}

TEST_F(DupDeletion, AnOperationStoppedHalfWayRemovesOnlyTheFilesThatWent)
{
    fill();
    mark(0, QStringLiteral("a1"));
    mark(0, QStringLiteral("b1"));
    // Cancel in the progress dialog once the first file has gone.
    class CancelAtOne : public ScriptedDialogs
    {
    public:
        bool progressStep(int done) override { return done != 1; }
    } dialogs;
    dialogs.answer(Answer::Yes);
    Button(*w, "deleteMarkedButton")->click();
    EXPECT_EQ(texts(0), (QStringList{"2 bytes", "a2:leaf", "3 bytes - 3 duplicates", "b1:fire", "b2:leaf", "b3:leaf"}));
    EXPECT_EQ(home.trashed(), QStringList{"a1"});
    EXPECT_EQ(w->marks().size(), 1);
    EXPECT_TRUE(Button(*w, "deleteMarkedButton")->isEnabled());
}

// A trash that fails is reported, and the review is kept: the window stays, the file that went
// leaves it, the file that could not go (and every file after it) keeps its mark.
TEST_F(DupDeletion, AnErrorIsReportedAndTheWindowKeepsWhatDidNotGoWithItsMarks)
{
    fill();
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);
    mark(0, QStringLiteral("a1"));
    mark(0, QStringLiteral("b1"));
    mark(0, QStringLiteral("b2"));
    BinTrash bin;
    bin.failing.insert(QFile::encodeName(tree.path("b1")));
    w->trashMove = bin.operation();
    Button(*w, "deleteMarkedButton")->click();
    ASSERT_EQ(dialogs.messages().size(), 3);
    EXPECT_EQ(dialogs.messages()[1].text,
              QStringLiteral("Cannot move '%1' to the trash: Operation not permitted").arg(tree.path("b1")));
    EXPECT_EQ(dialogs.messages()[1].title, QStringLiteral("Error Deleting File"));
    EXPECT_EQ(dialogs.messages()[2].text, QStringLiteral("Unable to delete file(s) because of errors. The files "
                                                         "that were not moved stay in the list with their marks."));
    EXPECT_EQ(dialogs.messages()[2].title, QStringLiteral("Twinfold"));
    EXPECT_EQ(dialogs.messages()[2].buttons, Buttons::Ok);
    EXPECT_EQ(dialogs.messages()[2].icon, Icon::Warning);
    EXPECT_FALSE(w->isUnloaded());
    EXPECT_TRUE(w->isVisible());
    // a1 went; b1 could not, and b2 after it was not tried: both keep their marks.
    EXPECT_FALSE(exists("a1"));
    EXPECT_TRUE(exists("b1"));
    EXPECT_TRUE(exists("b2"));
    EXPECT_EQ(texts(0), (QStringList{"2 bytes", "a2:leaf", "3 bytes - 3 duplicates", "b1:fire", "b2:fire", "b3:leaf"}));
    EXPECT_EQ(w->marks().size(), 2);
    EXPECT_TRUE(Button(*w, "deleteMarkedButton")->isEnabled());
    EXPECT_TRUE(Button(*w, "closeButton")->isEnabled());
    EXPECT_EQ(SearchState, StateIdle);
}

// Marking every file of every group keeps them all: the part stays, nothing is moved.
TEST_F(DupDeletion, MarkingEveryFileOfThePartMovesNothing)
{
    fill();
    ScriptedDialogs dialogs;
    for (const char *n : {"a1", "a2", "b1", "b2", "b3"})
        mark(0, QLatin1String(n));
    const QStringList before = texts(0);
    Button(*w, "deleteMarkedButton")->click();
    EXPECT_EQ(texts(0), before);
    EXPECT_FALSE(w->isUnloaded());
    EXPECT_EQ(home.trashed(), QStringList());
    ASSERT_EQ(dialogs.messages().size(), 1) << "nothing to move: no question, the files are named";
    EXPECT_TRUE(dialogs.messages()[0].text.startsWith(QStringLiteral("5 files were not moved to the trash:")));
}

TEST_F(DupDeletion, OnlyThePartOnShowIsDeleted)
{
    fill(2); // the pair fills part 1 past its limit, the triple goes to part 2
    ASSERT_EQ(w->results().extraParts, 1);
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);
    mark(0, QStringLiteral("a1"));
    mark(1, QStringLiteral("b1"));
    w->showPart(0);
    Button(*w, "deleteMarkedButton")->click();
    EXPECT_EQ(home.trashed(), QStringList{"a1"});
    EXPECT_TRUE(exists("b1"));
    EXPECT_EQ(texts(1), (QStringList{"3 bytes - 3 duplicates", "b1:fire", "b2:leaf", "b3:leaf"}));
    EXPECT_EQ(w->marks().size(), 1);
    EXPECT_TRUE(Button(*w, "deleteMarkedButton")->isEnabled());
    w->showPart(1);
    dialogs.answer(Answer::Yes);
    Button(*w, "deleteMarkedButton")->click();
    EXPECT_EQ(home.trashed(), (QStringList{"a1", "b1"}));
    EXPECT_EQ(w->marks().size(), 0);
    EXPECT_FALSE(Button(*w, "deleteMarkedButton")->isEnabled());
}

TEST_F(DupDeletion, AMarkedFileThatCannotBeOpenedIsNeitherPassedNorRemoved)
{
    fill();
    ScriptedDialogs dialogs;
    mark(0, QStringLiteral("a1"));
    FileFaults::failOpen(tree.path("a1")); // there, but no longer readable
    Button(*w, "deleteMarkedButton")->click();
    EXPECT_TRUE(dialogs.messages().isEmpty()) << "nothing to delete: nothing asked";
    EXPECT_EQ(texts(0).at(1), QStringLiteral("a1:fire"));
    EXPECT_EQ(w->marks().size(), 1);
    EXPECT_TRUE(Button(*w, "deleteMarkedButton")->isEnabled());
    EXPECT_TRUE(exists("a1"));
    EXPECT_EQ(SearchState, StateIdle);

    // With marks in the part on show only in another part: nothing happens either.
    dialogs.answer(Answer::Yes);
    mark(0, QStringLiteral("b1"));
    Button(*w, "deleteMarkedButton")->click();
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
    dialogs.answer(Answer::Yes);
    qint16 during = -1;
    w->trashMove = [&](int folder, const QByteArray &name, const QByteArray &path,
                       const std::function<QString()> &lastCheck) {
        during = SearchState;
        // A double click on b1 (node 5) while the file moves: a beep, no mark.
        TreeControl *t = PartTree(*w, 0);
        t->nodes().select(5);
        emit t->nodeClicked(5);
        emit t->nodeDoubleClicked();
        return MoveToTrashAt(folder, name, path, lastCheck);
    };
    Button(*w, "deleteMarkedButton")->click();
    EXPECT_EQ(during, StateIdle);
    EXPECT_EQ(dialogs.beeps(), 1);
    EXPECT_EQ(texts(0).at(3), QStringLiteral("b1:leaf"));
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
    ASSERT_EQ(w->results().extraParts, 3);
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
        w->showPart(s.part);
        // The last copies never go to the trash: the part is emptied by files that were
        // removed by other means since the search.
        for (const char *f : s.files) {
            if (f) {
                mark(s.part, QLatin1String(f));
                QFile::remove(tree.path(QLatin1String(f)));
            }
        }
        Button(*w, "deleteMarkedButton")->click();
        EXPECT_EQ(part(s.part).nodeCount(), 0);
        if (s.shownAfter < 0) {
            EXPECT_TRUE(w->isUnloaded());
            continue;
        }
        EXPECT_FALSE(w->isUnloaded());
        EXPECT_EQ(w->results().shownPart, s.shownAfter);
        EXPECT_TRUE(PartButton(*w, s.shownAfter)->isChecked());
        EXPECT_TRUE(PartTree(*w, s.shownAfter)->isVisibleTo(w));
        EXPECT_FALSE(PartTree(*w, s.part)->isVisibleTo(w));
        // An emptied part can no longer be chosen.
        EXPECT_FALSE(PartButton(*w, s.part)->isEnabled());
        EXPECT_TRUE(Button(*w, "smartDeleteButton")->isEnabled() && Button(*w, "saveListButton")->isEnabled());
    }
    EXPECT_EQ(home.trashed().size(), 0);
    EXPECT_EQ(dialogs.messages().size(), 4) << "each deletion counts the files already gone";
}

// A marked file that has vanished since the search cannot be deleted: its node goes, it no
// longer counts as marked, and the user is told how many were already gone.
TEST_F(DupDeletion, MarkedFilesThatAreGoneLoseTheirNodesAndAreCounted)
{
    fill();
    ScriptedDialogs dialogs;
    mark(0, QStringLiteral("a1"));
    QFile::remove(tree.path("a1"));
    Button(*w, "deleteMarkedButton")->click();
    ASSERT_EQ(dialogs.messages().size(), 1) << "nothing to move: only the count of those gone";
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("1 file was already gone and has been removed from the list."));
    EXPECT_EQ(dialogs.messages()[0].buttons, Buttons::Ok);
    EXPECT_EQ(texts(0), (QStringList{"2 bytes", "a2:leaf", "3 bytes - 3 duplicates", "b1:leaf", "b2:leaf", "b3:leaf"}));
    EXPECT_EQ(w->marks().size(), 0);
    EXPECT_FALSE(Button(*w, "deleteMarkedButton")->isEnabled());

    // Mixed with files that are there: the gone ones are counted, and the last copy left of
    // its group stays, named.
    mark(0, QStringLiteral("b1"));
    mark(0, QStringLiteral("b2"));
    mark(0, QStringLiteral("b3"));
    QFile::remove(tree.path("b1"));
    QFile::remove(tree.path("b3"));
    QDir().mkdir(tree.path("b3")); // a folder of that name is not the file that was marked
    Button(*w, "deleteMarkedButton")->click();
    ASSERT_EQ(dialogs.messages().size(), 3);
    EXPECT_EQ(dialogs.messages()[1].text,
              QStringLiteral("2 files were already gone and have been removed from the list."));
    EXPECT_EQ(dialogs.messages()[2].text,
              QStringLiteral("1 file was not moved to the trash:\n") + tree.path("b2")
                  + QStringLiteral(": every copy of it is marked, and the last copy is never moved"));
    EXPECT_EQ(home.trashed(), QStringList());
    EXPECT_TRUE(exists("b2"));
    EXPECT_TRUE(QFileInfo(tree.path("b3")).isDir());
    EXPECT_EQ(texts(0), (QStringList{"2 bytes", "a2:leaf", "3 bytes", "b2:fire"}));
    EXPECT_EQ(w->marks().size(), 1);
}

namespace {

// Rewrites a file with other bytes of the same length and puts its modification time back
// (as `touch -r` does): only its status change time tells. Gives once that time has moved on
// from the one measured before (it moves with the system's clock).
void RewriteKeepingTime(const QString &path, const QByteArray &bytes)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat before;
    ASSERT_EQ(::stat(p.constData(), &before), 0);
    const int fd = ::open(p.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    struct stat now;
    do {
        ASSERT_EQ(::utimensat(AT_FDCWD, p.constData(), times, 0), 0);
        ASSERT_EQ(::stat(p.constData(), &now), 0);
    } while (now.st_ctim.tv_sec == before.st_ctim.tv_sec && now.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
    ASSERT_EQ(now.st_size, before.st_size);
    ASSERT_EQ(now.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

QString s_rewriteBeforeMove; // the file the trash's seam rewrites right before a move
void rewriteBeforeMove(const QByteArray &)
{
    RewriteKeepingTime(s_rewriteBeforeMove, "ZZ");
}

} // namespace

// Right before each move, the marked file and an unmarked copy of its group are looked at
// again (identity, size, modification and status change times): a file rewritten since the
// search with its time put back stays, as do the marked files of a group whose unmarked copies
// all changed, and the user is told which and why.
TEST_F(DupDeletion, AFileOrItsLastCopyChangedSinceTheSearchStaysAndIsNamed)
{
    const struct
    {
        const char *what;
        const char *rewritten; // the file rewritten after the search, or right before the move
        bool atTheMove;        // right before the move (after the file was reached)
        const char *reason;
    } cases[] = {
        {"the marked file", "a2", false, "it changed since it was compared"},
        {"its one unmarked copy", "a1", false, "no unmarked copy of it is still there as compared"},
        {"its one unmarked copy, right before the move", "a1", true,
         "no unmarked copy of it is still there as compared"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TrashHome caseHome;
        FixtureTree t(QStringLiteral("a1=aa\na2=aa"));
        delete w.data();
        w = new DupFrm(&main);
        LoadTable(table, {t.path("a1"), t.path("a2")}, false);
        BeginRun();
        FindDuplicates(main, table, w->results(), *w);
        EndRun();
        TreeModel &p = part(0);
        ASSERT_EQ(p.nodeCount(), 3);
        MarkNode(w->results(), 0, 3); // a2
        w->updateDeleteButton();
        ScriptedDialogs dialogs;
        dialogs.answer(Answer::Yes);
        if (c.atTheMove) {
            s_rewriteBeforeMove = t.path(QLatin1String(c.rewritten));
            TrashFaults::beforeMove(rewriteBeforeMove);
        } else {
            RewriteKeepingTime(t.path(QLatin1String(c.rewritten)), "ZZ");
        }

        Button(*w, "deleteMarkedButton")->click();
        TrashFaults::clear();

        EXPECT_EQ(caseHome.trashed(), QStringList());
        EXPECT_EQ(caseHome.infos(), QStringList());
        EXPECT_TRUE(QFileInfo::exists(t.path("a1")) && QFileInfo::exists(t.path("a2")));
        EXPECT_EQ(p.nodeCount(), 3);
        EXPECT_TRUE(IsMarked(w->results(), 0, 3));
        EXPECT_EQ(w->marks().size(), 1);
        ASSERT_EQ(dialogs.messages().size(), 2);
        EXPECT_EQ(dialogs.messages()[1].text, QStringLiteral("1 file was not moved to the trash:\n")
                                                  + t.path("a2") + QStringLiteral(": ") + QLatin1String(c.reason));
        EXPECT_EQ(dialogs.messages()[1].icon, Icon::Warning);
    }
}

// A file is reached for the trash through the folder the search saw: a folder on its path
// swapped for a link to another folder (holding a name of the same file, so that the file
// itself looks the same) is never acted in, and the file is named with the reason. Swapped
// after the folder was reached, the file the search compared is the one moved.
TEST_F(DupDeletion, AFolderSwappedForALinkIsNeverActedIn)
{
    FixtureTree t(QStringLiteral("d/x=aa\ne/y=aa\nother/"));
    ASSERT_EQ(::link(QFile::encodeName(t.path("d/x")).constData(),
                     QFile::encodeName(t.path("other/x")).constData()), 0);
    const auto swap = [&t] {
        ASSERT_TRUE(QDir().rename(t.path("d"), t.path("d-old")));
        ASSERT_TRUE(QFile::link(t.path("other"), t.path("d")));
    };
    for (bool atTheMove : {false, true}) {
        SCOPED_TRACE(atTheMove ? "swapped right before the move" : "swapped after the search");
        TrashHome caseHome;
        delete w.data();
        w = new DupFrm(&main);
        LoadTable(table, {t.path("d/x"), t.path("e/y")}, false);
        BeginRun();
        FindDuplicates(main, table, w->results(), *w);
        EndRun();
        TreeModel &p = part(0);
        ASSERT_EQ(p.nodeCount(), 3);
        MarkNode(w->results(), 0, 2); // d/x
        w->updateDeleteButton();
        ScriptedDialogs dialogs;
        dialogs.answer(Answer::Yes);
        static std::function<void()> hook;
        if (atTheMove) {
            hook = swap;
            TrashFaults::beforeMove([](const QByteArray &) { hook(); });
        } else {
            swap();
        }

        Button(*w, "deleteMarkedButton")->click();
        TrashFaults::clear();

        EXPECT_TRUE(QFileInfo::exists(t.path("other/x"))) << "the file of the folder linked in stays";
        if (atTheMove) {
            EXPECT_EQ(caseHome.trashed(), QStringList{"x"});
            EXPECT_EQ(caseHome.trashedFrom(QStringLiteral("x")), t.path("d/x"));
            EXPECT_FALSE(QFileInfo::exists(t.path("d-old/x")));
            EXPECT_EQ(dialogs.messages().size(), 1);
        } else {
            EXPECT_EQ(caseHome.trashed(), QStringList());
            EXPECT_TRUE(QFileInfo::exists(t.path("d-old/x")));
            EXPECT_TRUE(IsMarked(w->results(), 0, 2));
            ASSERT_EQ(dialogs.messages().size(), 2);
            EXPECT_EQ(dialogs.messages()[1].text,
                      QStringLiteral("1 file was not moved to the trash:\n") + t.path("d/x")
                          + QStringLiteral(": its folder was replaced since it was compared"));
        }
        // The tree as it was, for the other case.
        QFile::remove(t.path("d"));
        FixtureTree::removeTree(QFile::encodeName(t.path("d")));
        ASSERT_TRUE(QDir().rename(t.path("d-old"), t.path("d")));
        if (!QFileInfo::exists(t.path("d/x")))
            ASSERT_EQ(::link(QFile::encodeName(t.path("other/x")).constData(),
                             QFile::encodeName(t.path("d/x")).constData()), 0);
    }
}

// While another process acts on files (it holds the per-user lock of actions), Delete Selected
// says so and waits with Retry and Cancel: Retry once the lock is free moves the files, Cancel
// moves nothing and keeps the marks.
TEST_F(DupDeletion, DeleteSelectedWaitsForTheLockOfActions)
{
    for (Answer answer : {Answer::Retry, Answer::Cancel}) {
        SCOPED_TRACE(answer == Answer::Retry ? "retry" : "cancel");
        TrashHome caseHome;
        FixtureTree t(QStringLiteral("a1=aa\na2=aa"));
        delete w.data();
        w = new DupFrm(&main);
        LoadTable(table, {t.path("a1"), t.path("a2")}, false);
        BeginRun();
        FindDuplicates(main, table, w->results(), *w);
        EndRun();
        MarkNode(w->results(), 0, 3);
        w->updateDeleteButton();
        ActionLock other; // another process's: a lock of its own file description
        ASSERT_EQ(other.take(false), ActionLock::Outcome::Taken);
        ScriptedDialogs dialogs;
        dialogs.answer(Answer::Yes);
        dialogs.answer(Answer::Retry); // the first time: the other still holds it
        dialogs.answer(answer);
        int asked = 0;
        dialogs.onMessage = [&](const ScriptedDialogs::Message &m) {
            if (m.buttons == Buttons::RetryCancel && ++asked == 2)
                other.release(); // the other run ends while the message is shown
        };

        Button(*w, "deleteMarkedButton")->click();

        ASSERT_EQ(dialogs.messages().size(), 3);
        EXPECT_EQ(dialogs.messages()[1].buttons, Buttons::RetryCancel);
        EXPECT_TRUE(dialogs.messages()[1].text.startsWith(QStringLiteral("Another program is acting on files now")));
        if (answer == Answer::Retry) {
            EXPECT_EQ(caseHome.trashed(), QStringList{"a2"});
            EXPECT_EQ(w->marks().size(), 0);
        } else {
            EXPECT_EQ(caseHome.trashed(), QStringList());
            EXPECT_TRUE(IsMarked(w->results(), 0, 3));
            EXPECT_EQ(w->marks().size(), 1);
        }
        // The lock is free again once the deletion is over.
        ActionLock after;
        EXPECT_EQ(after.take(false), ActionLock::Outcome::Taken);
    }
}

// When the home trash cannot take a marked file (here: it says the file lies on another file
// system) and the trash of the file's own file system cannot be used either, the error names
// the user's own trash folder too, not only the one that failed last; the window stays with
// the file and its mark.
TEST_F(DupDeletion, ATrashThatCannotTakeTheFileIsNamedWithTheUsersOwnTrash)
{
    fill();
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);
    mark(0, QStringLiteral("a1"));
    const QByteArray root = QFile::encodeName(tree.root());
    const QString topTrash = tree.root() + QStringLiteral("/.Trash-") + QString::number(::getuid());
    TrashFaults::setTopFolder(root);
    TrashFaults::failMove(QFile::encodeName(home.trash()), EXDEV);
    TrashFaults::failInfoCreate(QFile::encodeName(topTrash), EACCES);
    Button(*w, "deleteMarkedButton")->click();
    TrashFaults::clear();
    ASSERT_EQ(dialogs.messages().size(), 3);
    EXPECT_EQ(dialogs.messages()[1].text,
              QStringLiteral("Cannot move '%1' to the trash: The trash record cannot be created in '%2/info': "
                             "Permission denied. Your trash folder '%3' is on another file system, and a file is "
                             "moved to the trash, never copied.")
                  .arg(tree.path("a1"), topTrash, home.trash()));
    EXPECT_EQ(dialogs.messages()[2].icon, Icon::Warning);
    EXPECT_FALSE(w->isUnloaded());
    EXPECT_TRUE(exists("a1"));
    EXPECT_EQ(texts(0), (QStringList{"2 bytes - 2 duplicates", "a1:fire", "a2:leaf", "3 bytes - 3 duplicates", "b1:leaf",
                                     "b2:leaf", "b3:leaf"}));
}

// The same with the home trash on a read-only mount (where this process may mount): the file
// goes to its own file system's trash, which fails, and the error says the user's trash is
// read-only.
TEST_F(DupDeletion, AHomeTrashOnAReadOnlyMountIsNamedInTheError)
{
    ASSERT_TRUE(QDir().mkpath(home.trash() + QStringLiteral("/files")));
    ASSERT_TRUE(QDir().mkpath(home.trash() + QStringLiteral("/info")));
    Mounts mounts;
    if (!mounts.readOnly(home.trash()))
        GTEST_SKIP() << "this process may not mount; ATrashThatCannotTakeTheFileIsNamedWithTheUsersOwnTrash shows the case through the seam";
    fill();
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);
    mark(0, QStringLiteral("a1"));
    const QString topTrash = tree.root() + QStringLiteral("/.Trash-") + QString::number(::getuid());
    TrashFaults::setTopFolder(QFile::encodeName(tree.root()));
    TrashFaults::failInfoCreate(QFile::encodeName(topTrash), EACCES);
    Button(*w, "deleteMarkedButton")->click();
    TrashFaults::clear();
    ASSERT_EQ(dialogs.messages().size(), 3);
    EXPECT_EQ(dialogs.messages()[1].text,
              QStringLiteral("Cannot move '%1' to the trash: The trash record cannot be created in '%2/info': "
                             "Permission denied. Your trash folder '%3' is on a read-only mount.")
                  .arg(tree.path("a1"), topTrash, home.trash()));
    EXPECT_FALSE(w->isUnloaded());
    EXPECT_TRUE(exists("a1"));
    EXPECT_EQ(w->marks().size(), 1);
}
