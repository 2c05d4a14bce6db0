// SPDX-License-Identifier: GPL-3.0-or-later
#include "zerolen/ZeroLengthWalk.h"

#include "run/RunState.h"
#include "run/FileTable.h"
#include "platform/FileAccess.h"
#include "support/FakeHost.h"
#include "support/FixtureTree.h"
#include "support/RunReset.h"

#include <gtest/gtest.h>

// In the global namespace, where QString lives, so that GoogleTest finds it by argument-dependent
// lookup and prints readable text when a comparison fails.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace tf;
using namespace tf::test;

namespace {

// The tests start with the run in its running state, which the walk requires: it does nothing once
// a stop was requested.
class ZeroLengthWalk : public RunningPhase
{
protected:
    // Walks the targets (lines relative to the tree's root) and gives the recorded paths,
    // relative to the root again.
    QStringList walk(const FixtureTree &tree, const QStringList &lines, qint32 itemData = 1)
    {
        QStringList full;
        for (const QString &l : lines)
            full.append(tree.root() + QLatin1Char('/') + l);
        host.targetList = FakeRunHost::targetsFor(full, itemData);
        checked = FindZeroLengthFiles(host, host.folderLister, host.targetList, table);
        QStringList out;
        // Entries are numbered from 1, so the last one is at count() itself.
        for (qsizetype i = 1; i <= table.count(); ++i) {
            const FileEntry &e = table(i);
            EXPECT_EQ(e.Size, 0);
            // The files were just written, so a zero time means the walk leaves the field
            // unfilled.
            EXPECT_EQ(e.WriteTime, 0);
            // The extra 1 drops the slash after the root: /t/a/z becomes a/z.
            out.append(table.pathTextOf(i).mid(tree.root().size() + 1));
        }
        EXPECT_EQ(table.size(), table.count());
        return out;
    }

    FakeRunHost host;
    qint64 checked = 0; // the files the last walk checked
};

} // namespace

TEST_F(ZeroLengthWalk, RecordsEveryEmptyFileFolderByFolderHiddenOnesIncluded)
{
    FixtureTree tree(QStringLiteral("b/empty\n"
                                    "a/.hidden\n"
                                    "a/full=x\n"
                                    "a/deep/z\n"
                                    "root.txt\n"
                                    "Root2.bin=12\n"
                                    "link -> root.txt"));
    const QStringList found = walk(tree, {QStringLiteral("*.*")});
    // A folder's own files come before those of its subfolders, and a comes before b although the
    // tree names b first.
    EXPECT_EQ(found, QStringList({QStringLiteral("root.txt"), QStringLiteral("a/.hidden"),
                                  QStringLiteral("a/deep/z"), QStringLiteral("b/empty")}));
    // The link is neither counted nor recorded. Of the six regular files, a/full and Root2.bin
    // have contents, which leaves four found.
    EXPECT_EQ(checked, 6);
    EXPECT_EQ(host.progressText(), QStringLiteral("6 files checked, 4 found"));
}

TEST_F(ZeroLengthWalk, LabelStartsWithoutANumberAndGroupsItsCounts)
{
    FixtureTree tree(QStringLiteral("sub/"));
    // 1229 files with contents and 5 empty ones make 1234, enough to show the thousands separator
    // in both the label and the caption.
    for (int i = 0; i < 1229; ++i)
        tree.write(QStringLiteral("sub/f%1").arg(i), "x");
    for (int i = 0; i < 5; ++i)
        tree.write(QStringLiteral("sub/e%1").arg(i), QByteArray());
    host.minimised = true;

    walk(tree, {QStringLiteral("*.*")});

    ASSERT_GE(host.texts.size(), 2);
    // Before the first file is checked the number is left out, but the space after it stays.
    EXPECT_EQ(host.texts.first(), QStringLiteral(" files checked, 0 found"));
    EXPECT_EQ(host.texts.last(), QStringLiteral("1,234 files checked, 5 found"));
    EXPECT_EQ(host.captions.first(), QStringLiteral("Twinfold - "));
    EXPECT_EQ(host.captions.last(), QStringLiteral("Twinfold - 1,234"));
    // One yield per file and one per folder, besides the first.
    EXPECT_EQ(host.yields, 1 + 2 + 1234);
}

TEST_F(ZeroLengthWalk, OverlappingTargetsRecordTheirFilesOnce)
{
    FixtureTree tree(QStringLiteral("x/e1\nx/y/e2"));
    const QStringList found = walk(tree, {QStringLiteral("x/*.*"), QStringLiteral("x/y/*.*")});
    EXPECT_EQ(found, QStringList({QStringLiteral("x/e1"), QStringLiteral("x/y/e2")}));
    // The first target checks e1 and e2, the second checks e2 again: 3 checks for 2 records.
    EXPECT_EQ(checked, 3); // every file shown in a visited folder is checked
}

