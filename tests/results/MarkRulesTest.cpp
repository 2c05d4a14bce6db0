// SPDX-License-Identifier: GPL-3.0-or-later
// Marks set many at once over the duplicate groups (Mark All, Unmark All, Invert Marks, by
// folder, by pattern), and members taken out of the duplicate list without touching the files.
#include "results/MarkRules.h"
#include "results/RunResults.h"

#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace tf {
namespace {

// Builds a file entry from made-up values; nothing needs to exist on disk. The inode matters only
// where several names of one file are tested, so it is zero unless given.
FileRef ref(const QByteArray &path, qint64 size, bool reference = false, quint64 inode = 0)
{
    FileRef f;
    f.path = path;
    f.size = size;
    f.reference = reference;
    f.inode = inode;
    return f;
}

// Three groups: one of three files in two folders, one whose first file is a reference file and
// whose last lies in a subfolder, and one left with a single file; a same-name group holds a
// duplicate too.
void fill(RunResults &r)
{
    // The groups are made in a fixed order, so they have the places 0, 1 and 2, and the tests
    // below address them by these numbers.
    const int g = r.addDupGroup(4);
    for (const char *p : {"/d/a", "/d/b", "/e/c"})
        r.addDupMember(g, ref(p, 4));
    r.completeDupGroup(g);
    const int h = r.addDupGroup(9);
    // The reference file is put first, so the rules can be seen to spare it both as a reference
    // and as the file that is kept.
    r.addDupMember(h, ref("/e/x", 9, true));
    r.addDupMember(h, ref("/d/y", 9));
    r.addDupMember(h, ref("/d/sub/z", 9));
    r.completeDupGroup(h);
    // A group of one: marking all but one leaves it unmarked, while inverting marks it.
    const int k = r.addDupGroup(5);
    r.addDupMember(k, ref("/f/only", 5));
    r.completeDupGroup(k);
    SameGroup s;
    s.shownName = QStringLiteral("B");
    // The path /d/b is also in the first duplicate group, so a test can take it out there and see
    // whether this list still has it.
    s.members = {ref("/d/b", 4), ref("/g/b", 1)};
    s.inDuplicates = {true, false};
    r.addSameGroup(s);
}

// The paths of all marked files, sorted, so that a test does not depend on the order in which the
// marks are held.
QStringList marked(const RunResults &r)
{
    QStringList out;
    for (const PathRef &p : r.marks().paths())
        out.append(QString::fromUtf8(p.bytes()));
    std::sort(out.begin(), out.end());
    return out;
}

// One rule with the marks before and after it. The rule is a function so that the cases can call
// different rules with different arguments and share one loop.
struct RuleCase
{
    const char *name;
    QList<QByteArray> before; // marked first
    std::function<qsizetype(RunResults &)> rule;
    // Must be written in sorted order, as it is compared with the result of marked: /d/sub/z comes
    // before /d/y.
    QStringList after;
    // Counts marks set and marks taken away together, not the marks there are afterwards.
    qsizetype changed;
};

TEST(MarkRules, EachRuleSetsItsMarksAtOnceAndNeverMarksAReferenceFile)
{
    // /d/a is kept as the first of its group, /e/x as the reference file and /f/only as the single
    // file of its group; the other four are marked.
    const QStringList allButOne{"/d/b", "/d/sub/z", "/d/y", "/e/c"};
    // When /d/a and /d/b are marked before "mark all", /d/a loses its mark, /d/b keeps it and
    // three others gain one, so four change. Inverting flips each of the six files that are not
    // reference files: /d/a and /d/sub/z lose their marks and four gain one.
    const RuleCase cases[] = {
        {"mark all: every file but the first of its group, or its reference file", {},
         [](RunResults &r) { return MarkAllButOneOfEachGroup(r); }, allButOne, 4},
        {"mark all over earlier marks: the first file loses its mark", {"/d/a", "/d/b"},
         [](RunResults &r) { return MarkAllButOneOfEachGroup(r); }, allButOne, 4},
        {"unmark all", {"/d/a", "/d/y"}, [](RunResults &r) { return UnmarkAll(r); }, {}, 2},
        {"invert: reference files stay unmarked, a group of one gets its mark", {"/d/a", "/d/sub/z"},
         [](RunResults &r) { return InvertMarks(r); }, {"/d/b", "/d/y", "/e/c", "/f/only"}, 6},
        {"mark a folder: not its subfolders", {},
         [](RunResults &r) { return MarkInFolder(r, "/d", true); }, {"/d/a", "/d/b", "/d/y"}, 3},
        {"mark a folder named with a trailing slash", {"/e/c"},
         [](RunResults &r) { return MarkInFolder(r, "/d/", true); }, {"/d/a", "/d/b", "/d/y", "/e/c"}, 3},
        {"unmark a folder: the others keep theirs", {"/d/a", "/d/sub/z", "/e/c"},
         [](RunResults &r) { return MarkInFolder(r, "/d", false); }, {"/d/sub/z", "/e/c"}, 1},
        {"mark a folder that holds only a reference file", {},
         [](RunResults &r) { return MarkInFolder(r, "/e/x", true); }, {}, 0},
        {"a glob spans folders", {}, [](RunResults &r) { return MarkMatching(r, "*/sub/*", true); }, {"/d/sub/z"}, 1},
        {"text without a glob character is found anywhere in the path", {},
         [](RunResults &r) { return MarkMatching(r, "e/", true); }, {"/e/c"}, 1},
        {"a glob matches the whole path", {}, [](RunResults &r) { return MarkMatching(r, "/d/?", true); },
         {"/d/a", "/d/b", "/d/y"}, 3},
        {"unmark by pattern", {"/d/a", "/d/b", "/e/c"}, [](RunResults &r) { return MarkMatching(r, "*[ab]", false); },
         {"/e/c"}, 2},
        {"an empty pattern matches nothing", {"/d/a"}, [](RunResults &r) { return MarkMatching(r, "", false); },
         {"/d/a"}, 0},
        {"mark files by their paths: a reference file stays unmarked", {"/d/a"},
         [](RunResults &r) { return MarkFiles(r, {"/d/b", "/e/x", "/nowhere"}, true); }, {"/d/a", "/d/b"}, 1},
        {"unmark files by their paths", {"/d/a", "/d/b"}, [](RunResults &r) { return MarkFiles(r, {"/d/b"}, false); },
         {"/d/a"}, 1},
        {"case counts", {}, [](RunResults &r) { return MarkMatching(r, "/D/", true); }, {}, 0},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a freshly filled run, so no marks carry over from the one before.
        RunResults r;
        fill(r);
        for (const DupGroup &g : r.dupGroups())
            for (const FileRef &f : g.members)
                if (c.before.contains(f.path.bytes()))
                    r.marks().mark(f);
        // The spy is attached after the earlier marks are set, so it counts only what the rule
        // itself sends.
        QSignalSpy told(&r.marks(), &MarkSet::changed);
        EXPECT_EQ(c.rule(r), c.changed);
        EXPECT_EQ(marked(r), c.after);
        EXPECT_EQ(told.count(), c.changed > 0 ? 1 : 0) << "told once, and only of a change";
        // The byte total kept with the marks is checked against a fresh sum. After "mark all" it
        // is 4 + 4 + 9 + 9 = 26.
        qint64 bytes = 0;
        for (const DupGroup &g : r.dupGroups())
            for (const FileRef &f : g.members)
                bytes += r.marks().contains(f.path) ? f.size : 0;
        EXPECT_EQ(r.marks().bytes(), bytes);
    }
}

// Over some of the groups only (those a window shows): the marks of the other groups stay.
TEST(MarkRules, RulesOverSomeGroupsLeaveTheOtherGroupsMarksAlone)
{
    // Only the places 0 to 2 exist, so 9 tests the range check and the rules work on the second
    // group alone.
    const std::vector<int> second{1, 9}; // a place out of range is passed over
    // Here "mark all" changes two files, /d/y and /d/sub/z; /d/a keeps its mark, which the same
    // rule over every group would take away. An empty list of places means no group, whereas
    // leaving the argument out means all of them.
    const RuleCase cases[] = {
        {"mark all", {"/d/a"}, [&](RunResults &r) { return MarkAllButOneOfEachGroup(r, second); },
         {"/d/a", "/d/sub/z", "/d/y"}, 2},
        {"unmark all", {"/d/a", "/d/y"}, [&](RunResults &r) { return UnmarkAll(r, second); }, {"/d/a"}, 1},
        {"invert", {"/d/a", "/d/y"}, [&](RunResults &r) { return InvertMarks(r, second); }, {"/d/a", "/d/sub/z"}, 2},
        {"a folder", {}, [&](RunResults &r) { return MarkInFolder(r, "/d", true, second); }, {"/d/y"}, 1},
        {"unmark a folder", {"/d/a", "/d/y"}, [&](RunResults &r) { return MarkInFolder(r, "/d", false, second); },
         {"/d/a"}, 1},
        {"a pattern", {}, [&](RunResults &r) { return MarkMatching(r, "/d/", true, second); }, {"/d/sub/z", "/d/y"}, 2},
        {"no group at all", {"/d/a"}, [](RunResults &r) { return InvertMarks(r, std::vector<int>{}); }, {"/d/a"}, 0},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.name);
        RunResults r;
        fill(r);
        for (const DupGroup &g : r.dupGroups())
            for (const FileRef &f : g.members)
                if (c.before.contains(f.path.bytes()))
                    r.marks().mark(f);
        QSignalSpy told(&r.marks(), &MarkSet::changed);
        EXPECT_EQ(c.rule(r), c.changed);
        EXPECT_EQ(marked(r), c.after);
        // Limiting a rule to some groups does not alter the signal: one for a call that changed
        // something, none for a call that did not.
        EXPECT_EQ(told.count(), c.changed > 0 ? 1 : 0);
    }
}

