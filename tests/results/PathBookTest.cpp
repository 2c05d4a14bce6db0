// SPDX-License-Identifier: GPL-3.0-or-later
// Result members name their paths by a place in a path book: the exact bytes read back,
// equal paths compare and hash alike however they are stored, a list outlives the table that
// made it, a renamed file's new path is shared by every list that names it, a list read back
// from a file keeps its paths in one book of its own, a tree node keeps the place (and the
// book) of the member it shows, and several threads read one book at once.
#include "paths/PathBook.h"
#include "results/ListFileReader.h"
#include "results/RunResults.h"
#include "run/FileTable.h"
#include "support/FixtureTree.h"
#include "support/PrintBytes.h"
#include "windows/tree/TreeModel.h"

#include <QSet>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tf::test {
namespace {

// Paths of bytes that are not UTF-8, a bare name, a folder alone and the empty path.
const QList<QByteArray> Paths = {
    QByteArray("/data/\xff\xfe/caf\xe9.txt"),
    QByteArray("/data/\xff\xfe/line\nbreak\x80"),
    QByteArray("/data/plain"),
    QByteArray("bare-name"),
    QByteArray("/only/folder/"),
    QByteArray(),
};

// Fills the table with one record for each path (in the order given), so that the records'
// paths are places in the table's book.
void fillTable(FileTable &table, const QList<QByteArray> &paths)
{
    table.sizeTo(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i)
        table.setPath(i + 1, paths[i]);
}

class PathBookTest : public ::testing::Test
{
protected:
    FileTable table;
};

TEST_F(PathBookTest, APathFormedFromTheBookReadsBackItsExactBytes)
{
    fillTable(table, Paths);
    for (qsizetype i = 0; i < Paths.size(); ++i) {
        const FileRef f = FileRef::of(table, table(i + 1));
        EXPECT_EQ(f.path.bytes(), Paths[i]);
        EXPECT_EQ(QByteArray(f.path), Paths[i]);
        EXPECT_EQ(f.path.size(), Paths[i].size());
        EXPECT_EQ(f.path.isEmpty(), Paths[i].isEmpty());
        EXPECT_TRUE(f.path == Paths[i]);
        EXPECT_TRUE(f.path.equals(Paths[i]));
        const qsizetype slash = Paths[i].lastIndexOf('/');
        EXPECT_EQ(f.path.name().toByteArray(), Paths[i].mid(slash + 1));
        EXPECT_EQ(f.path.folder().toByteArray(), Paths[i].left(slash + 1));
        QByteArray into("some longer bytes that were there before the path was formed");
        f.path.formInto(into);
        EXPECT_EQ(into, Paths[i]);
    }
}

TEST_F(PathBookTest, EqualPathsCompareAndHashAlikeHoweverTheyAreStored)
{
    // The table stores a record's folder and name apart; a path of its own is split at its last
    // '/'; here the same bytes are also split where the table never would.
    const QByteArray whole("/a/b\xc3/c");
    table.sizeTo(1);
    const quint32 folder = table.addFolder("/a/");
    table.setName(table(1), folder, "b\xc3/c");
    const PathRef inTable = table.refOf(table(1));
    const PathRef own(whole);
    ASSERT_EQ(inTable.folder().toByteArray(), QByteArray("/a/"));
    ASSERT_EQ(own.folder().toByteArray(), QByteArray("/a/b\xc3/"));
    EXPECT_TRUE(inTable == own);
    EXPECT_FALSE(inTable != own);
    EXPECT_FALSE(inTable.sharesBytesWith(own));
    EXPECT_EQ(qHash(inTable, 7), qHash(own, 7));
    const QSet<PathRef> set{own};
    EXPECT_TRUE(set.contains(inTable));
    EXPECT_FALSE(set.contains(PathRef(QByteArray("/a/b\xc3/d"))));

    // The order is the byte order of the whole paths, bytes above 0x7f after the others.
    const QList<QByteArray> ordered = {"/a", "/a/", "/a/b", "/a/b/c", "/a/bc", "/a/b\x7f", "/a/b\x80", "/b"};
    for (qsizetype i = 0; i < ordered.size(); ++i)
        for (qsizetype j = 0; j < ordered.size(); ++j) {
            EXPECT_EQ(PathRef(ordered[i]) < PathRef(ordered[j]), ordered[i] < ordered[j]) << i << " " << j;
            EXPECT_EQ(PathRef(ordered[i]) == PathRef(ordered[j]), i == j) << i << " " << j;
        }
}

TEST_F(PathBookTest, AListOutlivesTheTableThatMadeIt)
{
    fillTable(table, Paths);
    RunResults results;
    for (qsizetype i = 1; i <= table.size(); ++i) {
        ZeroFile z;
        z.file = FileRef::of(table, table(i));
        results.addZeroFile(z);
    }
    const PathBook *book = results.zeroFiles().first().file.path.book();
    EXPECT_EQ(book, &table.book());

    // Another run: the table is emptied and filled again with other paths.
    table.erase();
    fillTable(table, {QByteArray("/other/run/x"), QByteArray("/other/run/y")});
    EXPECT_NE(&table.book(), book);

    EXPECT_EQ(results.zeroPaths(), Paths);
    EXPECT_EQ(results.zeroFiles().first().file.path.book(), book);
    EXPECT_EQ(table.pathOf(1), QByteArray("/other/run/x"));
}

TEST_F(PathBookTest, ARenamedFileSharesItsNewPathAcrossTheListsAndLeavesTheOthersInTheBook)
{
    fillTable(table, {QByteArray("/r/one"), QByteArray("/r/two"), QByteArray("/r/three")});
    RunResults results;
    const int g = results.addDupGroup(0);
    results.addDupMember(g, FileRef::of(table, table(1)));
    results.addDupMember(g, FileRef::of(table, table(2)));
    ZeroFile z;
    z.file = FileRef::of(table, table(1));
    results.addZeroFile(z);
    SameGroup s;
    s.members = {FileRef::of(table, table(1)), FileRef::of(table, table(3))};
    s.inDuplicates = {true, false};
    results.addSameGroup(s);

    const QByteArray to("/r/\xe9new");
    ASSERT_TRUE(results.renameFile("/r/one", to));

    const PathRef &inDups = results.dupGroup(0).members[0].path;
    const PathRef &inZero = results.zeroFiles()[0].file.path;
    const PathRef &inSame = results.sameGroup(0).members[0].path;
    EXPECT_EQ(inDups.bytes(), to);
    EXPECT_TRUE(inDups.sharesBytesWith(inZero));
    EXPECT_TRUE(inDups.sharesBytesWith(inSame));
    EXPECT_NE(inDups.book(), &table.book());
    // The other members still name their places in the table's book.
    EXPECT_EQ(results.dupGroup(0).members[1].path.book(), &table.book());
    EXPECT_EQ(results.dupGroup(0).members[1].path.bytes(), QByteArray("/r/two"));
    EXPECT_EQ(results.sameGroup(0).members[1].path.bytes(), QByteArray("/r/three"));
    // The renamed file leaves every list by its new path.
    EXPECT_EQ(results.removeFiles({to}), 3);
    EXPECT_TRUE(results.zeroFiles().isEmpty());
}

TEST_F(PathBookTest, AListReadBackKeepsItsPathsInOneBookOfItsOwn)
{
    FixtureTree d;
    d.writeBytes("f\xff/a", "x");
    d.writeBytes("f\xff/b", "x");
    d.writeBytes("g/a", "x");
    QByteArray text = "Twinfold - List Of Same Name Files (1 groups)\r\nA\r\n";
    for (const char *p : {"/f\xff/a", "/g/a"})
        text += "\t" + d.rootBytes() + p + "\r\n";
    text += "Twinfold - End Of List\r\n";

    const ReadList r = ReadListText(text);
    ASSERT_EQ(r.kind, ListKind::SameNames) << r.error.toStdString();
    ASSERT_EQ(r.sameGroups.size(), 1u);
    const SameGroup &g = r.sameGroups[0];
    ASSERT_EQ(g.members.size(), 2);
    EXPECT_EQ(g.members[0].path.bytes(), d.pathBytes("f\xff/a"));
    EXPECT_EQ(g.members[1].path.bytes(), d.pathBytes("g/a"));
    EXPECT_EQ(g.foundName, QByteArray("a"));
    EXPECT_NE(g.members[0].path.book(), nullptr);
    EXPECT_EQ(g.members[0].path.book(), g.members[1].path.book());
}

TEST_F(PathBookTest, ATreeNodeKeepsTheMembersPlaceAndStaysValidWhenTheResultsChange)
{
    fillTable(table, {QByteArray("/t/\xfe/a"), QByteArray("/t/b")});
    RunResults results;
    const int g = results.addDupGroup(0);
    results.addDupMember(g, FileRef::of(table, table(1)));
    results.addDupMember(g, FileRef::of(table, table(2)));

    TreeModel tree;
    tree.addTopLevel(QStringLiteral("G"), QStringLiteral("group"), Picture::Closed);
    const int a = tree.addFile(QStringLiteral("G"), results.dupGroup(0).members[0].path, Picture::Leaf);
    const int b = tree.addFile(QStringLiteral("G"), results.dupGroup(0).members[1].path, Picture::Leaf);
    EXPECT_TRUE(tree.pathRef(a).sharesBytesWith(results.dupGroup(0).members[0].path));
    EXPECT_EQ(tree.text(a), QFile::decodeName(QByteArray("/t/\xfe/a")));

    // The files leave the lists, the lists are emptied and the table is erased: the nodes
    // still name their files.
    results.removeFiles({QByteArray("/t/\xfe/a")});
    results.clear();
    table.erase();
    fillTable(table, {QByteArray("/else")});
    EXPECT_EQ(tree.path(a), QByteArray("/t/\xfe/a"));
    EXPECT_EQ(tree.path(b), QByteArray("/t/b"));

    // A node given a new path names it from then on.
    tree.setPath(b, QByteArray("/t/c"));
    EXPECT_EQ(tree.path(b), QByteArray("/t/c"));
    EXPECT_EQ(tree.text(b), QStringLiteral("/t/c"));
}

TEST_F(PathBookTest, SeveralThreadsReadOneBookAtOnce)
{
    QList<QByteArray> paths;
    for (int i = 0; i < 2000; ++i)
        paths.append(QByteArray("/m/") + QByteArray::number(i % 37) + "/\xf0name" + QByteArray::number(i));
    fillTable(table, paths);
    std::vector<FileRef> refs;
    for (qsizetype i = 1; i <= table.size(); ++i)
        refs.push_back(FileRef::of(table, table(i)));

    // Each thread copies the refs (sharing the book) and forms every path.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int pass = 0; pass < 5; ++pass) {
                const std::vector<FileRef> copy = refs;
                QByteArray buffer;
                for (size_t i = 0; i < copy.size(); ++i) {
                    copy[i].path.formInto(buffer);
                    if (buffer != paths[qsizetype(i)])
                        ++wrong[size_t(t)];
                }
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace
} // namespace tf::test
