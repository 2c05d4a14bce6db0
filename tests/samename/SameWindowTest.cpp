// SPDX-License-Identifier: GPL-3.0-or-later
// The same-name window: filling it from the analysis, Stop and Close, the Rename button,
// renaming in place, the list file after a rename, placement and layout.
#include "support/Controls.h"
#include "support/FakeHost.h"

#include "run/RunState.h"
#include "run/FileTable.h"
#include "windows/tree/TreeControl.h"
#include "windows/samename/SameFrm.h"
#include "results/ResultTexts.h"
#include "samename/SameNames.h"
#include "windows/samename/SameWindows.h"
#include "support/FixtureTree.h"
#include "support/PrintBytes.h"
#include "support/ScriptedDialogs.h"

#include <QAbstractProxyModel>
#include <algorithm>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tf;
using namespace tf::test;
using tf::test::FakeMainWindow;
using tf::test::FixtureTree;
using tf::test::ScriptedDialogs;

namespace {

// The table from full paths given as the file system's bytes, in the given order; a file that
// exists is measured as the walk measures it (its identity and times, its folder's identity).
void fillTableBytes(FileTable &table, const QList<QByteArray> &paths)
{
    // Records are numbered from 1 and the list from 0, so record k takes paths[k - 1]. The table
    // gets its full size first because the loop runs up to its count.
    table.sizeTo(paths.size());
    for (qsizetype k = 1; k <= table.count(); ++k) {
        const QByteArray &path = paths[k - 1];
        FileEntry &e = table(k);
        // The last slash splits the path: for "/a/x.txt" it is at 2, so the folder asked about is
        // "/a", the folder stored is "/a/" with its slash, and the name is "x.txt". A path with no
        // slash, or with its single slash at the front, takes the else branch.
        const qsizetype slash = path.lastIndexOf('/');
        struct stat folder;
        FileFacts facts;
        // Both the folder and the file must be measurable. The facts are stored together with the
        // folder's identity so that a later rename can tell whether either has been replaced or
        // changed since.
        if (slash > 0 && ::stat(path.left(slash).constData(), &folder) == 0 && MeasureFile(path, facts)) {
            const quint32 f = table.addFolder(QByteArrayView(path).first(slash + 1),
                                                  FolderIdentity{quint64(folder.st_dev), quint64(folder.st_ino)});
            table.setName(e, f, QByteArrayView(path).sliced(slash + 1));
            e.Id = facts.id;
            e.Size = facts.size;
            e.WriteTime = facts.time;
            e.ChangedNs = facts.changedNs;
        } else {
            // A made-up path gets its name but no facts from the disk. That is enough for tests
            // that group names and never rename a file.
            table.setPath(k, path);
        }
    }
}

// The same from paths as text.
void fillTable(FileTable &table, const QStringList &paths)
{
    // encodeName gives the bytes the file system uses, so text paths and byte paths end up in the
    // table by the same route.
    QList<QByteArray> bytes;
    for (const QString &p : paths)
        bytes.append(QFile::encodeName(p));
    fillTableBytes(table, bytes);
}

// Pairs of fake files: 2 * n records, n groups.
void fillPairs(FileTable &table, int n)
{
    // The two files of a pair stand next to each other: pair k is records 2k - 1 and 2k. Pair 51
    // is therefore records 101 and 102, which the Stop tests count on. The number is padded to
    // four digits, so 7 gives "f0007.txt" in both folders.
    QStringList paths;
    for (int k = 1; k <= n; ++k)
        for (const char *folder : {"/one/", "/two/"})
            paths.append(QLatin1String(folder) + QStringLiteral("f%1.txt").arg(k, 4, 10, QLatin1Char('0')));
    fillTable(table, paths);
}

// Asks for the window anew at each call instead of keeping a pointer, because several tests close
// it or have it closed during the analysis. The result is null when there is none.
SameFrm *window()
{
    return qobject_cast<SameFrm *>(samename::Window());
}

// A file that cannot be opened gives "<missing>" instead of empty bytes, so a failed comparison
// tells a lost file from an empty one.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Each test gets a fresh run, table and fake main window. The usual order is to fill the table,
// call run(), then work on the window through the helpers below, which look up the current window
// themselves.
class SameWindow : public ::testing::Test
{
protected:
    SameWindow()
    {
        // The run state is global to the program, so what an earlier test left is cleared before a
        // new run begins.
        ResetRunState();
        BeginRun();
        main.widget.setGeometry(100, 80, 560, 320);
    }
    // The window is taken down while the table, the handover and the fake main window still exist,
    // since members are destroyed after this body.
    ~SameWindow() override
    {
        samename::CloseWindow();
        // Objects given to deleteLater go only when their DeferredDelete event is delivered. No
        // event loop runs between tests, so the event is sent by hand here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ResetRunState();
    }