TEST(MarkRules, PatternsMatchTheBytesOfNamesThatAreNotUtf8)
{
    // The name holds the single byte 0xE9, which is not valid UTF-8. A pattern without glob
    // characters is looked for anywhere in the path, byte by byte.
    EXPECT_TRUE(PathMatches(QByteArray("/d/caf\xe9.txt"), QByteArray("\xe9")));
    EXPECT_TRUE(PathMatches(QByteArray("/d/caf\xe9.txt"), QByteArray("*\xe9.txt")));
    // The letter e is a different byte from 0xE9, so the two do not match, however alike the names
    // look.
    EXPECT_FALSE(PathMatches(QByteArray("/d/cafe.txt"), QByteArray("*\xe9.txt")));
    EXPECT_FALSE(PathMatches(QByteArray("/d/a"), QByteArray("[")));
    // Unescaped, [x] is a set of one character and matches the x alone.
    EXPECT_TRUE(PathMatches(QByteArray("/d/x"), QByteArray("*[x]")));
    EXPECT_TRUE(PathMatches(QByteArray("/d/[x]"), QByteArray("*\\[x\\]"))) << "a bracket itself, escaped";
}

TEST(IgnoredDuplicates, MembersLeaveTheDuplicateListOnlyWithTheirMarksAndTheFilesStay)
{
    RunResults r;
    fill(r);
    // Marks are set before the spies are made, so the count of changed signals below comes from
    // the ignoring alone.
    r.marks().mark(r.dupGroup(0).members[1]); // /d/b
    r.marks().mark(r.dupGroup(1).members[1]); // /d/y
    QSignalSpy ignored(&r, &RunResults::dupFilesIgnored);
    QSignalSpy removed(&r, &RunResults::filesRemoved);
    QSignalSpy marks(&r.marks(), &MarkSet::changed);

    // A path that is in no group is passed over: it is neither counted nor named in the signal.
    EXPECT_EQ(r.ignoreDupFiles({"/d/b", "/nowhere"}), 1);
    ASSERT_EQ(ignored.count(), 1);
    EXPECT_EQ(ignored[0][0].value<QSet<QByteArray>>(), QSet<QByteArray>{"/d/b"});
    // filesRemoved must stay silent, since the files are still on disk and only their place in the
    // duplicate list is gone.
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(marks.count(), 1);
    EXPECT_EQ(marked(r), QStringList{"/d/y"});
    EXPECT_EQ(r.dupGroup(0).members.size(), 2);
    EXPECT_EQ(r.sameGroup(0).members.size(), 2) << "the same-name list keeps it";

    // A whole group: it is no longer listed; the others keep their places.
    EXPECT_EQ(r.ignoreDupGroup(1), 3);
    // The emptied group stays in place 1, so place 2 still means the group of /f/only and numbers
    // held elsewhere remain valid.
    EXPECT_TRUE(r.dupGroup(1).members.isEmpty());
    EXPECT_EQ(r.dupGroup(2).members.size(), 1);
    // Seven files were listed; one was ignored by path and three with their group, which leaves
    // /d/a, /e/c and /f/only.
    EXPECT_EQ(r.dupFilesListed(), 3);
    EXPECT_TRUE(r.marks().isEmpty());
    EXPECT_EQ(ignored.count(), 2);
    // A place out of range and an empty set of paths change nothing and send no signal, so the
    // count stays at two.
    EXPECT_EQ(r.ignoreDupGroup(7), 0);
    EXPECT_EQ(r.ignoreDupFiles({}), 0);
    EXPECT_EQ(ignored.count(), 2);
}

TEST(IgnoredDuplicates, AMembersOtherNamesGoWithItAndTheOthersStay)
{
    RunResults r;
    const int g = r.addDupGroup(3);
    // Equal inodes tie the names together: /a/1 and /b/1 are one file with inode 11, /a/2 and /b/2
    // another with inode 12.
    r.addDupMember(g, ref("/a/1", 3, false, 11));
    r.addDupMember(g, ref("/a/2", 3, false, 12));
    r.addDupOtherName(g, ref("/b/1", 3, false, 11));
    r.addDupOtherName(g, ref("/b/2", 3, false, 12));
    r.completeDupGroup(g);
    // The result counts the member only, although its other name /b/1 leaves the group with it.
    EXPECT_EQ(r.ignoreDupFiles({"/a/1"}), 1);
    ASSERT_EQ(r.dupGroup(0).otherNames.size(), 1);
    EXPECT_EQ(r.dupGroup(0).otherNames[0].path.bytes(), QByteArray("/b/2"));
}

} // namespace
} // namespace tf
