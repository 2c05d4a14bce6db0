// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate window and its list name files by the bytes the file system gave, also when a
// name is not valid UTF-8: the nodes carry those bytes, the list file holds them, deletion and
// Smart Delete act on them; the text shown is only their display form.
#include "DupTestSupport.h"

#include "run/Paths.h"
#include "windows/dups/DupFrm.h"
#include "windows/dups/DupListFile.h"
#include "dups/FindDuplicates.h"
#include "dups/SmartDelete.h"
#include "results/FileChecks.h"
#include "results/RunResults.h"
#include "support/Controls.h"
#include "support/BinTrash.h"
#include "support/FixtureTree.h"
#include "support/PrintBytes.h"
#include "support/ScriptedDialogs.h"

#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tf;
using namespace tf::test;

namespace {

// "café.txt" as an old archive writes it (Latin-1), and a copy: names that are not UTF-8.
const QByteArray Latin = "caf\xe9.txt";
const QByteArray LatinCopy = "caf\xe9 copy.txt";
// The name a round trip through text makes of Latin: U+FFFD in UTF-8. A file of its own here,
// which must never be taken for Latin.
const QByteArray Lookalike = "caf\xef\xbf\xbd.txt";

// Fills the table with one record per path of bytes, measured as the loading walk measures.
void LoadTableBytes(FileTable &table, const QList<QByteArray> &paths)
{
    table.sizeTo(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        FileEntry &e = table(i + 1);
        table.setPath(i + 1, paths[i]);
        const FileHandle h = OpenForRead(paths[i]);
        if (h == InvalidHandle)
            qFatal("cannot open a fixture file");
        e.Size = FileSizeOf(h);
        LastWriteTimeOfHandle(h, e.WriteTime);
        FileIdOf(h, e.Id);
        CloseFileHandle(h);
    }
    SortBySize(table, 1, table.count());
}

class DupExactNames : public ::testing::Test
{
protected:
    FileTable table; // the run's table, as the run sequence passes it to the pass

    void SetUp() override
    {
        ResetRunState();
        FileFaults::clear();
        tree.writeBytes(Latin, "same");
        tree.writeBytes(LatinCopy, "same");
        tree.writeBytes(Lookalike, "other");
    }
    void TearDown() override
    {
        delete w.data();
        ResetRunState();
    }

    // The window with the pair of Latin and its copy, as the pass would have listed them: each
    // file node shows the display form of its path and carries the path's bytes.
    void openWindowWithThePair()
    {
        w = new DupFrm(&main);
        RunResults &data = w->results().data();
        data.clearDuplicates();
        const int g = data.addDupGroup(4);
        // Each file as it is now (identity, times, its folder's identity), as a search finds it.
        QExplicitlySharedDataPointer<PathBook> book(new PathBook);
        for (const QByteArray &path : {tree.pathBytes(Latin), tree.pathBytes(LatinCopy)}) {
            FileRef f;
            if (!LookAtFile(path, book, f))
                qFatal("cannot look at a fixture file");
            data.addDupMember(g, f);
        }
        data.completeDupGroup(g);
        w->results().showGroup(g, 2);
    }

    // Runs the duplicate pass over a table of these paths, into `r`.
    void runPass(const QList<QByteArray> &paths)
    {
        LoadTableBytes(table, paths);
        DupWindowSide quiet;
        FakeProgressHost host;
        BeginRun();
        FindDuplicates(host, table, r, quiet);
    }

    FixtureTree tree;
    FakeMainWindow main;
    QPointer<DupFrm> w;
    DupResults r;
};

} // namespace

TEST_F(DupExactNames, ThePassGivesEachFileNodeTheBytesOfItsRecord)
{
    FixtureTree pair(QStringLiteral("a=xy\nb=xy"));
    // The second record's path as a target typed with a doubled '/' gives it: the node keeps
    // it, its text is the display form.
    runPass({pair.pathBytes("a"), pair.rootBytes() + "//b"});
    const TreeModel &t = r.part(0);
    ASSERT_EQ(t.nodeCount(), 3);
    EXPECT_EQ(t.path(1), QByteArray()) << "a group node names no file";
    EXPECT_EQ(t.path(2), pair.pathBytes("a"));
    EXPECT_EQ(t.text(2), pair.path(QStringLiteral("a")));
    EXPECT_EQ(t.path(3), pair.rootBytes() + "//b");
    EXPECT_EQ(t.text(3), pair.path(QStringLiteral("b")));
}

