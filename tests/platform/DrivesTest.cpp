// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Drives.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

using namespace tf;
using tf::test::FixtureTree;

TEST(Drives, TheMachinesListHoldsTheRootAndNoPseudoFileSystems)
{
    // The override is state shared by the whole process, so it is dropped first to make list()
    // report the machine itself.
    Drives::clearOverride();
    const QStringList drives = Drives::list();
    EXPECT_TRUE(drives.contains(QStringLiteral("/")));
    EXPECT_FALSE(drives.contains(QStringLiteral("/proc")));
    EXPECT_FALSE(drives.contains(QStringLiteral("/sys")));
    // The list must arrive already in QString order, so it is compared with a sorted copy.
    QStringList sorted = drives;
    sorted.sort();
    EXPECT_EQ(drives, sorted);
}

TEST(Drives, OverrideListsFoldersAndFindsTheirMountPoints)
{
    FixtureTree tree(QStringLiteral("one/x/\ntwo/"));
    const QString one = tree.path(QStringLiteral("one")), two = tree.path(QStringLiteral("two"));
    Drives::setOverride({one, two});
    EXPECT_EQ(Drives::list(), QStringList({one, two}));
    EXPECT_EQ(Drives::mountPointOf(one + QStringLiteral("/x")), one);
    EXPECT_EQ(Drives::mountPointOf(two + QStringLiteral("/y/z")), two);
    // "oneish" starts with the same letters as "one" but is not inside it, so a match has to end
    // at a path separator.
    EXPECT_EQ(Drives::mountPointOf(tree.path(QStringLiteral("oneish"))), QString());
    EXPECT_TRUE(Drives::probe(one));
    EXPECT_FALSE(Drives::probe(tree.path(QStringLiteral("gone"))));
    // Without this, later tests in the process would still see the two folders.
    Drives::clearOverride();
}