TEST_F(ZeroLengthWalk, FilesReachedAgainJustAfterTheRecordsOutgrewTheirIndexAreRecordedOnce)
{
    // The first target's files grow the index of records past its first size; the second
    // target reaches every one of them again, and a few new ones, while the index is still
    // moving its records over.
    FixtureTree tree(QStringLiteral("x/a/"));
    for (int i = 0; i < 600; ++i)
        tree.write(QStringLiteral("x/a/e%1").arg(i, 3, 10, QLatin1Char('0')), QByteArray());
    for (int i = 0; i < 3; ++i)
        tree.write(QStringLiteral("x/n%1").arg(i), QByteArray());
    const QStringList found = walk(tree, {QStringLiteral("x/a/*.*"), QStringLiteral("x/*.*")});
    QStringList expected;
    for (int i = 0; i < 600; ++i)
        expected.append(QStringLiteral("x/a/e%1").arg(i, 3, 10, QLatin1Char('0')));
    // Whatever the second target added follows the first 600 records. A file recorded twice would
    // show up here beside the three new ones; their order among themselves is left open by
    // sorting.
    QStringList fresh = found.mid(600);
    fresh.sort();
    EXPECT_EQ(found.mid(0, 600), expected);
    EXPECT_EQ(fresh, QStringList({QStringLiteral("x/n0"), QStringLiteral("x/n1"), QStringLiteral("x/n2")}));
    EXPECT_EQ(found.size(), 603);
}

TEST_F(ZeroLengthWalk, TargetsWithoutSubFoldersAndSpecsNarrowTheWalk)
{
    FixtureTree tree(QStringLiteral("a.txt\nb.dat\nsub/c.txt"));
    EXPECT_EQ(walk(tree, {QStringLiteral("*.*")}, 0), QStringList({QStringLiteral("a.txt"), QStringLiteral("b.dat")}));
    // The spec ignores case and applies in subfolders too. The absence of b.dat also shows that a
    // second walk starts its records afresh instead of adding to the first walk's.
    EXPECT_EQ(walk(tree, {QStringLiteral("*.TXT")}), QStringList({QStringLiteral("a.txt"), QStringLiteral("sub/c.txt")}));
}

TEST_F(ZeroLengthWalk, AFileThatCannotBeOpenedIsCheckedButNotRecorded)
{
    FixtureTree tree(QStringLiteral("locked\nopen"));
    // An injected fault instead of permission bits, which would not stop a test run as root.
    FileFaults::failOpen(tree.path(QStringLiteral("locked")));
    EXPECT_EQ(walk(tree, {QStringLiteral("*.*")}), QStringList(QStringLiteral("open")));
    EXPECT_EQ(checked, 2);
}

TEST_F(ZeroLengthWalk, PauseHoldsTheWalkAndStopEndsItAfterTheFileInHand)
{
    FixtureTree tree(QStringLiteral("e1\ne2\ne3\ne4\nsub/e5"));
    // Yield 1 is the walk's start, 2 the root folder's, 3 follows e1, 4 follows e2.
    host.onYield = [](int n) {
        if (n == 3)
            PauseRun();
        else if (n == 6)
            ContinueRun();
        else if (n == 7)
            RequestStop();
    };
    const QStringList found = walk(tree, {QStringLiteral("*.*")});
    EXPECT_EQ(found, QStringList({QStringLiteral("e1"), QStringLiteral("e2")}));
    EXPECT_EQ(host.progressText(), QStringLiteral("2 files checked, 2 found"));
    // No further yield follows the one that asked for the stop.
    EXPECT_EQ(host.yields, 7);
}

TEST_F(ZeroLengthWalk, DoesNothingUnlessTheRunIsRunning)
{
    FixtureTree tree(QStringLiteral("e1"));
    RequestStop();
    // A count that no walk of this one-file tree could give: if the walk began, the 7 would be
    // gone.
    table.sizeTo(7);
    host.targetList = FakeRunHost::targetsFor({tree.root() + QStringLiteral("/*.*")});
    // Called directly, because walk() would go on to read the seven prepared entries as if they
    // had been found.
    EXPECT_EQ(FindZeroLengthFiles(host, host.folderLister, host.targetList, table), 0);
    EXPECT_EQ(table.count(), 7);
    EXPECT_TRUE(host.texts.isEmpty());
}
