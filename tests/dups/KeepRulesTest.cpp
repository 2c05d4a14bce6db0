// SPDX-License-Identifier: GPL-3.0-or-later
// Which files of a group stay: references first, then the policy, then target order and path.
#include "dups/KeepRules.h"

#include <gtest/gtest.h>

namespace tf::test {
namespace {

// The defaults describe an ordinary file with a known time, so a case spells out only what it
// varies; an unknown time takes both trailing flags, as in `false, false`.
KeepCandidate file(const char *path, qint32 target, qint64 time, bool reference = false,
                   bool timeKnown = true)
{
    // The values go in by position, and not in the parameters' order: the time's flag comes before
    // the time here.
    return KeepCandidate{reference, target, timeKnown, time, QByteArray(path)};
}

// Each row is one group. With "/z" in target 1 and "/y" in target 0, both at time 5, Newest cannot
// separate them, so the lower target number decides and the result is {false, true}.
TEST(KeepRules, ReferencesFirstThenThePolicyThenTargetOrderThenPath)
{
    const struct
    {
        const char *what;
        std::vector<KeepCandidate> members;
        KeepPolicy policy;
        // One flag per member, in the order of `members`; an empty group expects an empty vector.
        std::vector<bool> kept;
    } cases[] = {
        {"the newest", {file("/a", 0, 10), file("/b", 0, 30), file("/c", 0, 20)}, KeepPolicy::Newest,
         {false, true, false}},
        {"the oldest", {file("/a", 0, 10), file("/b", 0, 30), file("/c", 0, 20)}, KeepPolicy::Oldest,
         {true, false, false}},
        {"equal times: the first-listed target", {file("/z", 1, 5), file("/y", 0, 5)},
         KeepPolicy::Newest, {false, true}},
        {"equal times, one target: the first path", {file("/b/x", 0, 5), file("/a/x", 0, 5)},
         KeepPolicy::Oldest, {false, true}},
        {"the first target whatever the times", {file("/new", 1, 99), file("/old", 0, 1)},
         KeepPolicy::FirstTarget, {false, true}},
        {"first target, one target: the first path", {file("/b", 2, 1), file("/a", 2, 9)},
         KeepPolicy::FirstTarget, {false, true}},
        {"a reference is kept, and then nothing else is needed",
         {file("/lib/p", 0, 1, true), file("/dl/p", 1, 99)}, KeepPolicy::Newest, {true, false}},
        {"every reference is kept", {file("/r1", 0, 1, true), file("/x", 1, 5), file("/r2", 2, 3, true)},
         KeepPolicy::Oldest, {true, false, true}},
        {"a file whose time is unknown is not chosen",
         {file("/a", 0, 0, false, false), file("/b", 0, 1)}, KeepPolicy::Newest, {false, true}},
        {"no time known: nothing goes", {file("/a", 0, 0, false, false), file("/b", 0, 0, false, false)},
         KeepPolicy::Oldest, {true, true}},
        {"no time needed for the first target", {file("/a", 1, 0, false, false), file("/b", 0, 0, false, false)},
         KeepPolicy::FirstTarget, {false, true}},
        {"an empty group", {}, KeepPolicy::Newest, {}},
    };
    for (const auto &c : cases) {
        // Names the row in a failure, since all rows share one assertion.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ChooseKept(c.members, c.policy), c.kept);
    }
}

// The choice does not depend on the order the members come in.
TEST(KeepRules, TheChoiceIsTheSameInEveryOrder)
{
    // All times are 7, so both time policies tie and fall through to target 0, where "/t0/a" sorts
    // before "/t0/b". FirstTarget ends at the same file, so one expectation serves all three
    // policies.
    std::vector<KeepCandidate> members{file("/t1/b", 1, 7), file("/t0/b", 0, 7), file("/t0/a", 0, 7),
                                       file("/t2/a", 2, 7)};
    for (const KeepPolicy policy : {KeepPolicy::Newest, KeepPolicy::Oldest, KeepPolicy::FirstTarget}) {
        std::vector<KeepCandidate> order = members;
        // next_permutation stops once it wraps round to sorted order, so only a sorted start,
        // under the same comparison, visits all 24 orders of the four distinct paths.
        std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.path < b.path; });
        do {
            const std::vector<bool> kept = ChooseKept(order, policy);
            // The flags follow the current permutation, so the expected survivor is recognised by
            // its path, not by a fixed index.
            for (size_t i = 0; i < order.size(); ++i)
                EXPECT_EQ(kept[i], order[i].path == "/t0/a") << order[i].path.constData();
        } while (std::next_permutation(order.begin(), order.end(),
                                       [](const auto &a, const auto &b) { return a.path < b.path; }));
    }
}

} // namespace
} // namespace tf::test
