// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Trash.h"

#include "support/FixtureTree.h"
#include "support/TrashHome.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Readable failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace tf;
using namespace tf::test;

namespace {


// Answers Cancel in the progress dialog once `cancelAt` files are done.
class CancellingDialogs : public ScriptedDialogs
{
public:
    int cancelAt = -1;
    bool progressStep(int done) override { return done != cancelAt; }
};

bool exists(const QString &path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

} // namespace

TEST(DeleteToTrash, MovesTheListedFilesIntoTheHomeTrashAndNothingElse)
{
    TrashHome home;
    FixtureTree tree(QStringLiteral("a.txt=1\nsub/.hidden\nkeep.txt=3"));
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);

    const ShellResult r = DeleteToTrash({tree.path(QStringLiteral("a.txt")),
                                         tree.path(QStringLiteral("sub/.hidden"))});

    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(r.aborted);
    EXPECT_EQ(home.trashed(), QStringList({QStringLiteral(".hidden"), QStringLiteral("a.txt")}));
    EXPECT_EQ(home.infos(), QStringList({QStringLiteral(".hidden.trashinfo"),
                                         QStringLiteral("a.txt.trashinfo")}));
    QFile info(home.dataHome() + QStringLiteral("/Trash/info/a.txt.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_TRUE(info.readAll().contains("Path=" + QFile::encodeName(tree.path(QStringLiteral("a.txt")))));
    EXPECT_FALSE(exists(tree.path(QStringLiteral("a.txt"))));
    EXPECT_FALSE(exists(tree.path(QStringLiteral("sub/.hidden"))));
    EXPECT_TRUE(exists(tree.path(QStringLiteral("keep.txt"))));
    EXPECT_TRUE(exists(tree.path(QStringLiteral("sub"))));

    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("Are you sure you want to move these 2 files to the trash?"));
    EXPECT_EQ(dialogs.messages()[0].buttons, Buttons::YesNo);
    EXPECT_EQ(dialogs.progressBegun(), 1);
}

TEST(DeleteToTrash, AsksByNameForOneFile)
{
    TrashHome home;
    FixtureTree tree(QStringLiteral("only one.txt"));
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);

    const ShellResult r = DeleteToTrash({tree.path(QStringLiteral("only one.txt"))});

    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("Are you sure you want to move 'only one.txt' to the trash?"));
    EXPECT_EQ(home.trashed(), QStringList(QStringLiteral("only one.txt")));
}

TEST(DeleteToTrash, NoMovesNothingAndReportsTheAbort)
{
    TrashHome home;
    FixtureTree tree(QStringLiteral("a\nb"));
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::No);

    const ShellResult r = DeleteToTrash({tree.path(QStringLiteral("a")), tree.path(QStringLiteral("b"))});

    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.aborted);
    EXPECT_TRUE(exists(tree.path(QStringLiteral("a"))));
    EXPECT_TRUE(exists(tree.path(QStringLiteral("b"))));
    EXPECT_TRUE(home.trashed().isEmpty());
}

TEST(DeleteToTrash, AnEmptyListAsksNothing)
{
    TrashHome home;
    ScriptedDialogs dialogs;
    const ShellResult r = DeleteToTrash(QStringList());
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(r.aborted);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

// A path that cannot be moved stops the operation: the files before it are in the trash, the
// ones after it stay, and an error names the file.
TEST(DeleteToTrash, AFileThatCannotBeMovedStopsWithAnError)
{
    const struct { const char *bad, *reason; } cases[] = {
        {"missing.txt", "No such file or directory"},
        {"folder", "It is not a file."},
    };
    for (const auto &c : cases) {
        TrashHome home;
        FixtureTree tree(QStringLiteral("first\nfolder/inner\nlast"));
        ScriptedDialogs dialogs;
        dialogs.answer(Answer::Yes);
        const QString bad = tree.path(QString::fromLatin1(c.bad));

        const ShellResult r = DeleteToTrash({tree.path(QStringLiteral("first")), bad,
                                             tree.path(QStringLiteral("last"))});

        EXPECT_NE(r.code, 0) << c.bad;
        EXPECT_FALSE(r.aborted) << c.bad;
        EXPECT_EQ(home.trashed(), QStringList(QStringLiteral("first"))) << c.bad;
        EXPECT_TRUE(exists(tree.path(QStringLiteral("last")))) << c.bad;
        EXPECT_TRUE(exists(tree.path(QStringLiteral("folder/inner")))) << c.bad;
        ASSERT_EQ(dialogs.messages().size(), 2) << c.bad;
        const auto &error = dialogs.messages()[1];
        EXPECT_EQ(error.text, QStringLiteral("Cannot move '%1' to the trash: %2")
                                  .arg(bad, QString::fromLatin1(c.reason))) << c.bad;
        EXPECT_EQ(error.icon, Icon::Critical);
    }
}

TEST(DeleteToTrash, MovesALinkItselfAndNeverItsTarget)
{
    TrashHome home;
    FixtureTree tree(QStringLiteral("target.txt=keep me\nlink -> target.txt\ndangling -> nowhere"));
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);

    const ShellResult r = DeleteToTrash({tree.path(QStringLiteral("link"))});

    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(exists(tree.path(QStringLiteral("link"))));
    EXPECT_TRUE(QFileInfo(tree.path(QStringLiteral("target.txt"))).isFile());
    EXPECT_EQ(home.trashed(), QStringList(QStringLiteral("link")));
    EXPECT_TRUE(QFileInfo(home.dataHome() + QStringLiteral("/Trash/files/link")).isSymLink());
}

TEST(DeleteToTrash, CancelInTheProgressDialogStopsAfterTheFileInHand)
{
    TrashHome home;
    FixtureTree tree(QStringLiteral("1\n2\n3"));
    CancellingDialogs dialogs;
    dialogs.answer(Answer::Yes);
    dialogs.cancelAt = 1;

    const ShellResult r = DeleteToTrash({tree.path(QStringLiteral("1")), tree.path(QStringLiteral("2")),
                                         tree.path(QStringLiteral("3"))});

    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(home.trashed(), QStringList(QStringLiteral("1")));
    EXPECT_TRUE(exists(tree.path(QStringLiteral("2"))));
    EXPECT_TRUE(exists(tree.path(QStringLiteral("3"))));
}
