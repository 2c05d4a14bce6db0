// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's rename: moves one file, never replaces one, takes bare names in the file's folder.
#include "platform/Rename.h"
#include "support/FixtureTree.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tf;
using tf::test::FixtureTree;

namespace {

// An unreadable file yields a marker, not an empty array, so a failed comparison tells a file that
// is gone from one that is empty.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every case runs with each way the rename can be made without replacing.
class RenameWays : public ::testing::TestWithParam<Rename::Way>
{
protected:
    // The way is set on Rename itself, not passed with each call, so it would outlast the case;
    // TearDown puts Native back for whatever runs next in this process.
    void SetUp() override { Rename::forceWay(GetParam()); }
    void TearDown() override { Rename::forceWay(Rename::Way::Native); }
    // Built anew for each case, since the cases move its files. An entry ending in a slash, "b/",
    // is an empty folder; the others give a path and its contents.
    FixtureTree tree{QStringLiteral("a/old.txt=old\na/taken.txt=taken\nb/\na/Case.txt=case")};
};

} // namespace

TEST_P(RenameWays, MovesTheFileToTheFullPathTyped)
{
    const Rename::Result r = Rename::file(tree.path(QStringLiteral("a/old.txt")), tree.path(QStringLiteral("b/new.txt")));
    EXPECT_TRUE(r.ok) << r.reason.toStdString();
    EXPECT_EQ(r.target, tree.path(QStringLiteral("b/new.txt")));
    // Checked apart from the new name: linking first and unlinking afterwards could leave the file
    // under both names.
    EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("a/old.txt"))));
    EXPECT_EQ(contents(tree.path(QStringLiteral("b/new.txt"))), "old");
}

TEST_P(RenameWays, NeverReplacesAnExistingFile)
{
    const Rename::Result r = Rename::file(tree.path(QStringLiteral("a/old.txt")), tree.path(QStringLiteral("a/taken.txt")));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.reason.isEmpty());
    // The two files differ in contents, so these reads show that neither was overwritten nor
    // swapped.
    EXPECT_EQ(contents(tree.path(QStringLiteral("a/old.txt"))), "old");
    EXPECT_EQ(contents(tree.path(QStringLiteral("a/taken.txt"))), "taken");
    // nor a folder
    EXPECT_FALSE(Rename::file(tree.path(QStringLiteral("a/old.txt")), tree.path(QStringLiteral("b"))).ok);
    EXPECT_EQ(contents(tree.path(QStringLiteral("a/old.txt"))), "old");
}

TEST_P(RenameWays, TakesANameWithoutAFolderInTheFilesOwnFolder)
{
    const Rename::Result r = Rename::file(tree.path(QStringLiteral("a/old.txt")), QStringLiteral("bare.txt"));
    EXPECT_TRUE(r.ok) << r.reason.toStdString();
    EXPECT_EQ(r.target, tree.path(QStringLiteral("a/bare.txt")));
    EXPECT_EQ(contents(tree.path(QStringLiteral("a/bare.txt"))), "old");
    // A bare name handed straight to the system's rename would be taken from the process's current
    // folder.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("bare.txt"))));
    // a relative path, too, starts from the file's folder
    const Rename::Result rel = Rename::file(tree.path(QStringLiteral("a/bare.txt")), QStringLiteral("../b/moved.txt"));
    EXPECT_TRUE(rel.ok) << rel.reason.toStdString();
    // From folder a, "../b/moved.txt" leads to b/moved.txt. The source is the bare.txt made by the
    // first rename, so the order matters.
    EXPECT_EQ(contents(tree.path(QStringLiteral("b/moved.txt"))), "old");
}

TEST_P(RenameWays, ANameDifferingOnlyInCaseIsAnotherName)
{
    const Rename::Result r = Rename::file(tree.path(QStringLiteral("a/Case.txt")), tree.path(QStringLiteral("a/CASE.TXT")));
    EXPECT_TRUE(r.ok) << r.reason.toStdString();
    // This holds only where the file system tells case apart; elsewhere the old spelling would
    // still find the renamed file.
    EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("a/Case.txt"))));
    EXPECT_EQ(contents(tree.path(QStringLiteral("a/CASE.TXT"))), "case");
}

