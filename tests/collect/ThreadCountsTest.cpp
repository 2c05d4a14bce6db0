// SPDX-License-Identifier: GPL-3.0-or-later
// Each use of threads beside a search's own takes its share of the machine's cores: the walk's
// measuring a few, the duplicate pass's readers one per core but the pass's, the sorts one per
// core, none more than 8.
#include "run/ThreadCrew.h"

#include <gtest/gtest.h>

using namespace tf;

namespace {

struct Counts
{
    int cores, walk, read, sort;
};

TEST(ThreadCounts, EachUseTakesItsShareOfTheCores)
{
    const Counts table[] = {
        // cores  walk  read  sort
        {0, 1, 2, 1}, // the machine could not tell
        {1, 1, 2, 1},  {2, 2, 2, 2},  {3, 2, 2, 3},  {4, 3, 3, 4},  {6, 4, 5, 6},
        {8, 5, 7, 8},  {10, 6, 8, 8}, {15, 6, 8, 8}, {64, 6, 8, 8},
    };
    for (const Counts &c : table) {
        SCOPED_TRACE(c.cores);
        EXPECT_EQ(CrewThreadsFor(CrewUse::Walk, c.cores), c.walk);
        EXPECT_EQ(CrewThreadsFor(CrewUse::Read, c.cores), c.read);
        EXPECT_EQ(CrewThreadsFor(CrewUse::Sort, c.cores), c.sort);
    }
}

TEST(ThreadCounts, TheMachinesCountIsTheRulesForItsCores)
{
    for (CrewUse use : {CrewUse::Walk, CrewUse::Read, CrewUse::Sort})
        EXPECT_EQ(CrewThreads(use), CrewThreadsFor(use, MachineCores()));
    EXPECT_EQ(SortThreads(), CrewThreads(CrewUse::Sort));
}

} // namespace
