// SPDX-License-Identifier: GPL-3.0-or-later
// A saved list read back: each kind recognised by its header, quoted paths read to their
// bytes, every listed file looked at again (gone, no longer a regular file, changed in size:
// left out and counted), groups of fewer than two files left out, and malformed texts refused
// with a message.
#include "results/ListFileReader.h"
#include "results/ResultTexts.h"
#include "platform/ListFileWriter.h"
#include "support/FixtureTree.h"

#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tf::test {
namespace {

// The list text with ROOT standing for the fixture's root and every line ended in CR LF.
QByteArray listText(const FixtureTree &d, const QByteArray &lines)
{
    // The parameter is const, so the replacements work on a copy and a case's lines can be used
    // again.
    QByteArray text = lines;
    // Each ROOT in the text is replaced, not only one at the start of a line, so a case must not
    // use the word for anything else.
    text.replace("ROOT", d.rootBytes());
    // A case has to end its lines in a bare LF: a CR LF written there would come out as CR CR LF.
    text.replace("\n", "\r\n");
    return text;
}

// What was read, as lines: the kind, each group's size or name, "  " and each member's path
// below the root, and the counts.
QStringList summary(const FixtureTree &d, const ReadList &r)
{
    // The cut is by length: the root's bytes plus one for the slash. It does not check that the
    // path lies below the root, and it does not tidy the rest, so ROOT/a/../a/x would show as
    // a/../a/x.
    const auto rel = [&d](const QByteArray &p) { return QFile::decodeName(p.mid(d.rootBytes().size() + 1)); };
    QStringList out;
    switch (r.kind) {
    // A refused text gives this one line and nothing else, so the refusal cases check the message
    // but not the counts.
    case ListKind::None: return {QStringLiteral("error: ") + r.error};
    case ListKind::Duplicates: out << QStringLiteral("duplicates"); break;
    case ListKind::ZeroLength: out << QStringLiteral("zero-length"); break;
    case ListKind::SameNames: out << QStringLiteral("same names"); break;
    }
    // All three collections are printed whatever the kind is, so an entry put in the wrong one
    // shows up as an extra line and fails the comparison.
    for (const DupGroup &g : r.dupGroups) {
        out << QString::number(g.size);
        for (const FileRef &f : g.members)
            out << QStringLiteral("  ") + rel(f.path);
    }
    for (const ZeroFile &z : r.zeroFiles)
        out << rel(z.file.path);
    for (const SameGroup &g : r.sameGroups) {
        // Both names are shown because they can differ: a group headed X whose members are files
        // called x is expected as "X|x".
        out << g.shownName + QLatin1Char('|') + QFile::decodeName(g.foundName);
        for (const FileRef &f : g.members)
            out << QStringLiteral("  ") + rel(f.path);
    }
    out << QStringLiteral("listed %1, left out %2, groups left out %3").arg(r.listed).arg(r.leftOut).arg(r.groupsLeftOut);
    return out;
}

// One list text and what reading it must give. The name becomes part of the test's name, so it
// must be unique and made of letters and digits only.
struct Case
{
    const char *name;
    const char *tree;
    // Holds the list with ROOT and bare LF; listText turns it into the text that is read.
    QByteArray lines;
    QStringList expected;
};

class ReadListCases : public ::testing::TestWithParam<Case>
{
};

TEST_P(ReadListCases, ReadsTheListAndLooksAtEachFileAgain)
{
    // The tree has to exist while the text is read, since every listed path is looked up on disk,
    // so each case builds its own before the call.
    const Case &c = GetParam();
    FixtureTree d(QString::fromUtf8(c.tree));
    EXPECT_EQ(summary(d, ReadListText(listText(d, c.lines))), c.expected);
}

// The sizes matter, as the headings are checked against them: hello is 5 bytes, 1234567 is 7 and
// 123456 is 6. The entry dir/x/ is a folder and link is a symbolic link, for the paths that are
// not regular files.
const char *const Tree = "a/x=hello\nb/x=hello\nc/x=hello\nd/y=1234567\ne/y=1234567\nz/empty\nz/other\nlong/z=123456\n"
                         "dir/x/\nlink -> a/x\n";

// In the changed-size case the 6-byte group keeps only long/z: a/x has 5 bytes, dir/x is a folder
// and link is a link, so three are left out and the group goes too. The next group loses a/../a/x,
// a second path to a/x, which makes four left out of seven listed. The survivor long/z counts in
// its group, not among the files left out. The totals in title and headings are not held against
// the lines: that title says 6. Line numbers in messages start at 1 and include blank lines.
INSTANTIATE_TEST_SUITE_P(
    Lists, ReadListCases,
    ::testing::Values(
        Case{"DuplicatesAllThere", Tree,
             "Twinfold - List Of Duplicate Files (5 duplicates)\n\n\n5 bytes - 3 duplicates\n\tROOT/a/x\n\tROOT/b/x\n"
             "\tROOT/c/x\n\n7 bytes - 2 duplicates\n\tROOT/d/y\n\tROOT/e/y\n\nTwinfold - End Of List\n",
             {"duplicates", "5", "  a/x", "  b/x", "  c/x", "7", "  d/y", "  e/y", "listed 5, left out 0, groups left out 0"}},
        Case{"DuplicateGoneAndGroupLeftWithOne", Tree,
             "Twinfold - List Of Duplicate Files (5 duplicates)\n\n\n5 bytes - 3 duplicates\n\tROOT/a/x\n\tROOT/gone\n"
             "\tROOT/c/x\n\n7 bytes - 2 duplicates\n\tROOT/d/y\n\tROOT/missing\n\nTwinfold - End Of List\n",
             {"duplicates", "5", "  a/x", "  c/x", "listed 5, left out 2, groups left out 1"}},
        Case{"DuplicateChangedSizeFolderLinkAndSecondPathOfOneFile", Tree,
             "Twinfold - List Of Duplicate Files (6 duplicates)\n\n\n6 bytes - 6 duplicates\n\tROOT/long/z\n"
             "\tROOT/a/x\n\tROOT/dir/x\n\tROOT/link\n\n5 bytes - 3 duplicates\n\tROOT/a/x\n\tROOT/b/x\n\tROOT/a/../a/x\n"
             "\nTwinfold - End Of List\n",
             {"duplicates", "5", "  a/x", "  b/x", "listed 7, left out 4, groups left out 1"}},
        Case{"DuplicateHeadingWithoutCountAndGroupedDigits", "big#12345\ncopy#12345\n",
             "Twinfold - List Of Duplicate Files (2 duplicates)\n\n\n12,345 bytes\n\tROOT/big\n\tROOT/copy\n"
             "\nTwinfold - End Of List\n",
             {"duplicates", "12345", "  big", "  copy", "listed 2, left out 0, groups left out 0"}},
        Case{"ZeroLengthGoneAndNoLongerEmpty", Tree,
             "Twinfold - List Of Zero Length Files (4 files)\n\nROOT/z/empty\nROOT/a/x\nROOT/z/gone\nROOT/z/other\n"
             "\nTwinfold - End Of List\n",
             {"zero-length", "z/empty", "z/other", "listed 4, left out 2, groups left out 0"}},
        Case{"ZeroLengthNameListedTwiceAndReachedAnotherWay", "z/empty\nz/other\nz/sub/\n",
             "Twinfold - List Of Zero Length Files (4 files)\n\nROOT/z/empty\nROOT/z/other\nROOT/z/empty\n"
             "ROOT/z/sub/../empty\n\nTwinfold - End Of List\n",
             {"zero-length", "z/empty", "z/other", "listed 4, left out 2, groups left out 0"}},
        Case{"SameNamesByHeading", Tree,
             "Twinfold - List Of Same Name Files (5 of same name)\n\n\nX - 3 of same name\n\tROOT/a/x\n\tROOT/gone/x\n"
             "\tROOT/c/x\n\nY - 2 of same name\n\tROOT/d/y\n\tROOT/nothing/y\n\nTwinfold - End Of List\n",
             {"same names", "X|x", "  a/x", "  c/x", "listed 5, left out 2, groups left out 1"}},
        Case{"NotAList", Tree, "Shopping list\n\nmilk\n",
             {"error: The file is not a Twinfold list of duplicate, zero-length or same-name files."}},
        Case{"Empty", Tree, "", {"error: The file is empty: it is not a Twinfold list."}},
        Case{"CutShort", Tree, "Twinfold - List Of Duplicate Files (2 duplicates)\n\n\n5 bytes - 2 duplicates\n\tROOT/a/x\n",
             {"error: The list is cut short: its last line is not \"Twinfold - End Of List\"."}},
        Case{"FileBeforeAnyGroup", Tree,
             "Twinfold - List Of Duplicate Files (1 duplicates)\n\n\tROOT/a/x\n\nTwinfold - End Of List\n",
             {"error: Line 3 of the list names a file before any group."}},
        Case{"BadDuplicateHeading", Tree,
             "Twinfold - List Of Duplicate Files (2 duplicates)\n\n\nfive bytes\n\tROOT/a/x\n\nTwinfold - End Of List\n",
             {"error: Line 4 of the list is not the heading of a group of duplicates."}},
        Case{"RelativePath", Tree,
             "Twinfold - List Of Zero Length Files (1 file)\n\nz/empty\n\nTwinfold - End Of List\n",
             {"error: Line 3 of the list does not name a full path."}},
        Case{"QuotedFieldCutShort", Tree,
             "Twinfold - List Of Zero Length Files (1 file)\n\n$'ROOT/z/empty\n\nTwinfold - End Of List\n",
             {"error: Line 3 of the list does not name a full path."}},
        Case{"TextAfterTheEnd", Tree,
             "Twinfold - List Of Zero Length Files (1 file)\n\nROOT/z/empty\n\nTwinfold - End Of List\nROOT/z/other\n",
             {"error: Line 6 of the list follows the end of the list."}}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// Two names of one empty file (hard links) are two names, as a search lists them.
TEST(ReadList, TwoNamesOfOneEmptyFileAreBothReadBack)
{
    FixtureTree d(QStringLiteral("z/empty\n"));
    // The hard link gives both names the same inode, so a reader that told files apart by inode
    // alone would drop the second one. The assertion stops the test if the link could not be made,
    // since the read would then fail for another reason.
    ASSERT_EQ(::link(QFile::encodeName(d.path(QStringLiteral("z/empty"))).constData(),
                     QFile::encodeName(d.path(QStringLiteral("z/again"))).constData()),
              0);
    // Compare the case above where z/sub/../empty is left out: that is another route to the same
    // name in the same folder, while z/again is a name of its own.
    const ReadList r = ReadListText(listText(
        d, "Twinfold - List Of Zero Length Files (2 files)\n\nROOT/z/empty\nROOT/z/again\n\nTwinfold - End Of List\n"));
    EXPECT_EQ(summary(d, r), (QStringList{"zero-length", "z/empty", "z/again", "listed 2, left out 0, groups left out 0"}));
}

// The lists the program writes read back to the same groups, paths with control bytes
// (written quoted) and names that are not UTF-8 included.
TEST(ReadList, ReadsBackWhatTheWindowsWrite)
{
    FixtureTree d;
    // Written as they are, these bytes would end the line in the middle of the name and start a
    // new one with a TAB, which is how a member line begins.
    const QByteArray odd = "a\r\n\tb";
    // A lone 0xE9 byte is not valid UTF-8, so the path must stay bytes all the way; decoding it as
    // UTF-8 and encoding it again would change it.
    const QByteArray latin = "caf\xe9";
    // The name holds the two characters that open a quoted field, and they have to come back as
    // part of the name.
    const QByteArray dollar = "$'x";
    // The content is four bytes long to agree with the group size of 4 given below; with another
    // length the reader would leave the files out as changed in size.
    for (const QByteArray &n : {odd, latin, dollar})
        d.writeBytes(n, "same");
    // These two must be empty, because the zero-length list made from them is checked against the
    // disk as well.
    d.writeBytes("e1");
    d.writeBytes("sub/e1");
    RunResults run;
    FileRef f;
    const int g = run.addDupGroup(4);
    for (const QByteArray &n : {odd, latin, dollar}) {
        // Only the path is filled in. The same FileRef is used again for each member, so whatever
        // else it holds stays as it was made.
        f.path = d.pathBytes(n);
        run.addDupMember(g, f);
    }
    run.completeDupGroup(g);
    SameGroup s;
    s.shownName = QStringLiteral("E1");
    s.foundName = "e1";
    // The same two files go into the same-name group and the zero-length list, so one run can feed
    // all three list writers.
    for (const QByteArray &n : {QByteArray("e1"), QByteArray("sub/e1")}) {
        f.path = d.pathBytes(n);
        s.members.append(f);
        // inDuplicates runs parallel to members, one flag for each at the same index, so the two
        // must grow together.
        s.inDuplicates.append(false);
        ZeroFile z;
        z.file = f;
        run.addZeroFile(z);
    }
    run.addSameGroup(s);

    // The written text goes straight to the reader, without listText, so the line ends and the
    // quoting tested here are the writer's own.
    const ReadList dup = ReadListText(DupListText(run));
    // The checks that guard an index are assertions: on a refused list they end the test here,
    // with the reader's message, before dupGroups[0] is touched.
    ASSERT_EQ(dup.kind, ListKind::Duplicates) << dup.error.toStdString();
    ASSERT_EQ(dup.dupGroups.size(), 1u);
    EXPECT_EQ(dup.dupGroups[0].size, 4);
    ASSERT_EQ(dup.dupGroups[0].members.size(), 3);
    // Paths are compared as bytes and by position, so a change in the order of members fails as
    // well as a changed byte.
    EXPECT_EQ(dup.dupGroups[0].members[0].path, d.pathBytes(odd));
    EXPECT_EQ(dup.dupGroups[0].members[1].path, d.pathBytes(latin));
    EXPECT_EQ(dup.dupGroups[0].members[2].path, d.pathBytes(dollar));
    // No inode was set on the members above, so a value other than zero can only come from looking
    // at the file during the read.
    EXPECT_NE(dup.dupGroups[0].members[0].inode, 0u);

    const ReadList zero = ReadListText(ZeroListText(run));
    ASSERT_EQ(zero.kind, ListKind::ZeroLength);
    ASSERT_EQ(zero.zeroFiles.size(), 2);
    // Two empty files with the same last name in different folders are both kept.
    EXPECT_EQ(zero.zeroFiles[1].file.path, d.pathBytes("sub/e1"));

    const ReadList same = ReadListText(SameListText(run));
    ASSERT_EQ(same.kind, ListKind::SameNames);
    ASSERT_EQ(same.sameGroups.size(), 1u);
    // The heading gives back the shown name in its capitals, although the files themselves are
    // called e1.
    EXPECT_EQ(same.sameGroups[0].shownName, QStringLiteral("E1"));
    EXPECT_EQ(same.sameGroups[0].members.size(), 2);
    EXPECT_EQ(same.leftOut, 0);
}

// A file that cannot be read, or is a folder, is named in the message.
TEST(ReadList, FileThatCannotBeReadIsNamed)
{
    // The tree holds only a folder, so none.txt is a path that does not exist and sub is one that
    // exists but is no file.
    FixtureTree d("sub/\n");
    const ReadList missing = ReadListFile(d.path(QStringLiteral("none.txt")));
    EXPECT_EQ(missing.kind, ListKind::None);
    // Only the start of the message is compared, up to the end of the path, so the reason that
    // follows may differ.
    EXPECT_TRUE(missing.error.startsWith(QStringLiteral("Cannot read the list '") + d.path(QStringLiteral("none.txt"))))
        << missing.error.toStdString();
    const ReadList folder = ReadListFile(d.path(QStringLiteral("sub")));
    EXPECT_EQ(folder.kind, ListKind::None);
    EXPECT_TRUE(folder.error.endsWith(QStringLiteral("it is not a file."))) << folder.error.toStdString();
}

// A file name holds no '/', but it may hold CR, LF and TAB: the same-name list's heading, which
// names it, is quoted then, so that it cannot forge a member line (here "\tVICTIM", which a
// script would take for a relative path), and it reads back as the name.
TEST(ReadList, ASameNameHeadingWithControlBytesForgesNoMember)
{
    FixtureTree d;
    // The name the files really have. Its LF followed by a TAB is what would make a new member
    // line if it were written unquoted.
    const QByteArray name = "a\r\n\tvictim";
    RunResults run;
    SameGroup s;
    // This is the name the heading shows, so the forged line would read VICTIM in capitals, which
    // tells it apart from anything the members' paths could add.
    s.shownName = QStringLiteral("A\r\n\tVICTIM");
    s.foundName = name;
    // Two folders each hold a file of this name, because a group with fewer than two files left
    // would not be read back.
    for (const QByteArray &folder : {QByteArray("x/"), QByteArray("y/")}) {
        d.writeBytes(folder + name, "n");
        FileRef f;
        f.path = d.pathBytes(folder + name);
        s.members.append(f);
        s.inDuplicates.append(false);
    }
    run.addSameGroup(s);

    const QByteArray text = SameListText(run);
    // Splitting at LF alone may leave a CR at the end of a line; that does no harm here, as only
    // the first byte is looked at.
    const QList<QByteArray> lines = text.split('\n');
    // Two members give two lines that start with a TAB. An unquoted heading would make it three,
    // and unquoted members as well would make it five, since each path holds the same LF and TAB.
    int members = 0;
    for (const QByteArray &line : lines)
        if (line.startsWith('\t'))
            ++members;
    EXPECT_EQ(members, 2) << text.constData();
    EXPECT_FALSE(text.contains("\n\tVICTIM")) << text.constData();

    // Quoting must also be undone: the heading and the paths have to come back with their CR, LF
    // and TAB.
    const ReadList back = ReadListText(text);
    ASSERT_EQ(back.kind, ListKind::SameNames) << back.error.toStdString();
    ASSERT_EQ(back.sameGroups.size(), 1u);
    EXPECT_EQ(back.sameGroups[0].shownName, s.shownName);
    ASSERT_EQ(back.sameGroups[0].members.size(), 2);
    EXPECT_EQ(back.sameGroups[0].members[0].path, d.pathBytes("x/" + name));
}

// Every listed path that is not read back is named with why, group by group: a duplicate list
// names one file once in the whole list, a same-name list once in each group.
TEST(ReadList, EachFileLeftOutIsNamedWithItsReason)
{
    FixtureTree d(QString::fromUtf8(Tree));
    // Gives "path: reason" for each entry in the order the reader recorded them, so the order is
    // tested too.
    const auto named = [&d](const ReadList &r) {
        QStringList out;
        for (const LeftOutFile &f : r.leftOutFiles)
            out << QFile::decodeName(f.path.mid(d.rootBytes().size() + 1)) + QStringLiteral(": ") + f.reason;
        return out;
    };
    // In group one only a/x passes, and in group two only d/y, so both groups go. Group three
    // keeps b/x and a/../a/x: a/x was listed before, but in a group that was left out, so its file
    // is free again. Group four then loses b/x, which group three holds, and c/x remains alone.
    const ReadList dup = ReadListText(listText(
        d, "Twinfold - List Of Duplicate Files (10 duplicates)\n\n\n5 bytes - 4 duplicates\n\tROOT/a/x\n\tROOT/gone\n"
           "\tROOT/link\n\tROOT/long/z\n\n7 bytes - 2 duplicates\n\tROOT/d/y\n\tROOT/dir/x\n\n"
           "5 bytes - 2 duplicates\n\tROOT/b/x\n\tROOT/a/../a/x\n\n5 bytes - 2 duplicates\n\tROOT/c/x\n\tROOT/b/x\n"
           "\nTwinfold - End Of List\n"));
    ASSERT_EQ(dup.kind, ListKind::Duplicates) << dup.error.toStdString();
    // Within a group the files that failed come first, and the sole survivor follows once the
    // group is done. That is why a/x stands after long/z although it is listed before it.
    EXPECT_EQ(named(dup), (QStringList{"gone: it is gone, or no longer a regular file",
                                       "link: it is gone, or no longer a regular file",
                                       "long/z: it changed in size",
                                       "a/x: it is the only file of its group left",
                                       "dir/x: it is gone, or no longer a regular file",
                                       "d/y: it is the only file of its group left",
                                       "b/x: it names a file listed before it",
                                       "c/x: it is the only file of its group left"}));
    // Eight files are named but only five are counted: gone, link, long/z, dir/x and b/x. The
    // three survivors of groups that fell below two are counted through groupsLeftOut.
    EXPECT_EQ(dup.leftOut, 5);
    EXPECT_EQ(dup.groupsLeftOut, 3);
    // The second name of a file whose own group was left out is read back.
    ASSERT_EQ(dup.dupGroups.size(), 1u);
    EXPECT_EQ(dup.dupGroups[0].members.size(), 2);

    // A file in this list has to be empty still, so a/x with its five bytes gets a reason of its
    // own and not the one about a changed size.
    const ReadList zero = ReadListText(
        listText(d, "Twinfold - List Of Zero Length Files (2 files)\n\nROOT/z/empty\nROOT/a/x\n\nTwinfold - End Of List\n"));
    EXPECT_EQ(named(zero), QStringList{"a/x: it is no longer empty"});

    // The file a/x stands in both groups and stays in both; in a duplicate list the second mention
    // would be left out.
    const ReadList same = ReadListText(
        listText(d, "Twinfold - List Of Same Name Files (4 of same name)\n\n\nX - 2 of same name\n\tROOT/a/x\n"
                    "\tROOT/b/x\n\nX - 2 of same name\n\tROOT/a/x\n\tROOT/c/x\n\nTwinfold - End Of List\n"));
    EXPECT_TRUE(same.leftOutFiles.isEmpty()) << named(same).join(QLatin1Char('|')).toStdString();
    // Two groups under the same heading stay two groups and are not merged.
    EXPECT_EQ(same.sameGroups.size(), 2u);
}

} // namespace
} // namespace tf::test
