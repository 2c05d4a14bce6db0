// SPDX-License-Identifier: GPL-3.0-or-later
#include "DupTestSupport.h"

#include "dups/DeleteMarked.h"
#include "windows/dups/DupFrm.h"
#include "windows/dups/DupListFile.h"
#include "dups/FindDuplicates.h"
#include "support/Controls.h"
#include "support/BinTrash.h"
#include "support/FixtureTree.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tf;
using namespace tf::test;

namespace {

// Checks the text list of duplicate files, both as DupListText builds it from a DupResults and as
// the window's save button writes it to disk. SetUp loads five small files into one table, and a
// test then runs the duplicate pass over it, either through search() with a quiet window side or
// straight into a DupFrm. The window tests script the save dialog and the message answers first,
// then click the button and compare the file with DupListText of the same results. Run state is
// reset before and after a test because it outlives the fixture.
class DupListFile : public ::testing::Test
{
protected:
    FileTable table; // the run's table, as the run sequence passes it to the pass

    void SetUp() override
    {
        ResetRunState();
        FileFaults::clear();
        // a triple of 2 bytes and a pair of 3 bytes
        tree.add(QStringLiteral("a1=aa\na2=aa\na3=aa\nb1=bbb\nb2=bbb\nout/"));
        // The loading order fixes the row numbers the tests rely on: row 1 is the 2-byte group, 2
        // to 4 are a1 to a3, row 5 is the 3-byte group, 6 and 7 are b1 and b2.
        QStringList p;
        for (const char *n : {"a1", "a2", "a3", "b1", "b2"})
            p.append(tree.path(QLatin1String(n)));
        LoadTable(table, p, false);
    }
    void TearDown() override
    {
        ResetRunState();
    }

    void search(DupResults &r, int partLimit = DupResults::DefaultPartLimit, std::function<void(int)> onYield = {})
    {
        FakeProgressHost host;
        host.onYield = std::move(onYield);
        DupWindowSide quiet;
        r.partLimit = partLimit;
        // A test may search the same table twice, so the marks of an earlier pass are cleared
        // first. Table indexes start at 1.
        for (qsizetype i = 1; i <= table.count(); ++i)
            table(i).Grouped = false;
        BeginRun();
        FindDuplicates(host, table, r, quiet);
        EndRun();
    }

    QByteArray p(const char *name) { return tree.path(QLatin1String(name)).toUtf8(); }

    // A file that cannot be opened reads as "(missing)", which matches no list, so a comparison
    // fails with a telling text instead of an empty one.
    QByteArray read(const QString &name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    FixtureTree tree;
};

} // namespace

TEST_F(DupListFile, HoldsEveryGroupWithItsFilesBetweenHeaderAndFooter)
{
    DupResults r;
    search(r);
    EXPECT_EQ(DupListText(r),
              "Twinfold - List Of Duplicate Files (5 duplicates)\r\n\r\n"
              "\r\n2 bytes - 3 duplicates\r\n\t" + p("a1") + "\r\n\t" + p("a2") + "\r\n\t" + p("a3") + "\r\n"
              "\r\n3 bytes - 2 duplicates\r\n\t" + p("b1") + "\r\n\t" + p("b2") + "\r\n"
              "\r\nTwinfold - End Of List\r\n");

    // Spread over two parts it is one list, the first part first.
    DupResults parts;
    // The groups take 4 and 3 rows with their headings, so a limit of 3 puts the second one in an
    // extra part.
    search(parts, 3);
    ASSERT_EQ(parts.extraParts, 1);
    EXPECT_EQ(DupListText(parts), DupListText(r));

    // Nothing found.
    DupResults none;
    EXPECT_EQ(DupListText(none), "Twinfold - List Of Duplicate Files (0 duplicates)\r\n\r\n\r\nTwinfold - End Of List\r\n");
}

// The list of a stopped pass says it is incomplete on the line after its header.
TEST_F(DupListFile, AfterAStopTheGroupBeingBuiltHasItsSizeAloneAndTheHeaderCountsItsFiles)
{
    DupResults r;
    // Three rows are the group's heading, a1 and a2, so the stop comes before a3 is added. The
    // state test keeps later yields from asking again.
    search(r, DupResults::DefaultPartLimit, [&](int) {
        if (r.part(0).nodeCount() == 3 && SearchState == StateRunning)
            RequestStop();
    });
    EXPECT_EQ(DupListText(r), "Twinfold - List Of Duplicate Files (2 duplicates)\r\n"
                              "Twinfold - Search Stopped: The List Is Incomplete\r\n\r\n"
                              "\r\n2 bytes\r\n\t" + p("a1") + "\r\n\t" + p("a2") + "\r\n"
                              "\r\nTwinfold - End Of List\r\n");
}

TEST_F(DupListFile, AfterDeletionsTheHeaderAndTheGroupsCountTheFilesListed)
{
    DupResults r;
    search(r);
    TreeModel &t = r.part(0);
    MarkNode(r, 0, 3); // a2
    MarkNode(r, 0, 7); // b2
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);
    BinTrash bin;
    r.deleteMarked(0, bin.operation(), {});
    EXPECT_EQ(bin.passed, QList<QByteArray>({p("a2"), p("b2")}));
    EXPECT_EQ(DupListText(r), "Twinfold - List Of Duplicate Files (3 duplicates)\r\n\r\n"
                              "\r\n2 bytes - 2 duplicates\r\n\t" + p("a1") + "\r\n\t" + p("a3") + "\r\n"
                              "\r\n3 bytes\r\n\t" + p("b1") + "\r\n"
                              "\r\nTwinfold - End Of List\r\n");
    // Without the old rows 3 and 7 the rest move up: a3 is now row 3 and the second group's
    // heading row 4. With one file left, that heading drops its count, yet b1 still counts in the
    // list's header.
    EXPECT_EQ(t.text(1), QStringLiteral("2 bytes - 2 duplicates"));
    EXPECT_EQ(t.text(4), QStringLiteral("3 bytes"));
}