    // Runs the analysis and gives the window, shown and exposed.
    SameFrm *run()
    {
        sameTotal = samename::RunSameNamePass(main, table, handover);
        SameFrm *w = window();
        // The analysis may end without a window, for instance after an exit request. The check
        // inside is an EXPECT because an ASSERT cannot be used in a function that returns a value.
        if (w) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        }
        return w;
    }

    // The window's tree (its object name "groupTree") and its nodes.
    TreeControl *tree() { return Control<TreeControl>(*window(), "groupTree"); }
    TreeModel &nodes() { return tree()->nodes(); }

    // Gives a point in viewport coordinates for the mouse helpers. The second scroll brings the
    // node into view, as a click on a spot outside the visible part would not reach it.
    QPoint centreOf(int pos)
    {
        TreeControl *t = tree();
        t->scrollTo(t->model()->index(0, 0)); // positions are found through the view
        const QModelIndex v = t->nodes().indexOfPosition(pos);
        t->scrollTo(v);
        return t->visualRect(v).center();
    }

    // The click goes to the viewport, the child widget that receives the mouse events of a Qt item
    // view.
    void click(int pos) { QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, centreOf(pos)); }

    QLineEdit *editor()
    {
        // A finished editor can remain a hidden child until its deferred deletion, so only a
        // visible one counts as an open edit.
        for (QLineEdit *e : tree()->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible())
                return e;
        return nullptr;
    }

    // Selects the node, presses Rename and ends the edit with the text.
    void renameTo(int pos, const QString &text)
    {
        nodes().select(pos);
        window()->startRename();
        QLineEdit *e = editor();
        // This ASSERT leaves the helper, not the test that called it; the caller goes on to its
        // own checks.
        ASSERT_NE(e, nullptr);
        e->setText(text);
        // Qt's item delegates queue the commit when Return is pressed, so the events are processed
        // before the caller looks at the result.
        QTest::keyClick(e, Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    // The run the analysis is part of: its table and what the phases before it handed on.
    FileTable table;
    // Tells the analysis which other lists are wanted or open. The placement test sets it; the
    // others leave it as constructed.
    RunHandover handover;
    qint64 sameTotal = 0; // what the last analysis gave
    FakeMainWindow main;
};

} // namespace

// Two names that differ only in case form one group, while solo.txt has no partner and is left
// out. That makes three nodes: the group at position 1 and its files at 2 and 3.
TEST_F(SameWindow, FilledWindowShowsItsGroupsAndFinalState)
{
    fillTable(table, {QStringLiteral("/a/readme.txt"), QStringLiteral("/b/solo.txt"), QStringLiteral("/c/README.TXT")});
    SameFrm *w = run();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Twinfold - Same Name Files - 1 group, 2 files"));
    ASSERT_EQ(nodes().nodeCount(), 3);
    EXPECT_EQ(nodes().text(1), QStringLiteral("README.TXT - 2 of same name"));
    EXPECT_EQ(nodes().selected(), 1);
    EXPECT_EQ(Button(*w, "closeButton")->text(), QStringLiteral("&Close"));
    EXPECT_TRUE(Button(*w, "saveListButton")->isEnabled());
    // Rename is off because the group node is the one selected at the start, and a group has no
    // file to rename.
    EXPECT_FALSE(Button(*w, "renameButton")->isEnabled());
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(main.pointers.contains(Pointer::ArrowHourglass));
    // Finishing this analysis does not end the run it is part of.
    EXPECT_EQ(SearchState, StateRunning);
    EXPECT_EQ(Control<TreeControl>(*w, "groupTree")->pictureFor(QStringLiteral("dup")).isNull(), false);

    Button(*w, "closeButton")->click();
    // The window counts as gone as soon as Close is pressed, before any deferred deletion has been
    // delivered.
    EXPECT_EQ(window(), nullptr);
}

// The window opens even when no name occurs twice; with no group to write, the list cannot be
// saved.
TEST_F(SameWindow, UniqueNamesGiveAnEmptyWindowWithoutSave)
{
    fillTable(table, {QStringLiteral("/a/one.txt"), QStringLiteral("/a/two.txt")});
    SameFrm *w = run();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Twinfold - Same Name Files (empty)"));
    EXPECT_FALSE(Button(*w, "saveListButton")->isEnabled());
}

