// SPDX-License-Identifier: GPL-3.0-or-later
// A saved list opened again, from the command line's call or dropped on the main window: the
// results window of its kind lists the files still there, a message counts those left out, and
// a file that is no list opens nothing.
#include "MainFrmFixture.h"

#include "results/ResultTexts.h"
#include "results/RunResults.h"
#include "tree/TreeControl.h"
#include "windows/dups/DupFrm.h"
#include "windows/dups/DupWindows.h"
#include "windows/samename/SameFrm.h"
#include "windows/samename/SameWindows.h"
#include "windows/zerolen/ZeroLenFrm.h"
#include "windows/zerolen/ZeroWindows.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

namespace tf::test {
namespace {

class ReopenList : public MainFrmFixture
{
protected:
    FixtureTree d{"a/name.txt=hello\nb/name.txt=hello\nc/copy.bin=hello\nz1/empty.dat\nz2/empty.dat\n"
                  "a/solo.txt=1234567\nb/solo.txt=7654321\n"};

    DupFrm *dup() { return qobject_cast<DupFrm *>(dups::Window()); }
    ZeroLenFrm *zero() { return qobject_cast<ZeroLenFrm *>(zerolen::Window()); }
    SameFrm *same() { return qobject_cast<SameFrm *>(samename::Window()); }

    QString rel(const QByteArray &path) const { return QFile::decodeName(path).mid(d.root().size() + 1); }
    // A tree as lines: a group's text, "  " and the path of each file below the root.
    QStringList lines(const TreeModel &t) const
    {
        QStringList out;
        for (int i = 1; i <= t.nodeCount(); ++i)
            out.append(t.parentPosition(i) == 0 ? t.text(i) : QStringLiteral("  ") + rel(t.path(i)));
        return out;
    }
    QStringList zeroRows()
    {
        QStringList out;
        for (int i = 0; i < zero()->rowCount(); ++i)
            out.append(rel(zero()->rowPath(i)));
        return out;
    }
    QString lastMessage() const
    {
        return dialogs.messages().isEmpty() ? QString() : dialogs.messages().last().text;
    }
    void write(const QString &name, const QByteArray &text)
    {
        QFile f(d.path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Drops the files on the main window as a file manager would, all in one drag; gives
    // whether the drag was accepted.
    bool drop(const QStringList &files)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &file : files)
            urls.append(QUrl::fromLocalFile(file));
        data.setUrls(urls);
        const QPoint at = frm->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frm.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frm.get(), &dropped);
        return true;
    }
    bool drop(const QString &file) { return drop(QStringList{file}); }
    // A same-name list of a/solo.txt and b/solo.txt, written as NAME.
    void writeSameList(const QString &name)
    {
        RunResults run;
        SameGroup g;
        g.shownName = QStringLiteral("SOLO.TXT");
        g.foundName = "solo.txt";
        for (const char *p : {"a/solo.txt", "b/solo.txt"}) {
            FileRef f;
            f.path = QFile::encodeName(d.path(QString::fromUtf8(p)));
            g.members.append(f);
            g.inDuplicates.append(false);
        }
        run.addSameGroup(g);
        write(name, SameListText(run));
    }
};

// The duplicate list saved after a run, one of its files deleted, opened by a new main window
// (another day): the rest are listed, the message counts the one.
TEST_F(ReopenList, SavedDuplicateListReopenedWithOneFileGone)
{
    start({d.root()});
    QTest::mouseClick(frm->StartBut, Qt::LeftButton);
    ASSERT_NE(dup(), nullptr);
    const QString list = d.path(QStringLiteral("Duplicate Files.txt"));
    dialogs.saveAs(list);
    dup()->SaveAsBut->click();
    ASSERT_TRUE(QFile::exists(list));
    // The window lists the group as the run did (in its order), less the file deleted.
    QStringList expected = lines(dup()->results().part(0));
    ASSERT_EQ(expected.size(), 4);
    expected.removeAll(QStringLiteral("  c/copy.bin"));
    expected[0] = QStringLiteral("5 bytes - 2 duplicates");
    frm.reset();
    ResetRun();
    ASSERT_TRUE(QFile::remove(d.path(QStringLiteral("c/copy.bin"))));

    start({d.root()});
    const qsizetype before = dialogs.messages().size();
    ASSERT_TRUE(frm->openList(list));
    ASSERT_NE(dup(), nullptr);
    EXPECT_TRUE(dup()->isVisible());
    EXPECT_EQ(lines(dup()->results().part(0)), expected);
    ASSERT_EQ(dialogs.messages().size(), before + 1);
    EXPECT_EQ(lastMessage(), QStringLiteral("1 of the 3 listed files was left out: gone, no longer a regular file, "
                                            "or changed in size since the list was saved."));
    EXPECT_TRUE(dup()->SmartDelBut->isEnabled());
    EXPECT_TRUE(dup()->windowTitle().startsWith(QStringLiteral("Twinfold - Duplicate Files - 1 group")))
        << dup()->windowTitle().toStdString();
    // What is saved again is the list as it stands.
    const QString again = d.path(QStringLiteral("again.txt"));
    dialogs.saveAs(again);
    dup()->SaveAsBut->click();
    QFile f(again);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), DupListText(dup()->results().data()));
}

