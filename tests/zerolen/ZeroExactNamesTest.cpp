// SPDX-License-Identifier: GPL-3.0-or-later
// The zero-length window and its list name files by the bytes the file system gave, also when
// a name is not valid UTF-8: the cells show the display form, the rows keep the bytes, the list
// file holds them and deletion moves exactly the file listed.
#include "ZeroTestSupport.h"

#include "platform/TypeName.h"
#include "support/BinShell.h"
#include "support/FixtureTree.h"
#include "support/PrintBytes.h"
#include "support/ScriptedDialogs.h"
#include "results/ResultTexts.h"

using namespace tf;
using namespace tf::test;

namespace {

// "café.txt" as an old archive writes it (Latin-1), in a folder whose name is not UTF-8 either.
const QByteArray Folder = "d\xff";
const QByteArray Latin = "d\xff/caf\xe9.txt";
// The name a round trip through text makes of it: U+FFFD in UTF-8. A file of its own here.
const QByteArray Lookalike = "d\xef\xbf\xbd/caf\xef\xbf\xbd.txt";

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

class ZeroExactNames : public ZeroWindowTest
{
protected:
    void SetUp() override
    {
        ZeroWindowTest::SetUp();
        tree.writeBytes(Latin);
        tree.writeBytes(Lookalike);
    }
    // The window over both files, Latin first.
    ZeroLenFrm *listBoth()
    {
        recordZeroLengthBytes({tree.pathBytes(Latin), tree.pathBytes(Lookalike)});
        zerolen::BuildZeroListWindow(main);
        return window();
    }

    FixtureTree tree;
    FakeMainWindow main;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(ZeroExactNames, RowsShowTheDisplayFormAndKeepTheBytes)
{
    ZeroLenFrm *w = listBoth();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->rowPaths(), QList<QByteArray>({tree.pathBytes(Latin), tree.pathBytes(Lookalike)}));
    const QString shownName = QFile::decodeName("caf\xe9.txt");
    EXPECT_EQ(column(0), QStringList({shownName, shownName})) << "both look alike";
    EXPECT_EQ(column(1), QStringList({QFile::decodeName(tree.pathBytes(Folder) + '/'),
                                      QFile::decodeName(tree.pathBytes(Folder) + '/')}));
    // The type a plain ".txt" name gets.
    tree.writeBytes("plain.txt");
    const QString textType = FileTypeName(tree.pathBytes("plain.txt"));
    EXPECT_FALSE(textType.isEmpty());
    EXPECT_EQ(column(2), QStringList({textType, textType}));
    EXPECT_FALSE(column(3).at(0).isEmpty()) << "the date is read by the bytes";
}

TEST_F(ZeroExactNames, TheListHoldsTheExactBytes)
{
    ZeroLenFrm *w = listBoth();
    ASSERT_NE(w, nullptr);
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("list.txt"));
    dialogs.saveAs(file);
    w->SaveAsBut->click();
    EXPECT_EQ(readAll(file), "Twinfold - List Of Zero Length Files (2 files)\r\n\r\n" + tree.pathBytes(Latin)
                                 + "\r\n" + tree.pathBytes(Lookalike) + "\r\n\r\nTwinfold - End Of List\r\n");
}

// Delete Selected passes the selected row's bytes to the shell, and after a stopped operation
// finds out by those bytes whether the file is still there.
TEST_F(ZeroExactNames, DeletionActsOnExactlyTheFileListed)
{
    const struct
    {
        const char *what;
        bool moves;   // the shell moves the file
        bool aborted; // and reports the operation stopped
        bool stays;   // the row stays
    } cases[] = {
        {"moved", true, false, false},
        {"stopped before the file", false, true, true},
        {"stopped after the file", true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tree.writeBytes(Latin);
        ZeroLenFrm *w = listBoth();
        ASSERT_NE(w, nullptr);
        BinShell bin;
        w->shellDelete = [&](const QList<QByteArray> &paths) {
            ShellResult r = c.moves ? bin(paths) : ShellResult{};
            if (!c.moves)
                bin.passed += paths;
            r.aborted = c.aborted;
            return r;
        };
        select({0});

        w->DelSelBut->click();

        EXPECT_EQ(bin.passed, QList<QByteArray>{tree.pathBytes(Latin)});
        EXPECT_EQ(bin.holds("caf\xe9.txt"), c.moves);
        EXPECT_EQ(tree.existsBytes(Latin), !c.moves);
        EXPECT_TRUE(tree.existsBytes(Lookalike)) << "the lookalike is never touched";
        ASSERT_EQ(window(), w);
        EXPECT_EQ(w->rowPaths(), c.stays ? QList<QByteArray>({tree.pathBytes(Latin), tree.pathBytes(Lookalike)})
                                         : QList<QByteArray>({tree.pathBytes(Lookalike)}));
        EXPECT_EQ(FileCount, 2); // a deletion leaves the file table to the run
        zerolen::CloseWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