// Stop is pressed from inside the analysis, at its second yield, when 51 of the 500 pairs have
// been listed. Those groups stay and the window turns to its finished state.
TEST_F(SameWindow, StopDuringTheAnalysisKeepsTheGroupsSoFar)
{
    fillPairs(table, 500);
    bool stopSeen = false, busy = false, savesOff = false;
    // The button texts, pointer and enabled states are noted in flags here because they hold only
    // while the analysis runs; by the time run() returns they have changed.
    main.onYield = [&](int n) {
        SameFrm *w = window();
        if (n == 2 && w) {
            stopSeen = Button(*w, "closeButton")->text() == QStringLiteral("&Stop");
            busy = w->cursor().shape() == Qt::BusyCursor;
            savesOff = !Button(*w, "saveListButton")->isEnabled() && !Button(*w, "renameButton")->isEnabled();
            Button(*w, "closeButton")->click();
        }
    };
    SameFrm *w = run();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(stopSeen);
    EXPECT_TRUE(busy);
    EXPECT_TRUE(savesOff);
    // Each pair adds one group node and two file nodes, so 51 pairs give 153 nodes.
    EXPECT_EQ(nodes().nodeCount(), 51 * 3); // the pairs up to 101-102
    EXPECT_EQ(Button(*w, "closeButton")->text(), QStringLiteral("&Close"));
    EXPECT_TRUE(Button(*w, "saveListButton")->isEnabled());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Twinfold - Same Name Files - stopped - 51 groups, 102 files"));
    // Stop ends this analysis alone: the state is back to running, so the phases after it can go
    // on.
    EXPECT_EQ(SearchState, StateRunning);
}

// While the analysis runs, closing the frame works as Stop. The close is refused, which close()
// reports as false, and the same 51 groups remain. CloseWindow is different: it takes the window
// away once the analysis has returned.
TEST_F(SameWindow, ClosingTheFrameDuringTheAnalysisStopsItAndTheWindowStays)
{
    fillPairs(table, 500);
    bool refused = false;
    main.onYield = [&](int n) {
        if (n == 2 && window())
            refused = !window()->close();
    };
    SameFrm *w = run();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(nodes().nodeCount(), 51 * 3);
    EXPECT_EQ(SearchState, StateRunning);
    // closed by the run controller while filling: it goes once the analysis has ended
    main.yields = 0;
    // The yield count was set back to 0, so the second analysis also meets n == 2 at its second
    // yield.
    main.onYield = [&](int n) {
        if (n == 2)
            samename::CloseWindow();
    };
    BeginRun();
    // The analysis is called directly since no window is expected afterwards that could be waited
    // for.
    sameTotal = samename::RunSameNamePass(main, table, handover);
    EXPECT_EQ(window(), nullptr);
}

// Here the stop request comes before the analysis starts and the table holds nothing any more. The
// window still opens, in the empty state, and the request is used up: the state afterwards is
// running.
TEST_F(SameWindow, StopAfterTheTableWasErasedListsNothing)
{
    fillPairs(table, 10);
    table.erase();
    RequestStop();
    SameFrm *w = run();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(nodes().nodeCount(), 0);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Twinfold - Same Name Files (empty)"));
    EXPECT_FALSE(Button(*w, "saveListButton")->isEnabled());
    EXPECT_EQ(SearchState, StateRunning);
}

// An exit request differs from Stop in both results: no window is left, and the state stays at
// exiting instead of returning to running.
TEST_F(SameWindow, ExitDuringTheAnalysisClosesTheWindow)
{
    fillPairs(table, 300);
    main.onYield = [&](int n) {
        if (n == 2)
            RequestExit();
    };
    sameTotal = samename::RunSameNamePass(main, table, handover);
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(SearchState, StateExiting);
}

// A file node turns Rename on and a group node turns it off, both by clicking and by testing the
// selection when the mouse moves.
TEST_F(SameWindow, RenameButtonFollowsTheNodeClickedOrSelected)
{
    fillTable(table, {QStringLiteral("/a/x.txt"), QStringLiteral("/b/X.TXT")});
    SameFrm *w = run();
    ASSERT_NE(w, nullptr);
    click(2);
    EXPECT_TRUE(Button(*w, "renameButton")->isEnabled());
    click(1);
    EXPECT_FALSE(Button(*w, "renameButton")->isEnabled());
    // a mouse move tests the selected node
    nodes().select(3);
    // The pointer is over group node 1 while file node 3 is selected, so an enabled button shows
    // that the selection decides and not the node under the pointer. The second move, 3 pixels on,
    // makes sure the position really changes.
    QTest::mouseMove(Control<TreeControl>(*w, "groupTree")->viewport(), centreOf(1));
    QTest::mouseMove(Control<TreeControl>(*w, "groupTree")->viewport(), centreOf(1) + QPoint(3, 0));
    EXPECT_TRUE(Button(*w, "renameButton")->isEnabled());
}