// Until the comparison reads files by their bytes, the pass cannot group these names; enable
// this case then.
TEST_F(DupExactNames, ThePassGroupsNamesThatAreNotUtf8)
{
    runPass({tree.pathBytes(Latin), tree.pathBytes(Lookalike), tree.pathBytes(LatinCopy)});
    const TreeModel &t = r.part(0);
    ASSERT_EQ(t.nodeCount(), 3);
    EXPECT_EQ(t.text(1), QStringLiteral("4 bytes - 2 duplicates"));
    EXPECT_EQ(QList<QByteArray>({t.path(2), t.path(3)}),
              QList<QByteArray>({tree.pathBytes(Latin), tree.pathBytes(LatinCopy)}));
    EXPECT_EQ(DupListText(r), "Twinfold - List Of Duplicate Files (2 duplicates)\r\n\r\n"
                              "\r\n4 bytes - 2 duplicates\r\n\t" + tree.pathBytes(Latin) + "\r\n\t"
                                  + tree.pathBytes(LatinCopy) + "\r\n\r\nTwinfold - End Of List\r\n");
}

TEST_F(DupExactNames, TheWindowShowsTheDisplayFormAndTheListHoldsTheBytes)
{
    openWindowWithThePair();
    const TreeModel &t = w->results().part(0);
    EXPECT_EQ(t.text(2), QFile::decodeName(tree.pathBytes(Latin)));
    EXPECT_EQ(t.text(3), QFile::decodeName(tree.pathBytes(LatinCopy)));
    EXPECT_EQ(DupListText(w->results()),
              "Twinfold - List Of Duplicate Files (2 duplicates)\r\n\r\n"
              "\r\n4 bytes - 2 duplicates\r\n\t" + tree.pathBytes(Latin) + "\r\n\t" + tree.pathBytes(LatinCopy)
                  + "\r\n\r\nTwinfold - End Of List\r\n");
}

// Delete Selected hands the marked file's bytes to the trash, reaches the file by those bytes
// and checks it by them; the lookalike is never touched.
TEST_F(DupExactNames, DeleteSelectedActsOnExactlyTheMarkedFile)
{
    const struct
    {
        const char *what;
        Answer answer;   // to the question
        bool changed;    // the file was changed since the search
        bool moves;      // the file goes to the trash
    } cases[] = {
        {"moved", Answer::Yes, false, true},
        {"declined", Answer::No, false, false},
        {"changed since the search", Answer::Yes, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tree.writeBytes(Latin, "same");
        openWindowWithThePair();
        if (c.changed)
            tree.setTimeBytes(Latin, 1000000000);
        ScriptedDialogs dialogs;
        dialogs.answer(c.answer);
        BinTrash bin;
        w->trashMove = bin.operation();
        TreeModel &t = w->results().part(0);
        MarkNode(w->results(), 0, 2);
        w->updateDeleteButton();

        Button(*w, "deleteMarkedButton")->click();

        EXPECT_EQ(bin.passed, c.moves ? QList<QByteArray>{tree.pathBytes(Latin)} : QList<QByteArray>{});
        EXPECT_EQ(bin.holds(Latin), c.moves);
        EXPECT_EQ(tree.existsBytes(Latin), !c.moves);
        EXPECT_EQ(tree.readBytes(Lookalike), "other") << "the lookalike is never touched";
        EXPECT_EQ(tree.readBytes(LatinCopy), "same");
        if (!c.moves) {
            ASSERT_EQ(t.nodeCount(), 3);
            EXPECT_EQ(t.path(2), tree.pathBytes(Latin));
            EXPECT_TRUE(IsMarked(w->results(), 0, 2));
            EXPECT_EQ(w->marks().size(), 1);
        } else {
            ASSERT_EQ(t.nodeCount(), 2);
            EXPECT_EQ(t.text(1), QStringLiteral("4 bytes"));
            EXPECT_EQ(t.path(2), tree.pathBytes(LatinCopy));
            EXPECT_EQ(w->marks().size(), 0);
        }
        if (c.changed) {
            ASSERT_EQ(dialogs.messages().size(), 2);
            EXPECT_EQ(dialogs.messages()[1].text,
                      QStringLiteral("1 file was not moved to the trash:\n")
                          + QFile::decodeName(tree.pathBytes(Latin))
                          + QStringLiteral(": it changed since it was compared"));
        }
        delete w.data();
    }
}

TEST_F(DupExactNames, SmartDeleteReadsTheTimesOfTheFilesByTheirBytes)
{
    tree.setTimeBytes(Latin, 1000000000);
    tree.setTimeBytes(LatinCopy, 1100000000);
    openWindowWithThePair();
    DupResults &r = w->results();
    r.part(0).setExpanded(1, true);
    EXPECT_EQ(r.smartDelete(true, KeepPolicy::Newest, {}), 1);
    EXPECT_TRUE(IsMarked(r, 0, 2)) << "the older one goes";
    EXPECT_FALSE(IsMarked(r, 0, 3));
    EXPECT_EQ(r.smartDelete(true, KeepPolicy::Oldest, {}), 1);
    EXPECT_FALSE(IsMarked(r, 0, 2)) << "the older one stays";
    EXPECT_TRUE(IsMarked(r, 0, 3));
}
