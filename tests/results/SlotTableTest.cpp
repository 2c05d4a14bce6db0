// SPDX-License-Identifier: GPL-3.0-or-later
// The open-addressing table the tree model's keys and the walk's repeats are kept in: a number
// is found from its home on, and taking one out leaves every other one found, also where the
// probes wrap past the last slot.
#include "paths/SlotTable.h"

#include <gtest/gtest.h>

#include <map>

using namespace tf;

namespace {

TEST(SlotTable, TakingANumberOutLeavesEveryOtherFoundAcrossTheWrap)
{
    // Homes chosen so that the numbers crowd the last slots and wrap to the first ones.
    const std::map<quint32, size_t> home = {{1, 6}, {2, 6}, {3, 7}, {4, 6}, {5, 0}, {6, 3}};
    const auto homeOf = [&](quint32 n) { return home.at(n); };
    for (const auto &[gone, unused] : home) {
        SlotTable t;
        t.reset(8);
        for (const auto &[n, h] : home)
            t.place(n, h);
        SCOPED_TRACE(gone);
        EXPECT_TRUE(t.erase(gone, homeOf));
        EXPECT_FALSE(t.erase(gone, homeOf));
        for (const auto &[n, h] : home) {
            const quint32 found = t.find(h, [n = n](quint32 x) { return x == n; });
            EXPECT_EQ(found, n == gone ? 0u : n);
        }
    }
}

TEST(SlotTable, AnEmptyTableHoldsNothingToTakeOut)
{
    SlotTable t;
    EXPECT_TRUE(t.empty());
    EXPECT_FALSE(t.erase(1, [](quint32) { return size_t(0); }));
}

} // namespace
