// SPDX-License-Identifier: GPL-3.0-or-later
// The zero-length window and its list name files by the bytes the file system gave, also when
// a name is not valid UTF-8: the cells show the display form, the rows keep the bytes, the list
// file holds them and deletion moves exactly the file listed.
#include "ZeroTestSupport.h"

#include "platform/TypeName.h"
#include "support/BinTrash.h"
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
        buildList(main);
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
    Button(*w, "saveListButton")->click();
    EXPECT_EQ(readAll(file), "Twinfold - List Of Zero Length Files (2 files)\r\n\r\n" + tree.pathBytes(Latin)
                                 + "\r\n" + tree.pathBytes(Lookalike) + "\r\n\r\nTwinfold - End Of List\r\n");
}

// Delete Selected hands the selected row's bytes to the trash, and reaches and checks the file
// by them; the lookalike is never touched.
TEST_F(ZeroExactNames, DeletionActsOnExactlyTheFileListed)
{
    const struct
    {
        const char *what;
        Answer answer; // to the question
        bool changed;  // the file was changed since the search
        bool moves;    // the file goes to the trash
    } cases[] = {
        {"moved", Answer::Yes, false, true},
        {"declined", Answer::No, false, false},
        {"changed since the search", Answer::Yes, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tree.writeBytes(Latin);
        ZeroLenFrm *w = listBoth();
        ASSERT_NE(w, nullptr);
        if (c.changed)
            tree.setTimeBytes(Latin, 1000000000);
        dialogs.answer(c.answer);
        BinTrash bin;
        w->trashMove = bin.operation();
        select({0});

        Button(*w, "deleteSelectedButton")->click();

        EXPECT_EQ(bin.passed, c.moves ? QList<QByteArray>{tree.pathBytes(Latin)} : QList<QByteArray>{});
        EXPECT_EQ(bin.holds("caf\xe9.txt"), c.moves);
        EXPECT_EQ(tree.existsBytes(Latin), !c.moves);
        EXPECT_TRUE(tree.existsBytes(Lookalike)) << "the lookalike is never touched";
        ASSERT_EQ(window(), w);
        EXPECT_EQ(w->rowPaths(), !c.moves ? QList<QByteArray>({tree.pathBytes(Latin), tree.pathBytes(Lookalike)})
                                          : QList<QByteArray>({tree.pathBytes(Lookalike)}));
        if (c.changed)
            EXPECT_EQ(dialogs.messages().last().text,
                      QStringLiteral("1 file was not moved to the trash:\n") + QFile::decodeName(tree.pathBytes(Latin))
                          + QStringLiteral(": it changed since it was compared"));
        EXPECT_EQ(table.count(), 2); // a deletion leaves the file table to the run
        zerolen::CloseWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