// Both ways into an edit are tried, the button's startRename and the F2 key.
TEST_F(SameWindow, NoEditStartsOnAGroupNode)
{
    fillTable(table, {QStringLiteral("/a/x.txt"), QStringLiteral("/b/X.TXT")});
    SameFrm *w = run();
    ASSERT_NE(w, nullptr);
    nodes().select(1);
    w->startRename();
    EXPECT_EQ(editor(), nullptr);
    Control<TreeControl>(*w, "groupTree")->setFocus();
    QTest::keyClick(Control<TreeControl>(*w, "groupTree"), Qt::Key_F2);
    EXPECT_EQ(editor(), nullptr);
    nodes().select(2);
    // The same key on a file node does open an edit, which shows that F2 reaches the tree and that
    // the group node was refused for what it is.
    QTest::keyClick(Control<TreeControl>(*w, "groupTree"), Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    QTest::keyClick(editor(), Qt::Key_Escape);
}

// Rename edits the file's name: the edit box holds the name alone, the file stays in its folder,
// and every refusal says why.
TEST_F(SameWindow, RenamingInPlace)
{
    // In the fixture text "path=contents" makes a file, and a path ending in a slash makes a
    // folder.
    FixtureTree tree(QStringLiteral("a/readme.txt=a\nb/README.TXT=b\na/taken.txt=t\na/sub/\nnew/"));
    const QString a = tree.path(QStringLiteral("a/readme.txt"));
    const QString b = tree.path(QStringLiteral("b/README.TXT"));
    const QString slash = QStringLiteral("The file was not renamed: a name cannot hold a \"/\"; Rename changes the "
                                         "name only, and the file stays in its folder.");
    // Each row is typed over "readme.txt". A refused row has movedTo at the old path, so the
    // checks after the edit are the same for success and refusal.
    const struct
    {
        const char *what;
        QString typed;   // the new name, for the node of a/readme.txt
        QString message; // empty: none
        QString movedTo; // where a's contents are afterwards, below the root
    } cases[] = {
        {"a new name", QStringLiteral("notes.txt"), QString(), QStringLiteral("a/notes.txt")},
        {"only the case differs", QStringLiteral("README.txt"), QString(), QStringLiteral("a/README.txt")},
        {"the same name", QStringLiteral("readme.txt"), QString(), QStringLiteral("a/readme.txt")},
        {"a name the folder holds already", QStringLiteral("taken.txt"),
         QStringLiteral("The file was not renamed: a file of that name exists already."), QStringLiteral("a/readme.txt")},
        {"the name of a folder there", QStringLiteral("sub"),
         QStringLiteral("The file was not renamed: a file of that name exists already."), QStringLiteral("a/readme.txt")},
        {"a folder above", QStringLiteral("../notes.txt"), slash, QStringLiteral("a/readme.txt")},
        {"a folder below", QStringLiteral("new/notes.txt"), slash, QStringLiteral("a/readme.txt")},
        {"a whole path", tree.path(QStringLiteral("new/notes.txt")), slash, QStringLiteral("a/readme.txt")},
        {"a dot", QStringLiteral("."), QStringLiteral("The file was not renamed: \".\" names a folder, not a file."),
         QStringLiteral("a/readme.txt")},
        {"two dots", QStringLiteral(".."), QStringLiteral("The file was not renamed: \"..\" names a folder, not a file."),
         QStringLiteral("a/readme.txt")},
        {"nothing", QString(), QStringLiteral("The file was not renamed: no name was given."), QStringLiteral("a/readme.txt")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDialogs dialogs;
        // The table is measured again in each round, because the rename and the move back at the
        // end of the last round change the file's times.
        fillTable(table, {a, b});
        BeginRun();
        SameFrm *w = run();
        ASSERT_NE(w, nullptr);
        // The order of the two files within the group is not assumed; the node is found by its
        // text.
        const int pos = nodes().text(2) == a ? 2 : 3;
        nodes().select(pos);
        w->startRename();
        ASSERT_NE(editor(), nullptr);
        // The node shows the full path, but the edit offers the name alone.
        EXPECT_EQ(editor()->text(), QStringLiteral("readme.txt"));
        editor()->setText(c.typed);
        QTest::keyClick(editor(), Qt::Key_Return);
        QCoreApplication::processEvents();
        if (c.message.isEmpty()) {
            // The text after << is evaluated only when the check fails, so first() is not called
            // on an empty list.
            EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().first().text.toStdString();
        } else {
            ASSERT_EQ(dialogs.messages().size(), 1);
            const auto &m = dialogs.messages().first();
            EXPECT_EQ(m.text, c.message);
            EXPECT_EQ(m.title, QStringLiteral("Error"));
            EXPECT_EQ(m.buttons, Buttons::Ok);
            EXPECT_EQ(m.icon, Icon::Critical);
        }
        const QString moved = tree.path(c.movedTo);
        // The node must name the file where it now is, both in the text shown and in the bytes
        // used to reach it.
        EXPECT_EQ(nodes().text(pos), moved);
        EXPECT_EQ(nodes().path(pos), QFile::encodeName(moved));
        EXPECT_EQ(contents(moved), "a");
        // A name already in use must not overwrite its holder, so the other files are read back as
        // well.
        EXPECT_EQ(contents(tree.path(QStringLiteral("a/taken.txt"))), "t");
        EXPECT_EQ(contents(b), "b");
        // This is where "../notes.txt" would have put the file, had the path been followed.
        EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("notes.txt"))));
        EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("new/notes.txt"))));
        // The group keeps its heading and its count after one of its files got another name; the
        // grouping is not worked out again.
        EXPECT_EQ(nodes().text(1), QStringLiteral("README.TXT - 2 of same name"));
        EXPECT_EQ(sameTotal, 2);
        // The window is closed and deleted before the next round, so that each row starts with a
        // new one.
        samename::CloseWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (moved != a)
            ASSERT_TRUE(QFile::rename(moved, a)); // back where the table has it
    }
}

