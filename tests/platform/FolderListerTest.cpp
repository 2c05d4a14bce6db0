// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FolderLister.h"
#include "support/FixtureTree.h"

#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tf;
using tf::test::FixtureTree;

namespace {

// Runs FolderLister, ReadFolder and SortNames over small fixture trees and compares whole name
// lists, so a wrong order, a missing name and an extra name all fail. Two helpers turn the
// lister's indexed accessors into string lists. The lister tests set a pattern before entering a
// folder, then change pattern or folder on the same object, so later expectations rest on the
// state earlier steps left. The sorting test needs no disk: it holds SortNames to an order
// computed with QString.
QStringList files(const FolderLister &l)
{
    QStringList out;
    for (int i = 0; i < l.fileCount(); ++i)
        out.append(l.fileName(i));
    return out;
}

// Cuts `root` and the slash after it from each path: "/t/top/sub" under "/t/top" gives "sub".
// `root` must not end in a slash, or the first letter of each name is lost too.
QStringList subs(const FolderLister &l, const QString &root)
{
    QStringList out;
    for (int i = 0; i < l.subFolderCount(); ++i)
        out.append(l.subFolder(i).mid(root.size() + 1));
    return out;
}

} // namespace

TEST(FolderLister, ListsRegularFilesAndRealFoldersInCaseBlindOrder)
{
    FixtureTree tree(QStringLiteral(R"(
        top/b.txt
        top/B.txt
        top/a.DOC
        top/.hidden
        top/C
        top/sub/
        top/.git/
        top/Alpha/
        top/linkdir -> sub
        top/linkfile -> b.txt
    )"));
    ::mkfifo(qPrintable(tree.path(QStringLiteral("top/pipe"))), 0600);
    FolderLister l;
    l.setPattern(QStringLiteral("*.*"));
    ASSERT_TRUE(l.setFolder(tree.path(QStringLiteral("top/"))));
    EXPECT_EQ(l.folder(), tree.path(QStringLiteral("top")));
    // The pipe and both links are absent here and from the folders below. "C" shows that *.* also
    // takes a name without a dot, and "B.txt" precedes "b.txt" because names equal without case
    // fall back to their bytes.
    EXPECT_EQ(files(l), QStringList({".hidden", "a.DOC", "B.txt", "b.txt", "C"}));
    EXPECT_EQ(subs(l, l.folder()), QStringList({".git", "Alpha", "sub"}));

    // The new pattern applies to the folder already entered, without another setFolder.
    l.setPattern(QStringLiteral("*.TXT;*.DOC;*.TXT"));
    EXPECT_EQ(files(l), QStringList({"a.DOC", "B.txt", "b.txt"})); // each file once
}

TEST(FolderLister, FailingToEnterLeavesTheListerWhereItWas)
{
    FixtureTree tree(QStringLiteral("a/x\nb/"));
    FolderLister l;
    l.setPattern(QStringLiteral("*.*"));
    ASSERT_TRUE(l.setFolder(tree.path(QStringLiteral("a"))));
    EXPECT_FALSE(l.setFolder(tree.path(QStringLiteral("missing"))));
    EXPECT_FALSE(l.setFolder(tree.path(QStringLiteral("a/x")))); // a file is no folder
    EXPECT_EQ(l.folder(), tree.path(QStringLiteral("a")));
    EXPECT_EQ(files(l), QStringList({"x"}));

    const FolderLister::State saved = l.save();
    ASSERT_TRUE(l.setFolder(tree.path(QStringLiteral("b"))));
    EXPECT_EQ(l.fileCount(), 0);
    l.restore(saved);
    EXPECT_EQ(files(l), QStringList({"x"}));
}

TEST(FolderLister, NormalFilesLeaveOutHiddenOnes)
{
    FixtureTree tree(QStringLiteral("d/.h\nd/n\nd/s/"));
    QStringList names, dirs;
    ASSERT_TRUE(ReadFolder(tree.path(QStringLiteral("d")), &names, &dirs, true));
    EXPECT_EQ(names, QStringList({"n"}));
    EXPECT_EQ(dirs, QStringList({"s"}));
}

// A folder of ASCII names is sorted on its bytes; the order must be the one the text comparison
// gives (case folded, then as written), on names made to collide: every case mix, prefixes,
// and the characters between the upper- and lower-case letters.
TEST(SortNames, AsciiNamesSortAsTheirTextDoes)
{
    const QByteArray alphabet("aAbB_[`~.0Zz-");
    // A fixed seed makes the names the same on each run, so a failing round can be repeated.
    QRandomGenerator rng(7);
    for (int round = 0; round < 50; ++round) {
        NameList names;
        for (int i = 0; i < 40; ++i) {
            QByteArray n;
            const int length = 1 + int(rng.bounded(4));
            for (int c = 0; c < length; ++c)
                n += alphabet[int(rng.bounded(int(alphabet.size())))];
            names.append(n);
        }
        NameList sorted = names;
        SortNames(sorted);
        NameList expected = names;
        std::sort(expected.begin(), expected.end(), [](const QByteArray &a, const QByteArray &b) {
            const QString x = QString::fromLatin1(a), y = QString::fromLatin1(b);
            const int c = QString::compare(x, y, Qt::CaseInsensitive);
            // Folding matters between the cases: '_' (0x5F) sorts before "B", which folds to 'b'
            // (0x62), although the byte 'B' (0x42) is smaller.
            if (c != 0)
                return c < 0;
            return QString::compare(x, y, Qt::CaseSensitive) < 0;
        });
        EXPECT_EQ(sorted, expected) << "round " << round;
    }
}