// A zero-length list dropped on the main window: one file gone meanwhile, one no longer empty.
TEST_F(ReopenList, DroppedZeroLengthListOpensItsWindow)
{
    start({d.root()});
    write(QStringLiteral("zero.txt"),
          ZeroListText({QFile::encodeName(d.path(QStringLiteral("z1/empty.dat"))),
                        QFile::encodeName(d.path(QStringLiteral("z2/empty.dat"))),
                        QFile::encodeName(d.path(QStringLiteral("gone.dat")))}));
    d.write(QStringLiteral("z2/empty.dat"), "now full");
    ASSERT_TRUE(drop(d.path(QStringLiteral("zero.txt"))));
    ASSERT_NE(zero(), nullptr);
    EXPECT_EQ(zeroRows(), QStringList{"z1/empty.dat"});
    EXPECT_EQ(lastMessage(), QStringLiteral("2 of the 3 listed files were left out: gone, no longer a regular file, "
                                            "or changed in size since the list was saved."));
}

// A same-name list dropped with every file still there: the window opens, no message.
TEST_F(ReopenList, DroppedSameNameListOpensItsWindowWithoutAMessage)
{
    start({d.root()});
    writeSameList(QStringLiteral("same.txt"));
    ASSERT_TRUE(drop(d.path(QStringLiteral("same.txt"))));
    ASSERT_NE(same(), nullptr);
    EXPECT_EQ(lines(same()->SameList->nodes()),
              (QStringList{"SOLO.TXT - 2 of same name", "  a/solo.txt", "  b/solo.txt"}));
    EXPECT_TRUE(dialogs.messages().isEmpty()) << lastMessage().toStdString();
}

// Several files dropped together open in turn, each as if dropped alone: a zero-length list
// and a same-name list each open their window, and a file among them that is no list gets
// its message without keeping the others from opening.
TEST_F(ReopenList, SeveralDroppedFilesOpenEachInTurn)
{
    start({d.root()});
    write(QStringLiteral("zero.txt"), ZeroListText({QFile::encodeName(d.path(QStringLiteral("z1/empty.dat")))}));
    write(QStringLiteral("notes.txt"), "Things to do\r\n\r\nclean up\r\n");
    writeSameList(QStringLiteral("same.txt"));
    ASSERT_TRUE(drop({d.path(QStringLiteral("zero.txt")), d.path(QStringLiteral("notes.txt")),
                      d.path(QStringLiteral("same.txt"))}));
    ASSERT_NE(zero(), nullptr);
    EXPECT_TRUE(zero()->isVisible());
    EXPECT_EQ(zeroRows(), QStringList{"z1/empty.dat"});
    ASSERT_NE(same(), nullptr);
    EXPECT_TRUE(same()->isVisible());
    EXPECT_EQ(lines(same()->SameList->nodes()),
              (QStringList{"SOLO.TXT - 2 of same name", "  a/solo.txt", "  b/solo.txt"}));
    EXPECT_EQ(dup(), nullptr);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().first().text,
              QStringLiteral("The file is not a Twinfold list of duplicate, zero-length or same-name files."));
}

// A file that is no list, one that is missing, and any list while a run is under way: a
// message, and no window opens.
TEST_F(ReopenList, NoListOpensNothing)
{
    start({d.root()});
    write(QStringLiteral("notes.txt"), "Things to do\r\n\r\nclean up\r\n");
    ASSERT_TRUE(drop(d.path(QStringLiteral("notes.txt"))));
    EXPECT_EQ(lastMessage(),
              QStringLiteral("The file is not a Twinfold list of duplicate, zero-length or same-name files."));
    EXPECT_FALSE(frm->openList(d.path(QStringLiteral("missing.txt"))));
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Cannot read the list '"))) << lastMessage().toStdString();

    write(QStringLiteral("zero.txt"), ZeroListText({QFile::encodeName(d.path(QStringLiteral("z1/empty.dat")))}));
    ASSERT_TRUE(BeginRun());
    EXPECT_FALSE(drop(d.path(QStringLiteral("zero.txt"))));
    EXPECT_FALSE(frm->openList(d.path(QStringLiteral("zero.txt"))));
    EXPECT_EQ(lastMessage(), QStringLiteral("A list cannot be opened while a run is under way."));
    EndRun();
    EXPECT_EQ(dup(), nullptr);
    EXPECT_EQ(zero(), nullptr);
    EXPECT_EQ(same(), nullptr);
}

} // namespace
} // namespace tf::test
