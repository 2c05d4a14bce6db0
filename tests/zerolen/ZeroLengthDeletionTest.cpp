// SPDX-License-Identifier: GPL-3.0-or-later
#include "ZeroTestSupport.h"

#include "support/FixtureTree.h"
#include "support/ScriptedDialogs.h"
#include "platform/ActionLock.h"
#include "platform/Trash.h"

#include <QFileInfo>

#include <unistd.h>

using namespace tf;
using namespace tf::test;

namespace {

// Presses the delete buttons of the zero-length file window over real files and checks what is
// left in the rows, on disk and in the trash. Answers to dialogs are queued before the click,
// because the click runs the whole operation, questions included. The rows follow what happened to
// the files, while FileCount must keep its value in every outcome. The window stays open as long
// as rows remain, except after an error, which closes it.
class ZeroLengthDeletion : public ZeroWindowTest
{
protected:
    static bool exists(const FixtureTree &tree, const QString &name)
    {
        return QFileInfo::exists(tree.path(name));
    }
    // The leading dot makes the last file hidden on Unix, so each test using this list also covers
    // a hidden file.
    const QStringList five{QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e3"),
                           QStringLiteral("e4"), QStringLiteral(".e5")};
    TrashHome home;
    FakeMainWindow main;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(ZeroLengthDeletion, DeletingTwoOfFiveRowsLeavesThreeOpen)
{
    FixtureTree tree(QStringLiteral("e1\ne2\ne3\ne4\n.e5"));
    ZeroLenFrm *w = listed(main, tree, five);
    ASSERT_NE(w, nullptr);
    select({1, 4});
    dialogs.answer(Answer::Yes);

    Button(*w, "deleteSelectedButton")->click();

    ASSERT_EQ(window(), w);
    EXPECT_EQ(column(0), QStringList({QStringLiteral("e1"), QStringLiteral("e3"), QStringLiteral("e4")}));
    EXPECT_EQ(table.count(), 5) << "the file table stays as the analyses read it";
    EXPECT_EQ(home.trashed(), QStringList({QStringLiteral(".e5"), QStringLiteral("e2")}));
    EXPECT_TRUE(exists(tree, QStringLiteral("e1")));
    EXPECT_TRUE(exists(tree, QStringLiteral("e3")));
    EXPECT_TRUE(exists(tree, QStringLiteral("e4")));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("Are you sure you want to move these 2 files to the trash?"));
}

TEST_F(ZeroLengthDeletion, DeleteAllEmptiesTheListAndClosesTheWindow)
{
    FixtureTree tree(QStringLiteral("a\nsub/b\nc"));
    ZeroLenFrm *w = listed(main, tree, {QStringLiteral("a"), QStringLiteral("sub/b"), QStringLiteral("c")});
    ASSERT_NE(w, nullptr);
    dialogs.answer(Answer::Yes);

    Button(*w, "deleteAllButton")->click();

    EXPECT_EQ(window(), nullptr);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(table.count(), 3);
    EXPECT_EQ(home.trashed(), QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(QFileInfo(tree.path(QStringLiteral("sub"))).isDir());
}

// The user's No stops the operation: every selected row whose file is still there stays,
// selected, hidden files included.
TEST_F(ZeroLengthDeletion, DecliningTheConfirmationKeepsTheRowsOfFilesStillThere)
{
    FixtureTree tree(QStringLiteral("e1\ne2\ne3\ne4\n.e5"));
    ZeroLenFrm *w = listed(main, tree, five);
    ASSERT_NE(w, nullptr);
    select({0, 2, 4});
    // e3 went away by other means before the deletion: its row goes.
    QFile::remove(tree.path(QStringLiteral("e3")));
    dialogs.answer(Answer::No);

    Button(*w, "deleteSelectedButton")->click();

    ASSERT_EQ(window(), w);
    EXPECT_EQ(column(0), QStringList({QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e4"),
                                      QStringLiteral(".e5")}));
    EXPECT_TRUE(w->isRowSelected(0));
    EXPECT_TRUE(w->isRowSelected(3));
    EXPECT_FALSE(w->isRowSelected(1));
    EXPECT_EQ(table.count(), 5);
    EXPECT_TRUE(home.trashed().isEmpty());
    EXPECT_EQ(dialogs.messages().size(), 1);
}

// A trash that fails is reported, and the window stays with the rows of the files that did not
// go (the file that went leaves it).
TEST_F(ZeroLengthDeletion, AnErrorIsReportedAndTheWindowKeepsTheRowsOfWhatDidNotGo)
{
    FixtureTree tree(QStringLiteral("e1\ne2\ne3"));
    ZeroLenFrm *w = listed(main, tree, {QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e3")});
    ASSERT_NE(w, nullptr);
    // The trash cannot take e2.
    w->trashMove = [&tree](int folder, const QByteArray &name, const QByteArray &path,
                           const std::function<QString()> &lastCheck) {
        if (path == QFile::encodeName(tree.path(QStringLiteral("e2"))))
            return QStringLiteral("Operation not permitted");
        return MoveToTrashAt(folder, name, path, lastCheck);
    };
    dialogs.answer(Answer::Yes);

    Button(*w, "deleteAllButton")->click();

    ASSERT_EQ(window(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->rowPaths(), QList<QByteArray>({QFile::encodeName(tree.path(QStringLiteral("e2"))),
                                                QFile::encodeName(tree.path(QStringLiteral("e3")))}));
    EXPECT_EQ(table.count(), 3);
    EXPECT_EQ(home.trashed(), QStringList(QStringLiteral("e1")));
    EXPECT_TRUE(exists(tree, QStringLiteral("e2")));
    EXPECT_TRUE(exists(tree, QStringLiteral("e3")));
    ASSERT_EQ(dialogs.messages().size(), 3);
    EXPECT_TRUE(dialogs.messages()[1].text.contains(tree.path(QStringLiteral("e2"))));
    const auto &last = dialogs.messages()[2];
    EXPECT_EQ(last.text, QStringLiteral("Unable to delete file(s) because of errors. The files that were not moved "
                                        "stay in the list."));
    EXPECT_EQ(last.title, QStringLiteral("Twinfold"));
    EXPECT_EQ(last.buttons, Buttons::Ok);
    EXPECT_EQ(last.icon, Icon::Warning);
}

// Cancel in the progress dialog: the files moved so far lose their rows, the others keep them.
TEST_F(ZeroLengthDeletion, AnOperationStoppedHalfWayRemovesOnlyTheRowsOfMovedFiles)
{
    class CancelAtTwo : public ScriptedDialogs
    {
    public:
        bool progressStep(int done) override { return done != 2; }
    } cancelling;
    cancelling.answer(Answer::Yes);
    FixtureTree tree(QStringLiteral("e1\ne2\ne3\ne4\n.e5"));
    ZeroLenFrm *w = listed(main, tree, five);
    ASSERT_NE(w, nullptr);

    Button(*w, "deleteAllButton")->click();

    ASSERT_EQ(window(), w);
    EXPECT_EQ(column(0), QStringList({QStringLiteral("e3"), QStringLiteral("e4"), QStringLiteral(".e5")}));
    EXPECT_EQ(table.count(), 5);
    EXPECT_EQ(home.trashed(), QStringList({QStringLiteral("e1"), QStringLiteral("e2")}));
}

// Each file is reached through the folder the search saw and must still be the file listed:
// a file changed since, or a folder on its path swapped for a link to another folder holding a
// name of the same file, leaves the file (and the other folder's) where it is, its row stays,
// and the user is told which and why.
TEST_F(ZeroLengthDeletion, AFileChangedOrBehindASwappedFolderStaysAndIsNamed)
{
    const struct
    {
        const char *what;
        void (*change)(FixtureTree &tree);
        const char *reason;
    } cases[] = {
        {"changed", [](FixtureTree &tree) { tree.setTime(QStringLiteral("d/e1"), 1000000000); },
         "it changed since it was compared"},
        {"folder swapped for a link",
         [](FixtureTree &tree) {
             QDir().rename(tree.path(QStringLiteral("d")), tree.path(QStringLiteral("d-old")));
             QFile::link(tree.path(QStringLiteral("other")), tree.path(QStringLiteral("d")));
         },
         "its folder was replaced since it was compared"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FixtureTree tree(QStringLiteral("d/e1\ne2\nother/"));
        ASSERT_EQ(::link(QFile::encodeName(tree.path(QStringLiteral("d/e1"))).constData(),
                         QFile::encodeName(tree.path(QStringLiteral("other/e1"))).constData()), 0);
        ZeroLenFrm *w = listed(main, tree, {QStringLiteral("d/e1"), QStringLiteral("e2")});
        ASSERT_NE(w, nullptr);
        c.change(tree);
        dialogs.answer(Answer::Yes);

        Button(*w, "deleteAllButton")->click();

        EXPECT_EQ(home.trashed(), QStringList(QStringLiteral("e2")));
        EXPECT_TRUE(exists(tree, QStringLiteral("other/e1")));
        ASSERT_EQ(window(), w);
        EXPECT_EQ(column(0), QStringList(QStringLiteral("e1")));
        EXPECT_EQ(dialogs.messages().last().text, QStringLiteral("1 file was not moved to the trash:\n")
                                                      + tree.path(QStringLiteral("d/e1")) + QStringLiteral(": ")
                                                      + QLatin1String(c.reason));
        zerolen::CloseWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FixtureTree::removeTree(QFile::encodeName(home.trash()));
    }
}

// While another process acts on files (it holds the per-user lock of actions), the deletion
// says so and waits with Retry and Cancel: Cancel moves nothing and keeps the rows, Retry once
// the lock is free moves the files.
TEST_F(ZeroLengthDeletion, DeletionWaitsForTheLockOfActions)
{
    FixtureTree tree(QStringLiteral("e1\ne2"));
    ZeroLenFrm *w = listed(main, tree, {QStringLiteral("e1"), QStringLiteral("e2")});
    ASSERT_NE(w, nullptr);
    ActionLock other;
    ASSERT_EQ(other.take(false), ActionLock::Outcome::Taken);
    dialogs.answer(Answer::Yes);
    dialogs.answer(Answer::Cancel);

    Button(*w, "deleteAllButton")->click();

    ASSERT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(dialogs.messages()[1].buttons, Buttons::RetryCancel);
    EXPECT_EQ(home.trashed(), QStringList());
    ASSERT_EQ(window(), w);
    EXPECT_EQ(w->rowCount(), 2);

    dialogs.answer(Answer::Yes);
    dialogs.answer(Answer::Retry);
    dialogs.onMessage = [&](const ScriptedDialogs::Message &m) {
        if (m.buttons == Buttons::RetryCancel)
            other.release();
    };
    Button(*w, "deleteAllButton")->click();
    EXPECT_EQ(dialogs.messages().size(), 4);
    EXPECT_EQ(home.trashed(), QStringList({QStringLiteral("e1"), QStringLiteral("e2")}));
    EXPECT_EQ(window(), nullptr);
}