// The saved list takes its paths from the nodes as they are after the rename, not as the analysis
// found them.
TEST_F(SameWindow, ListFileWritesTheNewPathAfterARename)
{
    FixtureTree tree(QStringLiteral("a/x.txt=1\nb/X.TXT=2"));
    fillTable(table, {tree.path(QStringLiteral("a/x.txt")), tree.path(QStringLiteral("b/X.TXT"))});
    SameFrm *w = run();
    ASSERT_NE(w, nullptr);
    const int pos = nodes().text(2) == tree.path(QStringLiteral("a/x.txt")) ? 2 : 3;
    renameTo(pos, QStringLiteral("y.txt"));
    ScriptedDialogs dialogs;
    dialogs.saveAs(tree.path(QStringLiteral("list.txt")));
    Button(*w, "saveListButton")->click();
    // The renamed node keeps its position, so the expected order of the two lines depends on where
    // a/x.txt was listed.
    const QString first = (pos == 2 ? tree.path(QStringLiteral("a/y.txt")) : tree.path(QStringLiteral("b/X.TXT")));
    const QString second = (pos == 2 ? tree.path(QStringLiteral("b/X.TXT")) : tree.path(QStringLiteral("a/y.txt")));
    // Lines end in CR LF and each path is indented by a tab. The heading still says X.TXT with two
    // files although one of them is now y.txt.
    EXPECT_EQ(contents(tree.path(QStringLiteral("list.txt"))),
              QByteArray("Twinfold - List Of Same Name Files (2 of same name)\r\n\r\n\r\nX.TXT - 2 of same name\r\n\t") +
                  first.toUtf8() + "\r\n\t" + second.toUtf8() + "\r\n\r\nTwinfold - End Of List\r\n");
}

