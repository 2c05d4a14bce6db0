// SPDX-License-Identifier: GPL-3.0-or-later
// Smart Delete over the result data: which member of each group stays unmarked, by the files'
// times, their targets, reference targets and other names, under each option.
#include "dups/SmartDelete.h"
#include "results/RunResults.h"
#include "support/FixtureTree.h"

#include <QFile>
#include <gtest/gtest.h>

#include <vector>

namespace tf::test {
namespace {

// A member of a group: its name in the fixture tree, its last-write time (seconds after a base;
// NoTime: the file is not there, so no time can be read), its target and whether that target
// is a reference; and the target of another name of the same file (a hard link), if any.
constexpr qint64 NoTime = -1;
constexpr qint32 NoOtherName = -1;
struct Member
{
    const char *name;
    qint64 time;
    qint32 target = 0;
    bool reference = false;
    qint32 otherNameTarget = NoOtherName;
    bool otherNameReference = false;
};

// The group in a result set of its own, its files written in `tree` with their times.
int addGroup(RunResults &results, FixtureTree &tree, const std::vector<Member> &members)
{
    const int g = results.addDupGroup(3);
    quint64 inode = 100 + results.dupGroups().size() * 100;
    for (const Member &m : members) {
        const QString name = QString::fromLatin1(m.name);
        if (m.time != NoTime) {
            tree.write(name, "abc");
            tree.setTime(name, 1600000000 + m.time);
        }
        FileRef f;
        f.path = QFile::encodeName(tree.path(name));
        f.size = 3;
        f.device = 1;
        f.inode = ++inode;
        f.target = m.target;
        f.reference = m.reference;
        results.addDupMember(g, f);
        if (m.otherNameTarget != NoOtherName) {
            FileRef other = f;
            other.path = QFile::encodeName(tree.path(QStringLiteral("other/") + name));
            other.target = m.otherNameTarget;
            other.reference = m.otherNameReference;
            results.addDupOtherName(g, other);
        }
    }
    results.completeDupGroup(g);
    return g;
}

// The names of the group's members left unmarked, in order.
QStringList unmarked(const RunResults &results, int group)
{
    QStringList out;
    for (const FileRef &f : results.dupGroup(group).members)
        if (!results.marks().contains(f.path))
            out.append(QFile::decodeName(f.path.bytes()).section(QLatin1Char('/'), -1));
    return out;
}

TEST(SmartDeleteMarks, EachGroupKeepsTheMemberTheRuleChoosesAndEveryOtherIsMarked)
{
    const struct
    {
        const char *what;
        std::vector<Member> members;
        KeepPolicy policy;
        QStringList kept;
    } cases[] = {
        {"the newest", {{"a", 100}, {"b", 300}, {"c", 200}}, KeepPolicy::Newest, {"b"}},
        {"the oldest", {{"a", 100}, {"b", 300}, {"c", 200}}, KeepPolicy::Oldest, {"a"}},
        {"the file of the first-listed target, whatever the times", {{"a", 300, 1}, {"b", 100, 0}},
         KeepPolicy::FirstTarget, {"b"}},
        {"equal times: the earlier target", {{"a", 5, 1}, {"b", 5, 0}}, KeepPolicy::Newest, {"b"}},
        {"equal times, one target: the first path", {{"y", 5}, {"x", 5}}, KeepPolicy::Oldest, {"x"}},
        {"a reference file is kept, and every other copy may go",
         {{"lib", 1, 1, true}, {"a", 9}, {"b", 8}}, KeepPolicy::Newest, {"lib"}},
        {"every reference file is kept", {{"r1", 1, 1, true}, {"a", 9}, {"r2", 2, 2, true}},
         KeepPolicy::Oldest, {"r1", "r2"}},
        {"a file whose time cannot be read is never the one kept", {{"gone", NoTime}, {"b", 1}},
         KeepPolicy::Oldest, {"b"}},
        {"nor under the first target", {{"gone", NoTime, 0}, {"b", 5, 1}}, KeepPolicy::FirstTarget, {"b"}},
        {"no time can be read: no mark", {{"gone1", NoTime}, {"gone2", NoTime}}, KeepPolicy::Newest,
         {"gone1", "gone2"}},
        {"a group left with one file keeps it", {{"a", 5}}, KeepPolicy::Newest, {"a"}},
        {"another name in a reference target makes the file a reference",
         {{"a", 1, 0, false, 1, true}, {"b", 9}}, KeepPolicy::Newest, {"a"}},
        {"another name in an earlier target gives the file that target",
         {{"a", 5, 2, false, 0}, {"b", 5, 1}}, KeepPolicy::FirstTarget, {"a"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FixtureTree tree;
        RunResults results;
        const int g = addGroup(results, tree, c.members);
        const qint32 marked = MarkForSmartDelete(results, {g}, c.policy, {});
        EXPECT_EQ(unmarked(results, g), c.kept);
        EXPECT_EQ(marked, qint32(c.members.size() - c.kept.size()));
        EXPECT_EQ(results.marks().size(), marked);
        for (const FileRef &f : results.dupGroup(g).members)
            EXPECT_FALSE(f.reference && results.marks().contains(f.path)) << "a reference file is never marked";
    }
}

// The marks become Smart Delete's choice: a group it is not given (a collapsed one in the
// window) is left without marks, even those set before.
TEST(SmartDeleteMarks, TheChoiceReplacesEveryEarlierMark)
{
    FixtureTree tree;
    RunResults results;
    const int treated = addGroup(results, tree, {{"a1", 1}, {"a2", 2}});
    const int skipped = addGroup(results, tree, {{"b1", 1}, {"b2", 2}});
    ASSERT_TRUE(results.marks().mark(results.dupGroup(skipped).members[0]));
    ASSERT_TRUE(results.marks().mark(results.dupGroup(treated).members[1]));
    int yields = 0;
    EXPECT_EQ(MarkForSmartDelete(results, {treated}, KeepPolicy::Newest, [&] { ++yields; }), 1);
    EXPECT_EQ(unmarked(results, treated), QStringList{"a2"});
    EXPECT_EQ(unmarked(results, skipped), (QStringList{"b1", "b2"}));
    EXPECT_GE(yields, 2) << "it yields as it goes";
}

} // namespace
} // namespace tf::test