TEST_P(RenameWays, RefusalsOfTheFileSystemFail)
{
    const QString old = tree.path(QStringLiteral("a/old.txt"));
    // The rows share one tree and several use the same source, so a row that wrongly moved it
    // would spoil those after it; the reads after the loop would show that.
    const struct
    {
        const char *what;
        QString source, typed;
    } cases[] = {
        {"missing source", tree.path(QStringLiteral("a/none.txt")), QStringLiteral("x.txt")},
        {"missing folder", old, tree.path(QStringLiteral("nowhere/x.txt"))},
        {"empty name", old, QString()},
        {"folder only", old, tree.path(QStringLiteral("b/"))},
        {"a folder as source", tree.path(QStringLiteral("b")), QStringLiteral("c")},
    };
    for (const auto &c : cases) {
        const Rename::Result r = Rename::file(c.source, c.typed);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.reason.isEmpty()) << c.what;
    }
    EXPECT_EQ(contents(old), "old");
    EXPECT_TRUE(QFileInfo(tree.path(QStringLiteral("b"))).isDir());
}

// Five cases with three ways make fifteen runs. The plain test below is not among them.
INSTANTIATE_TEST_SUITE_P(Rename, RenameWays,
                         ::testing::Values(Rename::Way::Native, Rename::Way::LinkThenUnlink,
                                           Rename::Way::CheckThenRename));

// A rename of a file the caller holds: moved from the held folder, never through the path
// (swapped here for a link to another folder), a bare name staying in that held folder; the
// last check may refuse it, and nothing moves then.
TEST(RenameAt, MovesFromTheHeldFolderAfterTheLastCheck)
{
    // Both folders hold an old.txt, with different contents, to show which folder a rename really
    // touched.
    FixtureTree tree(QStringLiteral("a/old.txt=old\nother/old.txt=other"));
    const QByteArray a = QFile::encodeName(tree.path(QStringLiteral("a")));
    // A descriptor stays with the folder itself, so it still refers to this one after the folder
    // becomes a-old.
    const int held = ::open(a.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // The folder must be moved away first to free the name "a" for the link.
    ASSERT_TRUE(QDir().rename(tree.path(QStringLiteral("a")), tree.path(QStringLiteral("a-old"))));
    ASSERT_TRUE(QFile::link(tree.path(QStringLiteral("other")), tree.path(QStringLiteral("a"))));
    const QByteArray source = a + "/old.txt";

    // A text returned by the check refuses the rename and becomes its reason; an empty one, as in
    // the second call, lets it go ahead.
    const Rename::Result refused = Rename::fileAt(held, "old.txt", source, "new.txt",
                                                  [] { return QStringLiteral("it changed"); });
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(refused.reason, QStringLiteral("it changed"));
    EXPECT_EQ(contents(tree.path(QStringLiteral("a-old/old.txt"))), "old");

    const Rename::Result r = Rename::fileAt(held, "old.txt", source, "new.txt", [] { return QString(); });
    EXPECT_TRUE(r.ok) << r.reason.toStdString();
    // The target is reported under the path the caller gave, though the file now lies in a-old and
    // that path leads to other.
    EXPECT_EQ(r.targetPath, a + "/new.txt");
    EXPECT_EQ(contents(tree.path(QStringLiteral("a-old/new.txt"))), "old");
    EXPECT_EQ(contents(tree.path(QStringLiteral("other/old.txt"))), "other");
    EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("other/new.txt"))));
    struct stat folder;
    ASSERT_EQ(::fstat(held, &folder), 0);
    // Device and inode identify the held folder whatever its name is now.
    EXPECT_EQ(r.folderDevice, quint64(folder.st_dev));
    EXPECT_EQ(r.folderInode, quint64(folder.st_ino));
    // "old" has 3 bytes; the "other" reached through the path would give 5.
    EXPECT_EQ(r.moved.size, 3);
    ::close(held);
}