TEST_F(DupListFile, SaveAsAsksForAFileAndWritesTheList)
{
    // The QPointer turns null if the window is destroyed earlier, and the closing delete then does
    // nothing.
    QPointer<DupFrm> w = new DupFrm(nullptr);
    BeginRun();
    // The temporary host lives until the end of this statement, which covers the whole pass. The
    // window is both the owner of the results and the pass's window side.
    FindDuplicates(*std::make_unique<FakeProgressHost>(), table, w->results(), *w);
    EndRun();
    ASSERT_TRUE(Button(*w, "saveListButton")->isEnabled());
    const QString name = tree.path("out/list.txt");
    // The old content is far longer than the list, so writing over it without truncating would
    // leave a tail of x.
    tree.write(QStringLiteral("out/list.txt"), QByteArray(10000, 'x')); // replaced, not appended to

    ScriptedDialogs dialogs;
    dialogs.saveAs(name);
    Button(*w, "saveListButton")->click();
    EXPECT_EQ(read(name), DupListText(w->results()));
    ASSERT_EQ(dialogs.saveRequests().size(), 1);
    const SaveRequest &req = dialogs.saveRequests()[0];
    EXPECT_EQ(req.title, QStringLiteral("Save List of Duplicate Files"));
    EXPECT_EQ(req.filter, QStringLiteral("Text Files(*.txt);;All Files(*)"));
    EXPECT_EQ(req.defaultSuffix, QStringLiteral("txt"));
    EXPECT_TRUE(req.confirmOverwrite) << "the dialog asks before a file is replaced";
    // No list saved yet: the home folder, with the window's own name.
    EXPECT_EQ(req.folder, QDir::homePath());
    EXPECT_EQ(req.initialName, QDir::homePath() + QStringLiteral("/Duplicate Files.txt"));
    EXPECT_TRUE(dialogs.messages().isEmpty());

    // The name is remembered; Cancel writes nothing.
    Button(*w, "saveListButton")->click();
    ASSERT_EQ(dialogs.saveRequests().size(), 2);
    EXPECT_EQ(dialogs.saveRequests()[1].initialName, name);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    delete w.data();
}

TEST_F(DupListFile, AFileThatCannotBeCreatedOffersRetry)
{
    QPointer<DupFrm> w = new DupFrm(nullptr);
    BeginRun();
    FindDuplicates(*std::make_unique<FakeProgressHost>(), table, w->results(), *w);
    EndRun();
    // The folder "missing" is not in the fixture, so creating a file there fails.
    const QString bad = tree.path("missing/list.txt");
    const QString good = tree.path("out/again.txt");

    ScriptedDialogs dialogs;
    dialogs.saveAs(bad);
    dialogs.answer(Answer::Retry);
    dialogs.saveAs(good);
    Button(*w, "saveListButton")->click();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Unable to create file"));
    EXPECT_EQ(dialogs.messages()[0].title, QStringLiteral("Save"));
    EXPECT_EQ(dialogs.messages()[0].buttons, Buttons::RetryCancel);
    EXPECT_EQ(dialogs.messages()[0].icon, Icon::Critical);
    ASSERT_EQ(dialogs.saveRequests().size(), 2);
    // The refused name is offered again, so the user can correct it instead of starting over.
    EXPECT_EQ(dialogs.saveRequests()[1].initialName, bad);
    EXPECT_EQ(read(good), DupListText(w->results()));

    dialogs.saveAs(bad);
    dialogs.answer(Answer::Cancel);
    Button(*w, "saveListButton")->click();
    // The totals include the first save: one more message makes 2 and one more file dialog makes
    // 3.
    EXPECT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(dialogs.saveRequests().size(), 3) << "Cancel ends the save";
    EXPECT_FALSE(QFile::exists(bad));
    delete w.data();
}

TEST_F(DupListFile, AFailedWriteIsReported)
{
    QPointer<DupFrm> w = new DupFrm(nullptr);
    BeginRun();
    FindDuplicates(*std::make_unique<FakeProgressHost>(), table, w->results(), *w);
    EndRun();
    ScriptedDialogs dialogs;
    // On Linux /dev/full can be opened but its writes fail for lack of space, so this reaches the
    // error after creation, where only OK is offered.
    dialogs.saveAs(QStringLiteral("/dev/full"));
    Button(*w, "saveListButton")->click();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].title, QStringLiteral("Save"));
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Unable to write the whole list to /dev/full; the file may be incomplete."));
    EXPECT_EQ(dialogs.messages()[0].buttons, Buttons::Ok);
    delete w.data();
}
