// SPDX-License-Identifier: GPL-3.0-or-later
// The run's result set: files removed and renamed leave, or are renamed in, every list at once,
// and each list then counts what it holds.
#include "results/ResultTexts.h"
#include "results/RunResults.h"

#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>

namespace tf {
namespace {

FileRef ref(const char *path, qint64 size = 0)
{
    FileRef f;
    f.path = path;
    f.size = size;
    return f;
}

// Two duplicate groups (of three and two files), two zero-length files and a same-name group
// whose first file is also a duplicate.
void fill(RunResults &r)
{
    const int g = r.addDupGroup(4);
    for (const char *p : {"/d/a", "/d/b", "/d/c"})
        r.addDupMember(g, ref(p, 4));
    r.completeDupGroup(g);
    const int h = r.addDupGroup(9);
    for (const char *p : {"/e/x", "/e/y"})
        r.addDupMember(h, ref(p, 9));
    r.completeDupGroup(h);
    for (const char *p : {"/z/1", "/z/2"}) {
        ZeroFile z;
        z.file = ref(p);
        r.addZeroFile(z);
    }
    SameGroup s;
    s.shownName = QStringLiteral("A");
    s.members = {ref("/d/a"), ref("/f/a")};
    s.inDuplicates = {true, false};
    r.addSameGroup(s);
}

// A list text as its lines between the header and the footer, the header first, " / " apart.
QString lines(const QByteArray &list)
{
    QStringList out;
    for (const QByteArray &l : list.split('\n')) {
        // Trimming takes off the CR and the TAB before a member, and blank lines are dropped, so
        // these comparisons say nothing about indentation or spacing.
        const QByteArray line = l.trimmed();
        if (!line.isEmpty() && line != "Twinfold - End Of List")
            out.append(QString::fromUtf8(line));
    }
    return out.join(QStringLiteral(" / "));
}

// One call on the result set, so that a row of the table can describe a sequence of them.
struct Change
{
    enum Kind { Remove, Rename } kind;
    // A removal may hold several paths for a single call; a rename must hold exactly two, since
    // they are read by index.
    QList<QByteArray> paths; // Remove: the paths; Rename: from, to
};

} // namespace

// Each row starts from the same filled set, applies its changes in order and compares the texts of
// all three lists, so a change that reaches a list it should not touch is noticed as well.
TEST(RunResults, RemovalsAndRenamesReachEveryListAndTheCountsFollow)
{
    const struct
    {
        const char *what;
        QList<Change> changes;
        // The header counts the files still listed: 3 + 2 = 5 duplicates at first, 4 once /d/a is
        // gone, 3 once both files of the pair are. A group with one file left stays listed under a
        // heading without a count.
        const char *dups, *zero, *same;
        // Counts calls that changed something, not paths: removing /e/y and /e/x together is 1,
        // and paths listed nowhere give 0. In the last row the rename and the removal by the new
        // path count, but the removal by the old path finds nothing, which makes 2.
        int told; // filesRemoved and fileRenamed emitted
    } cases[] = {
        {"nothing changed", {},
         "Twinfold - List Of Duplicate Files (5 duplicates) / 4 bytes - 3 duplicates / /d/a / /d/b / /d/c"
         " / 9 bytes - 2 duplicates / /e/x / /e/y",
         "Twinfold - List Of Zero Length Files (2 files) / /z/1 / /z/2",
         "Twinfold - List Of Same Name Files (2 of same name) / A - 2 of same name / /d/a / /f/a", 0},
        {"a file in a duplicate and a same-name group", {{Change::Remove, {"/d/a"}}},
         "Twinfold - List Of Duplicate Files (4 duplicates) / 4 bytes - 2 duplicates / /d/b / /d/c"
         " / 9 bytes - 2 duplicates / /e/x / /e/y",
         "Twinfold - List Of Zero Length Files (2 files) / /z/1 / /z/2",
         "Twinfold - List Of Same Name Files (1 of same name) / A / /f/a", 1},
        {"a pair left with one file reads its size alone", {{Change::Remove, {"/e/x"}}},
         "Twinfold - List Of Duplicate Files (4 duplicates) / 4 bytes - 3 duplicates / /d/a / /d/b / /d/c"
         " / 9 bytes / /e/y",
         "Twinfold - List Of Zero Length Files (2 files) / /z/1 / /z/2",
         "Twinfold - List Of Same Name Files (2 of same name) / A - 2 of same name / /d/a / /f/a", 1},
        {"a group left with no file is not listed", {{Change::Remove, {"/e/y", "/e/x"}}},
         "Twinfold - List Of Duplicate Files (3 duplicates) / 4 bytes - 3 duplicates / /d/a / /d/b / /d/c",
         "Twinfold - List Of Zero Length Files (2 files) / /z/1 / /z/2",
         "Twinfold - List Of Same Name Files (2 of same name) / A - 2 of same name / /d/a / /f/a", 1},
        {"a zero-length file, then the other", {{Change::Remove, {"/z/1"}}, {Change::Remove, {"/z/2"}}},
         "Twinfold - List Of Duplicate Files (5 duplicates) / 4 bytes - 3 duplicates / /d/a / /d/b / /d/c"
         " / 9 bytes - 2 duplicates / /e/x / /e/y",
         "Twinfold - List Of Zero Length Files (0 file)",
         "Twinfold - List Of Same Name Files (2 of same name) / A - 2 of same name / /d/a / /f/a", 2},
        {"a path listed nowhere", {{Change::Remove, {"/nowhere"}}, {Change::Rename, {"/nowhere", "/x"}}},
         "Twinfold - List Of Duplicate Files (5 duplicates) / 4 bytes - 3 duplicates / /d/a / /d/b / /d/c"
         " / 9 bytes - 2 duplicates / /e/x / /e/y",
         "Twinfold - List Of Zero Length Files (2 files) / /z/1 / /z/2",
         "Twinfold - List Of Same Name Files (2 of same name) / A - 2 of same name / /d/a / /f/a", 0},
        {"a rename reaches every list that names the file",
         {{Change::Rename, {"/d/a", "/g/a"}}, {Change::Rename, {"/z/2", "/z/3"}}},
         "Twinfold - List Of Duplicate Files (5 duplicates) / 4 bytes - 3 duplicates / /g/a / /d/b / /d/c"
         " / 9 bytes - 2 duplicates / /e/x / /e/y",
         "Twinfold - List Of Zero Length Files (2 files) / /z/1 / /z/3",
         "Twinfold - List Of Same Name Files (2 of same name) / A - 2 of same name / /g/a / /f/a", 2},
        {"a renamed file removed by its new path",
         {{Change::Rename, {"/d/a", "/g/a"}}, {Change::Remove, {"/d/a"}}, {Change::Remove, {"/g/a"}}},
         "Twinfold - List Of Duplicate Files (4 duplicates) / 4 bytes - 2 duplicates / /d/b / /d/c"
         " / 9 bytes - 2 duplicates / /e/x / /e/y",
         "Twinfold - List Of Zero Length Files (2 files) / /z/1 / /z/2",
         "Twinfold - List Of Same Name Files (1 of same name) / A / /f/a", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RunResults r;
        fill(r);
        // The spies are made after the set is filled, so they record just what the row's changes
        // emit.
        QSignalSpy removed(&r, &RunResults::filesRemoved);
        QSignalSpy renamed(&r, &RunResults::fileRenamed);
        for (const Change &ch : c.changes) {
            if (ch.kind == Change::Remove)
                r.removeFiles(ch.paths);
            else
                r.renameFile(ch.paths[0], ch.paths[1]);
        }
        EXPECT_EQ(lines(DupListText(r)), QString::fromUtf8(c.dups));
        EXPECT_EQ(lines(ZeroListText(r)), QString::fromUtf8(c.zero));
        EXPECT_EQ(lines(SameListText(r)), QString::fromUtf8(c.same));
        // The two signals are added up, so a row pins how many were sent and not which of them.
        EXPECT_EQ(removed.size() + renamed.size(), c.told);
    }
}

TEST(RunResults, ObserversAreToldOnceWithThePathsThatWereListed)
{
    RunResults r;
    fill(r);
    QSignalSpy removed(&r, &RunResults::filesRemoved);
    // The return value counts entries taken out of lists: two for /d/a, one for /z/1 and none for
    // /nowhere. The signal carries a set of paths, so /d/a is in it once and /nowhere is missing.
    EXPECT_EQ(r.removeFiles({"/d/a", "/z/1", "/nowhere"}), 3); // /d/a is in two lists
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][0].value<QSet<QByteArray>>(), (QSet<QByteArray>{"/d/a", "/z/1"}));
    // The same-name group's marks of duplicates stay beside the members left.
    ASSERT_EQ(r.sameGroup(0).members.size(), 1);
    // The mark left is the one of /f/a. Had the member gone without its mark, the true of /d/a
    // would now stand beside the wrong file.
    EXPECT_EQ(r.sameGroup(0).inDuplicates, QList<bool>{false});
}