// The window opens down and to the right of a reference window, chosen in this order: the zero
// list when it is wanted, else the duplicates window when it is open, else the main window.
TEST_F(SameWindow, PlacementFollowsTheReferenceWindow)
{
    QWidget zero, dup;
    zero.setGeometry(300, 200, 400, 200);
    dup.setGeometry(50, 40, 400, 200);
    // shown, so that their frames count
    for (QWidget *r : {&zero, &dup, &main.widget}) {
        r->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(r));
    }
    main.zeroWindow = &zero;
    main.dupWindow = &dup;
    // The first row has both other windows available, which shows that the zero list goes before
    // the duplicates window.
    const struct
    {
        bool zeroWanted, dupOpen;
        QWidget *reference;
    } cases[] = {{true, true, &zero}, {false, true, &dup}, {false, false, &main.widget}};
    for (const auto &c : cases) {
        handover.zeroListWanted = c.zeroWanted;
        handover.dupWindowOpen = c.dupOpen;
        fillTable(table, {});
        BeginRun();
        SameFrm *w = run();
        ASSERT_NE(w, nullptr);
        const QWidget *r = c.reference;
        // The offset is the height the frame adds to the window divided by 1.5: a frame adding 30
        // pixels moves the new window by 20 both ways. A platform without frames gives 0, and the
        // corners coincide.
        const int d = qRound(double(r->frameGeometry().height() - r->height()) / 1.5);
        EXPECT_EQ(w->frameGeometry().topLeft(), r->frameGeometry().topLeft() + QPoint(d, d));
        samename::CloseWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // a minimised main window: centred on the screen
    main.minimised = true;
    // The last row left both handover flags false, so the main window would be the reference here
    // if it were not minimised.
    BeginRun();
    SameFrm *w = run();
    ASSERT_NE(w, nullptr);
    const QRect area = w->screen()->availableGeometry();

    // Halving an odd width or height rounds to a whole pixel, so the centres may differ by one.
    EXPECT_LE(std::abs(w->frameGeometry().center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(w->frameGeometry().center().y() - area.center().y()), 1);
}

TEST_F(SameWindow, LayoutSpreadsTheButtonsAndKeepsSmallSizes)
{
    // The form is made directly, without an analysis, because only its layout is tested.
    SameFrm w;
    // At 96 dpi a pixel is 15 twips: 8520 / 15 = 568 and 3165 / 15 = 211.
    EXPECT_EQ(w.size(), QSize(568, 211)); // 8520 x 3165 twips at 96 dpi
    w.resize(700, 300);
    QCoreApplication::processEvents();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The size is set again after showing, since a window manager may change it when the window
    // appears. The figures below need exactly 700 x 300.
    w.resize(700, 300);
    EXPECT_EQ(Control<TreeControl>(w, "groupTree")->geometry(), QRect(0, 0, 700, 259));
    QPushButton *rename = Button(w, "renameButton"), *save = Button(w, "saveListButton"),
                *close = Button(w, "closeButton");
    const int bw = rename->width() + save->width() + close->width();
    // Three buttons leave four equal gaps. With buttons of 100 pixels each the gap is (700 - 300)
    // / 4 = 100, and they start at 100, 300 and 500. The sums are rounded as a whole, so the
    // fractions of the gaps do not add up to an error.
    const double gap = (700 - bw) / 4.0;
    for (QPushButton *b : {rename, save, close})
        EXPECT_EQ(b->y(), 300 - b->height() - 8);
    EXPECT_EQ(rename->x(), qRound(gap));
    EXPECT_EQ(save->x(), qRound(gap + rename->width() + gap));
    EXPECT_EQ(close->x(), qRound(gap * 3 + rename->width() + save->width()));
    // One size is too narrow and the other too low. In both cases the controls keep the places
    // they had at 700 x 300 instead of being squeezed.
    for (const QSize small : {QSize(404, 300), QSize(700, 90)}) {
        w.resize(small);
        QCoreApplication::processEvents();
        EXPECT_EQ(Control<TreeControl>(w, "groupTree")->geometry(), QRect(0, 0, 700, 259));
        EXPECT_EQ(Button(w, "renameButton")->y(), 300 - Button(w, "renameButton")->height() - 8);
    }
}

// Names that are not UTF-8: "café.txt" as an old archive writes it (Latin-1), in a folder whose
// name is not UTF-8 either, and in a plain one.
namespace {
// The byte FF occurs nowhere in UTF-8, so this folder name cannot be decoded without loss.
const QByteArray OddFolder = "d\xff";
// E9 opens a three-byte sequence in UTF-8, but a dot follows, so the name is invalid there and its
// display form has the replacement character U+FFFD instead.
const QByteArray Latin = "caf\xe9.txt";
} // namespace

TEST_F(SameWindow, NamesThatAreNotUtf8AreListedByTheirBytes)
{
    FixtureTree tree;
    const QByteArray first = tree.pathBytes(OddFolder + '/' + Latin);
    const QByteArray second = tree.pathBytes("e/" + Latin);
    tree.writeBytes(OddFolder + '/' + Latin, "1");
    tree.writeBytes("e/" + Latin, "2");
    // e/other.txt is never written to disk, so it enters the table by its path alone. Its name is
    // unique and it must not be listed.
    fillTableBytes(table, {first, tree.pathBytes("e/other.txt"), second});
    SameFrm *w = run();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(nodes().nodeCount(), 3);
    QList<QByteArray> paths;
    QStringList texts;
    for (int pos = 2; pos <= 3; ++pos) {
        paths.append(nodes().path(pos));
        texts.append(nodes().text(pos));
    }
    // Bytes and texts are sorted separately because the order within the group is not assumed. The
    // expected paths are already in order: they share the root, and "d" comes before "e".
    std::sort(paths.begin(), paths.end());
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(paths, QList<QByteArray>({first, second}));
    QStringList shown{QFile::decodeName(first), QFile::decodeName(second)};
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(texts, shown);

    ScriptedDialogs dialogs;
    dialogs.saveAs(tree.path(QStringLiteral("list.txt")));
    Button(*w, "saveListButton")->click();
    // The expected lines are built from path() and not text(), so the list file must hold the
    // names' own bytes; the display form would have lost FF and E9.
    EXPECT_EQ(contents(tree.path(QStringLiteral("list.txt"))),
              "Twinfold - List Of Same Name Files (2 of same name)\r\n\r\n\r\n"
                  + nodes().text(1).toUtf8() + "\r\n\t" + nodes().path(2) + "\r\n\t" + nodes().path(3)
                  + "\r\n\r\nTwinfold - End Of List\r\n");
}

// The edit shows the name's display form; what the user leaves of it stands for the file's own
// bytes, and the folder (not UTF-8 either) is never touched.
TEST_F(SameWindow, RenamingANameThatIsNotUtf8)
{
    const struct
    {
        const char *what;
        const char *typed;  // the new name, as typed over "caf\ufffd.txt"
        QByteArray movedTo; // where the file is afterwards, relative to the root
    } cases[] = {
        {"a new name", "new.txt", OddFolder + "/new.txt"},
        {"the character shown for a byte typed anew, in UTF-8", "caf\xc3\xa9.txt", OddFolder + "/caf\xc3\xa9.txt"},
        {"the ending changed, the rest left as shown", "caf\xef\xbf\xbd.md", OddFolder + "/caf\xe9.md"},
        {"the beginning changed, the rest left as shown", "the caf\xef\xbf\xbd.txt", OddFolder + "/the caf\xe9.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for each row means that nothing has to be moved back afterwards.
        FixtureTree tree;
        const QByteArray source = tree.pathBytes(OddFolder + '/' + Latin);
        tree.writeBytes(OddFolder + '/' + Latin, "a");
        tree.writeBytes("f/" + Latin, "f");
        fillTableBytes(table, {source, tree.pathBytes("f/" + Latin)});
        BeginRun();
        SameFrm *w = run();
        ASSERT_NE(w, nullptr);
        // The nodes are told apart by their bytes, which stay exact where the display form does
        // not.
        const int pos = nodes().path(2) == source ? 2 : 3;
        ASSERT_EQ(nodes().path(pos), source);
        nodes().select(pos);
        w->startRename();
        ASSERT_NE(editor(), nullptr);
        // This first edit is opened just to read what it offers. It is dropped with Escape because
        // renameTo opens its own.
        EXPECT_EQ(editor()->text(), QFile::decodeName(Latin));
        QTest::keyClick(editor(), Qt::Key_Escape);
        ScriptedDialogs dialogs;
        renameTo(pos, QString::fromUtf8(c.typed));
        EXPECT_TRUE(dialogs.messages().isEmpty());
        EXPECT_EQ(tree.readBytes(c.movedTo), "a");
        EXPECT_FALSE(tree.existsBytes(OddFolder + '/' + Latin));
        // The file of the same name in the other folder must be left alone.
        EXPECT_EQ(tree.readBytes("f/" + Latin), "f");
        EXPECT_EQ(nodes().path(pos), tree.pathBytes(c.movedTo));
        EXPECT_EQ(nodes().text(pos), QFile::decodeName(tree.pathBytes(c.movedTo)));
        // The node names the file by its new bytes: a second rename finds it.
        renameTo(pos, QStringLiteral("again.txt"));
        const QByteArray again = tree.pathBytes(OddFolder + "/again.txt");
        EXPECT_EQ(nodes().path(pos), again);
        EXPECT_EQ(tree.readBytes(OddFolder + "/again.txt"), "a");
        samename::CloseWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A window taken down without being closed (its owner goes) loses the focus of an open label
// edit while it is being destroyed: the edit is dropped, nothing is renamed, and nothing of
// the window runs any more (the sanitizer build reports it if it does).
TEST_F(SameWindow, DestroyedWhileALabelIsEditedRenamesNothing)
{
    FixtureTree tree(QStringLiteral("a/readme.txt=a\nb/README.TXT=b"));
    const QString a = tree.path(QStringLiteral("a/readme.txt"));
    const QString b = tree.path(QStringLiteral("b/README.TXT"));
    const QString typed = QStringLiteral("other.txt");
    fillTable(table, {a, b});
    SameFrm *w = run();
    ASSERT_NE(w, nullptr);
    EndRun();
    w->activateWindow();
    // A widget gets the keyboard focus only in the active window, so the test cannot go on without
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    nodes().select(2);
    w->startRename();
    QLineEdit *e = editor();
    ASSERT_NE(e, nullptr);
    e->setFocus();
    QApplication::processEvents();
    // The edit must really have the focus: losing it is the event that could commit the typed name
    // while the window is being destroyed.
    ASSERT_TRUE(e->hasFocus());
    e->setText(typed);
    ScriptedDialogs dialogs;
    // Deleting the form directly skips the close handling. The fixture's destructor still calls
    // CloseWindow later, so by then the window must no longer be known.
    delete w;
    EXPECT_EQ(contents(a), "a");
    EXPECT_EQ(contents(b), "b");
    EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("a/other.txt"))));
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

// A rename reaches its file through the folder the analysis saw and moves it only while it is
// still the file listed: a file changed since, or a folder on its path swapped for a link to
// another folder (holding a name of the same file), is not renamed, and the reason is shown.
TEST_F(SameWindow, ARenameActsOnlyOnTheFileListedInTheFolderSeen)
{
    const struct
    {
        const char *what;
        // A lambda without captures converts to this plain function pointer, so each row can carry
        // its own change to the disk.
        void (*change)(FixtureTree &tree);
        const char *reason;
    } cases[] = {
        {"changed", [](FixtureTree &tree) { tree.setTime(QStringLiteral("d/x.txt"), 1000000000); },
         "it changed since it was compared"},
        {"folder swapped for a link",
         [](FixtureTree &tree) {
             // The folder moves aside and a link to "other" takes its name, so the listed path
             // d/x.txt still opens but now leads through a different folder.
             QDir().rename(tree.path(QStringLiteral("d")), tree.path(QStringLiteral("d-old")));
             QFile::link(tree.path(QStringLiteral("other")), tree.path(QStringLiteral("d")));
         },
         "its folder was replaced since it was compared"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FixtureTree tree(QStringLiteral("d/x.txt=a\ne/X.TXT=b\nother/"));
        // The hard link makes other/x.txt the same file as d/x.txt. After the swap the file's
        // identity therefore still matches, and only the folder's identity gives the swap away.
        // The link is made before the table is filled, since adding one alters the file's change
        // time.
        ASSERT_EQ(::link(QFile::encodeName(tree.path(QStringLiteral("d/x.txt"))).constData(),
                         QFile::encodeName(tree.path(QStringLiteral("other/x.txt"))).constData()), 0);
        fillTable(table, {tree.path(QStringLiteral("d/x.txt")), tree.path(QStringLiteral("e/X.TXT"))});
        BeginRun();
        SameFrm *w = run();
        ASSERT_NE(w, nullptr);
        const int pos = nodes().path(2) == QFile::encodeName(tree.path(QStringLiteral("d/x.txt"))) ? 2 : 3;
        // The change comes after the analysis has its facts and before the rename, the interval
        // this test is about.
        c.change(tree);
        ScriptedDialogs dialogs;

        renameTo(pos, QStringLiteral("y.txt"));

        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_EQ(dialogs.messages()[0].text,
                  QStringLiteral("The file was not renamed: %1.").arg(QLatin1String(c.reason)));
        // The new name is looked for wherever a rename could have put it: in the linked folder,
        // under the listed path, and in the folder that was moved aside.
        EXPECT_TRUE(QFile::exists(tree.path(QStringLiteral("other/x.txt"))));
        EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("other/y.txt"))));
        EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("d/y.txt"))));
        EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("d-old/y.txt"))));
        EXPECT_EQ(nodes().path(pos), QFile::encodeName(tree.path(QStringLiteral("d/x.txt"))));
        samename::CloseWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The filter box shows only the groups with a path that contains its text or matches it as a
// glob, the caption counting them; the list saved holds every group; long paths are elided in
// the middle with the whole path as tooltip.
TEST_F(SameWindow, TheFilterShowsTheGroupsWithAMatchingPath)
{
    // Two groups of two files, each with its files in different folders, so a filter on one folder
    // can single out a group.
    fillTable(table, {QStringLiteral("/a/readme.txt"), QStringLiteral("/b/notes.txt"), QStringLiteral("/c/README.TXT"),
                      QStringLiteral("/d/notes.txt")});
    SameFrm *w = run();
    ASSERT_NE(w, nullptr);
    TreeControl *t = tree();
    const QString all = QStringLiteral("Twinfold - Same Name Files - 2 groups, 4 files");
    ASSERT_EQ(w->windowTitle(), all);
    auto *box = Control<QLineEdit>(*w, QStringLiteral("filterBox"));
    EXPECT_TRUE(box->isHidden());
    EXPECT_EQ(t->textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(nodes().indexOfPosition(2).data(Qt::ToolTipRole).toString(), nodes().text(2));

    nodes().select(2);
    // The menu is not opened in this test, so prepare() is called by hand to bring its actions up
    // to date for the selected node.
    Control<FileMenu>(*t, QStringLiteral("fileMenu"))->prepare();
    Control<QAction>(*Control<FileMenu>(*t, QStringLiteral("fileMenu")), QStringLiteral("filterAction"))->trigger();
    EXPECT_FALSE(box->isHidden());
    // The tree makes room for the box by moving down by its height.
    EXPECT_EQ(t->y(), box->height());
    struct Case
    {
        const char *text;
        int shownGroups;
        QString caption;
    };
    // "/d/" is found as plain text in /d/notes.txt, and the glob matches both readme paths; one
    // matching path shows its whole group. "/e/" is in no path, and clearing the box brings both
    // groups back. The caption goes on counting all 4 files.
    const Case cases[] = {
        {"/d/", 1, QStringLiteral("Twinfold - Same Name Files - 1 of 2 groups shown, 4 files")},
        {"*/[ac]/*", 1, QStringLiteral("Twinfold - Same Name Files - 1 of 2 groups shown, 4 files")},
        {"/e/", 0, QStringLiteral("Twinfold - Same Name Files - 0 of 2 groups shown, 4 files")},
        {"", 2, all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        box->setText(QLatin1String(c.text));
        int shown = 0;
        // A hidden group keeps its row in the model, so the row count alone would not show the
        // filter's effect.
        for (int row = 0; row < t->model()->rowCount(); ++row)
            shown += t->isGroupHidden(row) ? 0 : 1;
        EXPECT_EQ(shown, c.shownGroups);
        EXPECT_EQ(w->windowTitle(), c.caption);
    }
    // The filter now hides the readme group, yet the list text must still contain its path.
    w->setFilter(QStringLiteral("/d/"));
    const QByteArray list = SameListText(w->results());
    EXPECT_TRUE(list.contains("/a/readme.txt") && list.contains("/d/notes.txt")) << "saving saves every group";
}