// The marks of a result set's duplicate members follow its files: a file removed takes its mark
// with it, a renamed one keeps it under its new path, and each change is told once, after the
// result set's own signal.
TEST(MarkSet, MarksFollowTheFilesOfTheResultsAndEachChangeIsToldOnce)
{
    const struct
    {
        const char *what;
        QList<Change> changes;
        QList<QByteArray> marked; // afterwards, sorted
        qint64 bytes;
        int told; // MarkSet::changed after the marks were set
    } cases[] = {
        {"nothing changed", {}, {"/d/a", "/d/b", "/e/x"}, 17, 0},
        {"a marked file removed", {{Change::Remove, {"/d/a"}}}, {"/d/b", "/e/x"}, 13, 1},
        {"an unmarked file removed", {{Change::Remove, {"/d/c", "/z/1"}}}, {"/d/a", "/d/b", "/e/x"}, 17, 0},
        {"a group's marked files removed at once", {{Change::Remove, {"/d/a", "/d/b"}}}, {"/e/x"}, 9, 1},
        {"a marked file renamed", {{Change::Rename, {"/d/a", "/g/a"}}}, {"/d/b", "/e/x", "/g/a"}, 17, 1},
        {"renamed, then removed by its new path",
         {{Change::Rename, {"/e/x", "/h/x"}}, {Change::Remove, {"/e/x"}}, {Change::Remove, {"/h/x"}}},
         {"/d/a", "/d/b"}, 8, 2},
        {"an unmarked file renamed", {{Change::Rename, {"/d/c", "/g/c"}}}, {"/d/a", "/d/b", "/e/x"}, 17, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RunResults r;
        fill(r);
        for (const FileRef &f : {r.dupGroup(0).members[0], r.dupGroup(0).members[1], r.dupGroup(1).members[0]})
            ASSERT_TRUE(r.marks().mark(f));
        QStringList order; // which signal came when
        QObject::connect(&r, &RunResults::filesRemoved, [&] { order.append(QStringLiteral("removed")); });
        QObject::connect(&r, &RunResults::fileRenamed, [&] { order.append(QStringLiteral("renamed")); });
        QObject::connect(&r.marks(), &MarkSet::changed, [&] { order.append(QStringLiteral("marks")); });
        for (const Change &ch : c.changes) {
            if (ch.kind == Change::Remove)
                r.removeFiles(ch.paths);
            else
                r.renameFile(ch.paths[0], ch.paths[1]);
        }
        QList<QByteArray> marked;
        for (const PathRef &p : r.marks().paths())
            marked.append(p.bytes());
        std::sort(marked.begin(), marked.end());
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ(r.marks().size(), c.marked.size());
        EXPECT_EQ(r.marks().bytes(), c.bytes);
        EXPECT_EQ(order.count(QStringLiteral("marks")), c.told);
        // The windows' nodes follow the result set's signal first, then the marks.
        for (qsizetype i = 0; i < order.size(); ++i) {
            if (order[i] == QStringLiteral("marks")) {
                EXPECT_TRUE(i > 0 && order[i - 1] != QStringLiteral("marks")) << order.join(u' ').toStdString();
            }
        }
    }
}

TEST(MarkSet, AReferenceFileIsNeverMarkedAndANewPassEmptiesTheMarks)
{
    RunResults r;
    fill(r);
    QSignalSpy told(&r.marks(), &MarkSet::changed);
    FileRef reference = r.dupGroup(0).members[2];
    reference.reference = true;
    EXPECT_FALSE(r.marks().mark(reference));
    EXPECT_TRUE(r.marks().mark(r.dupGroup(0).members[0]));
    EXPECT_FALSE(r.marks().mark(r.dupGroup(0).members[0])) << "marked already";
    EXPECT_EQ(told.size(), 1);
    // A choice of marks made aside replaces them all, told once.
    MarkSet choice;
    for (const FileRef &f : {r.dupGroup(0).members[1], r.dupGroup(1).members[1], reference})
        choice.mark(f);
    r.marks().takeMarks(choice);
    EXPECT_EQ(told.size(), 2);
    EXPECT_TRUE(choice.isEmpty());
    EXPECT_FALSE(r.marks().contains(r.dupGroup(0).members[0].path));
    EXPECT_TRUE(r.marks().contains(QByteArray("/d/b")));
    EXPECT_FALSE(r.marks().contains(reference.path));
    EXPECT_EQ(r.marks().size(), 2);
    EXPECT_EQ(r.marks().bytes(), 13);
    EXPECT_TRUE(r.marks().unmark(QByteArray("/d/b")));
    EXPECT_FALSE(r.marks().unmark(QByteArray("/d/b")));
    EXPECT_EQ(told.size(), 3);
    r.clearDuplicates();
    EXPECT_TRUE(r.marks().isEmpty());
    EXPECT_EQ(r.marks().bytes(), 0);
    EXPECT_EQ(told.size(), 4);
    r.clearDuplicates();
    EXPECT_EQ(told.size(), 4) << "no marks, nothing told";
}

// The members that share their group's storage are a set of the marks' kind: they follow
// renames and removals and go with a new pass.
TEST(RunResults, TheSharingFilesFollowTheResultsAsTheMarksDo)
{
    RunResults r;
    fill(r);
    ASSERT_TRUE(r.sharing().mark(r.dupGroup(0).members[0])); // /d/a
    ASSERT_TRUE(r.sharing().mark(r.dupGroup(1).members[0])); // /e/x
    QSignalSpy told(&r.sharing(), &MarkSet::changed);
    r.renameFile("/d/a", "/g/a");
    r.removeFiles({"/e/x"});
    EXPECT_EQ(told.size(), 2);
    EXPECT_TRUE(r.sharing().contains(QByteArray("/g/a")));
    EXPECT_EQ(r.sharing().size(), 1);
    EXPECT_TRUE(r.marks().isEmpty()) << "the marks are a set of their own";
    r.clearDuplicates();
    EXPECT_TRUE(r.sharing().isEmpty());
}

// A name an action made a link to another file takes that file's facts in every list that names
// it; the action's own change of a file's status change time reaches every entry of that file
// that was as the action found it, and no other.
TEST(RunResults, ALinkedNameTakesItsNewFileAndAnOwnChangeReachesEveryEntryOfTheFile)
{
    RunResults r;
    fill(r);
    FileRef kept = ref("/k", 4);
    kept.device = 7;
    kept.inode = 70;
    kept.time = 5;
    kept.changedNs = 99;
    r.nameNowOf("/d/a", kept);
    for (const FileRef &f : {r.dupGroup(0).members[0], r.sameGroup(0).members[0]}) {
        EXPECT_EQ(f.path.bytes(), QByteArray("/d/a"));
        EXPECT_EQ(f.device, 7u);
        EXPECT_EQ(f.inode, 70u);
        EXPECT_EQ(f.time, 5);
        EXPECT_EQ(f.changedNs, 99);
    }
    EXPECT_EQ(r.dupGroup(0).members[1].inode, 0u) << "another name of the list is left alone";

    // /e/x names the same file, but was recorded before some other change of it.
    FileRef stale = kept;
    stale.changedNs = 50;
    r.nameNowOf("/e/x", stale);
    r.takeOwnChange(7, 70, 99, 123);
    EXPECT_EQ(r.dupGroup(0).members[0].changedNs, 123);
    EXPECT_EQ(r.sameGroup(0).members[0].changedNs, 123);
    EXPECT_EQ(r.dupGroup(1).members[0].changedNs, 50);
}

TEST(ResultTexts, GroupTextsCountWhatIsListed)
{
    DupGroup g;
    g.size = 12345;
    g.members = {ref("/a"), ref("/b")};
    // The count is held back until the group is marked complete, though it already has two
    // members.
    EXPECT_EQ(DupGroupText(g), QStringLiteral("12,345 bytes")) << "a group the pass did not complete";
    g.complete = true;
    EXPECT_EQ(DupGroupText(g), QStringLiteral("12,345 bytes - 2 duplicates"));
    g.members.removeLast();
    // A complete group with one member left has no duplicates to count, so its text falls back to
    // the size.
    EXPECT_EQ(DupGroupText(g), QStringLiteral("12,345 bytes"));
    g.size = 1;
    EXPECT_EQ(DupGroupText(g), QStringLiteral("1 byte"));

    SameGroup s;
    // The name itself holds " - ", the same characters that come before the count, and must appear
    // whole.
    s.shownName = QStringLiteral("A - B.TXT");
    s.members = {ref("/x/a - b.txt"), ref("/y/a - b.txt"), ref("/z/A - B.txt")};
    EXPECT_EQ(SameGroupText(s), QStringLiteral("A - B.TXT - 3 of same name"));
    s.members.removeLast();
    EXPECT_EQ(SameGroupText(s), QStringLiteral("A - B.TXT - 2 of same name"));
    s.members.removeLast();
    // A single file shares its name with no other, so the heading is the name alone.
    EXPECT_EQ(SameGroupText(s), QStringLiteral("A - B.TXT"));
}

// A long list is handed on in pieces of whole lines, a sink that refuses stops it at once, and
// the pieces join to exactly the list's text.
TEST(ResultTexts, LongListsGoOutInPiecesOfWholeLinesThatJoinToTheText)
{
    RunResults r;
    // Long names make the lists big with few entries: each path is over 200 bytes, so 2000 groups
    // of two come to more than 800,000 bytes.
    const QByteArray longName(200, 'n');
    for (int i = 0; i < 2000; ++i) {
        const int g = r.addDupGroup(100 + i);
        // The CR at the end of this name must not pass for a line end in the text, so the list
        // also carries names that need quoting.
        r.addDupMember(g, ref(QByteArray("/d/" + QByteArray::number(i) + "/" + longName + "\r").constData()));
        r.addDupMember(g, ref(QByteArray("/e/" + QByteArray::number(i) + "/" + longName).constData()));
        r.completeDupGroup(g);
        ZeroFile z;
        z.file = ref(QByteArray("/z/" + QByteArray::number(i) + longName).constData());
        r.addZeroFile(z);
        SameGroup s;
        s.shownName = QStringLiteral("N") + QString::number(i);
        s.members = {ref(QByteArray("/x/" + longName).constData()), ref(QByteArray("/y/" + longName).constData())};
        s.inDuplicates = {false, false};
        r.addSameGroup(s);
    }
    // No pass has run here, so the test sets the marks that say so itself.
    r.sameNamesRan = r.zeroLengthRan = r.duplicatesRan = true;
    // Pairs the function that hands a list on in pieces with the one that returns it whole, so the
    // same checks serve all three lists.
    struct Case
    {
        const char *list;
        bool (*to)(const RunResults &, const ListFileSink &);
        QByteArray (*text)(const RunResults &);
    };
    const Case cases[] = {
        {"duplicates", DupListTo, DupListText},
        {"zero-length", ZeroListTo, ZeroListText},
        {"same-name", SameListTo, SameListText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        QList<QByteArray> pieces;
        EXPECT_TRUE(c.to(r, [&](const QByteArray &piece) {
            pieces.append(piece);
            return true;
        }));
        // More than two pieces are needed for the refusal below as well: the sink refuses the
        // second, and there must be a further one that could wrongly follow.
        ASSERT_GT(pieces.size(), 2) << "a list of this length is not held whole";
        QByteArray joined;
        for (const QByteArray &piece : pieces) {
            EXPECT_TRUE(piece.endsWith("\r\n"));
            // A piece may pass the nominal size, because it ends at a line's end and not at a
            // fixed byte; the allowance leaves ample room for the lines of this test.
            EXPECT_LE(piece.size(), ListPieceBytes + 4096);
            joined += piece;
        }
        EXPECT_EQ(joined, c.text(r));
        int calls = 0;
        // The sink accepts the first piece (1 < 2) and refuses the second (2 < 2 is false), and
        // the refusal must come back as the function's result.
        EXPECT_FALSE(c.to(r, [&](const QByteArray &) { return ++calls < 2; }));
        EXPECT_EQ(calls, 2) << "no piece follows a refused one";
    }
}

} // namespace tf
