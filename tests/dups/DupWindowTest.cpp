// SPDX-License-Identifier: GPL-3.0-or-later
#include "DupTestSupport.h"

#include "windows/main/MainWindowApi.h"
#include "run/NumberForms.h"
#include "windows/dups/DupFrm.h"
#include "windows/common/Placement.h"
#include "windows/common/Twips.h"
#include "windows/dups/DupWindows.h"
#include "dups/FindDuplicates.h"
#include "windows/tree/TreeControl.h"
#include "platform/FolderLister.h"
#include "support/Controls.h"
#include "support/FixtureTree.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace tf;
using namespace tf::test;

namespace {

// Runs the duplicate pass against a fake main window and checks the window it fills: caption, tree
// nodes, buttons, marks, layout and closing. The usual path is threeGroups, which writes files and
// loads the table, then runPass, which begins a run, lets the pass work to its end and hands back
// the window. The run state, the file faults and the open window are shared by the whole process,
// so SetUp and TearDown reset them around each test. runPass leaves the run going; a test that
// needs an idle window calls EndRun itself.
class DupWindow : public ::testing::Test
{
protected:
    FileTable table; // the run's table, as the run sequence passes it to the pass

    void SetUp() override
    {
        ResetRunState();
        FileFaults::clear();
        // A shown main window with a known place is needed by the placement test, which derives
        // the expected position from this frame.
        main.widget.setGeometry(100, 120, 569, 321);
        main.widget.show();
    }
    void TearDown() override
    {
        dups::CloseWindow();
        ResetRunState();
        EndRun();
        // Some tests finish with the run still going, so closing is tried again once the run has
        // been reset and ended.
        dups::CloseWindow();
        // Qt holds back objects given to deleteLater until an event loop handles them; sending
        // these events here removes them before the fixture's members go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Groups: "aa" x3 (size 2), "bbb" x2 (size 3), "cccc" x2 (size 4).
    void threeGroups()
    {
        // The tree then has ten nodes: group a at 1 with files 2-4, group b at 5 with files 6-7,
        // group c at 8 with files 9-10. The tests below use these positions.
        tree.add(QStringLiteral("a1=aa\na2=aa\na3=aa\nb1=bbb\nb2=bbb\nc1=cccc\nc2=cccc"));
        QStringList p;
        for (const char *n : {"a1", "a2", "a3", "b1", "b2", "c1", "c2"})
            p.append(tree.path(QLatin1String(n)));
        // The paths already rise in size (2, 2, 2, 3, 3, 4, 4), so the table needs no sorting.
        LoadTable(table, p, false);
    }

    // Returns null when the pass leaves no window open, so callers check the pointer before using
    // it.
    DupFrm *runPass()
    {
        BeginRun();
        dups::RunDuplicatePass(main, table);
        return static_cast<DupFrm *>(dups::Window());
    }

    FakeMainWindow main;
    FixtureTree tree;
};

// Presses, releases and double-clicks at a point of the tree's viewport, as a user does.
void doubleClick(TreeControl *t, QPoint p)
{
    // The second press reaches the widget as the double-click event. The plain click before it
    // matters: the tree toggles the node clicked last, which need not be the one under the double
    // click.
    QWidget *vp = t->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, p);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, p);
    QTest::mouseDClick(vp, Qt::LeftButton, {}, p);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, p);
}

// Takes a node position counted from 1. The node's group must be expanded, since the view gives a
// hidden row an empty rectangle.
QPoint centreOf(TreeControl *t, int pos)
{
    const QModelIndex src = t->nodes().indexOfPosition(pos);
    // The view shows the model through a proxy with the same rows.
    QModelIndex v;
    // The tree has two levels, so a group is found by its row alone and a file by its row under
    // its group's row.
    if (!src.parent().isValid())
        v = t->model()->index(src.row(), 0);
    else
        v = t->model()->index(src.row(), 0, t->model()->index(src.parent().row(), 0));
    return t->visualRect(v).center();
}

// Delivers a move with no button held straight to the viewport; the real pointer stays where it
// is.
void moveMouse(TreeControl *t, QPoint p)
{
    QMouseEvent ev(QEvent::MouseMove, QPointF(p), t->viewport()->mapToGlobal(QPointF(p)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(t->viewport(), &ev);
}

} // namespace

TEST_F(DupWindow, APassFillsTheWindowAndLeavesItReadyForReview)
{
    threeGroups();
    DupFrm *w = runPass();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    // the pass's caption, then the counts: 2 x 2 + 3 + 4 bytes would be freed
    EXPECT_EQ(w->windowTitle(),
              QStringLiteral("Twinfold - Duplicate Files - 3 groups, 11 bytes reclaimable, 0 marked"));
    // Three group nodes and seven file nodes.
    EXPECT_EQ(w->results().part(0).nodeCount(), 10);
    EXPECT_EQ(w->results().part(0).text(1), QStringLiteral("2 bytes - 3 duplicates"));
    EXPECT_EQ(Button(*w, "closeButton")->text(), QStringLiteral("&Close"));
    EXPECT_TRUE(Button(*w, "smartDeleteButton")->isEnabled());
    EXPECT_TRUE(Button(*w, "saveListButton")->isEnabled());
    EXPECT_FALSE(Button(*w, "deleteMarkedButton")->isEnabled());
    EXPECT_FALSE(PartButton(*w, 0)->isVisible());
    // The end of the pass does not end the run: that is left to the caller, here EndRun below.
    EXPECT_EQ(SearchState, StateRunning);
    EXPECT_EQ(dups::Window(), w);
    EndRun();
    EXPECT_TRUE(dups::CloseWindow());
    EXPECT_EQ(dups::Window(), nullptr);
}

TEST_F(DupWindow, AnEmptyTableShowsTheEmptyWindow)
{
    LoadTable(table, {});
    DupFrm *w = runPass();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Twinfold - Duplicate Files (empty)"));
    EXPECT_FALSE(Button(*w, "smartDeleteButton")->isEnabled());
    EXPECT_FALSE(Button(*w, "saveListButton")->isEnabled());
}

TEST_F(DupWindow, StopButtonEndsThePassAndKeepsTheGroupsSoFar)
{
    threeGroups();
    // Called from inside the pass at its yields, when the window may not exist yet. Three listed
    // files mean that group a is in and group b is not. The caption is checked because the same
    // button closes the window once it reads "&Close".
    main.onYield = [&](int) {
        auto *w = static_cast<DupFrm *>(dups::Window());
        if (w && w->results().listedFiles == 3 && Button(*w, "closeButton")->text() == QLatin1String("&Stop"))
            Button(*w, "closeButton")->click();
    };
    DupFrm *w = runPass();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->results().listedFiles, 3);
    // One group node and its three files.
    EXPECT_EQ(w->results().part(0).nodeCount(), 4);
    EXPECT_EQ(Button(*w, "closeButton")->text(), QStringLiteral("&Close"));
    EXPECT_EQ(SearchState, StateRunning);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(DupWindow, TheCloseBoxAsksWhetherToStop)
{
    struct Case { Answer answer; qint64 total; };
    // Yes stops the pass after group a, with 3 files listed; No lets it go on to all 7.
    for (const Case c : {Case{Answer::Yes, 3}, Case{Answer::No, 7}}) {
        FixtureTree t(QStringLiteral("a1=aa\na2=aa\na3=aa\nb1=bbb\nb2=bbb\nc1=cccc\nc2=cccc"));
        QStringList p;
        for (const char *n : {"a1", "a2", "a3", "b1", "b2", "c1", "c2"})
            p.append(t.path(QLatin1String(n)));
        LoadTable(table, p, false);
        ScriptedDialogs dialogs;
        dialogs.answer(c.answer);
        // The pass can yield more than once with three files listed; the flag keeps the window
        // from being closed, and the question asked, a second time.
        bool asked = false;
        main.onYield = [&](int) {
            auto *w = static_cast<DupFrm *>(dups::Window());
            if (w && !asked && w->results().listedFiles == 3) {
                asked = true;
                w->close();
            }
        };
        DupFrm *w = runPass();
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Stop Searching for Duplicates?"));
        EXPECT_EQ(dialogs.messages()[0].title, QStringLiteral("Twinfold"));
        EXPECT_EQ(dialogs.messages()[0].buttons, Buttons::YesNo);
        EXPECT_EQ(dialogs.messages()[0].icon, Icon::Question);
        EXPECT_EQ(w->results().listedFiles, c.total);
        EXPECT_TRUE(w->isVisible()) << "the window stays open whatever the answer";
        EXPECT_EQ(SearchState, StateRunning);
        // The callback refers to locals of this round of the loop, so it is removed before they
        // go.
        main.onYield = nullptr;
        EndRun();
        dups::CloseWindow();
        EXPECT_EQ(dialogs.messages().size(), 1) << "no question while idle";
    }
}

// The pass keeps its latest group in sight while it fills the window; once it has ended the
// window shows its first group, at the top, as the current row.
TEST_F(DupWindow, OpensAtItsFirstGroupOnceThePassHasEnded)
{
    QStringList p;
    // Forty pairs, x/gNN and y/gNN, of 1 to 40 bytes. All bytes are the same letter, so size alone
    // sets the groups apart.
    for (int g = 0; g < 40; ++g) {
        for (const char *copy : {"x", "y"}) {
            const QString n = QStringLiteral("%1/g%2").arg(QLatin1String(copy)).arg(g, 2, 10, QLatin1Char('0'));
            tree.write(n, QByteArray(g + 1, 'a'));
            p << tree.path(n);
        }
    }
    LoadTable(table, p);
    DupFrm *w = runPass();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QCoreApplication::processEvents(); // what the pass asked of the view is done
    TreeControl *t = PartTree(*w, 0);
    // Without a scroll range the bar would stand at 0 anyway and the checks below would prove
    // nothing.
    ASSERT_GT(t->verticalScrollBar()->maximum(), 0) << "the groups fill more than the view";
    EXPECT_EQ(t->verticalScrollBar()->value(), 0);
    EXPECT_EQ(t->currentIndex(), t->model()->index(0, 0));
    EXPECT_EQ(t->visualRect(t->model()->index(0, 0)).top(), 0);
    EXPECT_EQ(w->results().part(0).selected(), 1);
}

TEST_F(DupWindow, EscapePressesTheCloseButton)
{
    threeGroups();
    DupFrm *w = runPass();
    // With the run ended the button closes the window instead of stopping a pass.
    EndRun();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_Escape);
    // The window object is still read after it has closed, so closing must not delete it at once.
    EXPECT_TRUE(w->isUnloaded());
    EXPECT_EQ(dups::Window(), nullptr);
}

TEST_F(DupWindow, NewPartsGetTheirOptionButtonsAndPartOneIsShownAfterThePass)
{
    // The window is made here, not by the pass, so that its part limit can be set before any group
    // is added.
    DupFrm w(&main);
    FixtureTree t;
    QStringList p;
    for (int g = 0; g < 5; ++g) {
        const QString n = QStringLiteral("g%1").arg(g);
        t.write(n, QByteArray(8, char('a' + g)));
        // Each file is listed twice, giving five groups of two from five files.
        p << t.path(n) << t.path(n);
    }
    LoadTable(table, p, false);
    // Both records of a pair name one file and so carry the same identity; it is cleared so that
    // the pass cannot tell from it that they are one.
    for (int i = 1; i <= table.count(); ++i)
        table(i).Id = FileId();
    // At this limit the five groups, fifteen nodes, spread over three parts.
    w.results().partLimit = 5;
    const QSize part1Size = PartTree(w, 1)->size();
    QStringList shown;
    // Noted at each yield, because the window is back at the first part by the time the pass
    // returns.
    main.onYield = [&](int) { shown.append(QString::number(w.results().shownPart)); };
    // Qt reports the children of a hidden window as not visible, so the visibility checks need the
    // window shown.
    w.show();
    BeginRun();
    FindDuplicates(main, table, w.results(), w);
    // Counts the parts after the first, so 2 means parts 0, 1 and 2.
    EXPECT_EQ(w.results().extraParts, 2);
    EXPECT_TRUE(shown.contains(QStringLiteral("1")) && shown.contains(QStringLiteral("2")));
    EXPECT_TRUE(PartButton(w, 0)->isVisible());
    EXPECT_TRUE(PartButton(w, 1)->isVisible());
    EXPECT_TRUE(PartButton(w, 2)->isVisible());
    EXPECT_FALSE(PartButton(w, 3)->isVisible());
    EXPECT_EQ(PartButton(w, 1)->text(), QStringLiteral("Part 2"));
    EXPECT_EQ(w.results().shownPart, 0);
    EXPECT_TRUE(PartButton(w, 0)->isChecked());
    EXPECT_TRUE(PartTree(w, 0)->isVisible());
    EXPECT_FALSE(PartTree(w, 2)->isVisible());
    EXPECT_EQ(PartTree(w, 0)->size(), part1Size);
    // The option buttons switch parts.
    PartButton(w, 2)->click();
    EXPECT_EQ(w.results().shownPart, 2);
    EXPECT_TRUE(PartTree(w, 2)->isVisible());
    EXPECT_FALSE(PartTree(w, 0)->isVisible());
    EndRun();
}

TEST_F(DupWindow, DoubleClickMarksAndUnmarksFileNodesOnly)
{
    threeGroups();
    DupFrm *w = runPass();
    EndRun();
    TreeControl *t = PartTree(*w, 0);
    TreeModel &m = t->nodes();
    QApplication::processEvents();
    doubleClick(t, centreOf(t, 2));
    EXPECT_TRUE(IsMarked(w->results(), 0, 2));
    EXPECT_EQ(m.picture(2), QStringLiteral("fire")) << "the mark is drawn";
    EXPECT_EQ(w->marks().size(), 1);
    EXPECT_TRUE(Button(*w, "deleteMarkedButton")->isEnabled());
    doubleClick(t, centreOf(t, 2));
    EXPECT_EQ(m.picture(2), QStringLiteral("leaf"));
    EXPECT_EQ(w->marks().size(), 0);
    EXPECT_FALSE(Button(*w, "deleteMarkedButton")->isEnabled());

    // A group node only expands or collapses.
    const bool expanded = m.isExpanded(1);
    doubleClick(t, centreOf(t, 1));
    EXPECT_EQ(m.picture(1), QStringLiteral("closed"));
    EXPECT_EQ(w->marks().size(), 0);
    EXPECT_NE(m.isExpanded(1), expanded);

    // While a search or deletion runs: a beep, no mark.
    ScriptedDialogs dialogs;
    // Node 3 can be clicked only while its group is open, and the double click above has just
    // toggled that.
    m.setExpanded(1, true);
    QApplication::processEvents();
    BeginRun();
    doubleClick(t, centreOf(t, 3));
    EXPECT_EQ(dialogs.beeps(), 1);
    EXPECT_EQ(m.picture(3), QStringLiteral("leaf"));
    EndRun();
}

// The window draws its marks from the mark set beside the results: a mark set there is shown
// and counted, a renamed file keeps its mark under its new path, and a file that leaves the
// results (from any window) takes its mark with it.
TEST_F(DupWindow, TheMarksShownAreTheMarkSetOfTheResults)
{
    threeGroups();
    DupFrm *w = runPass();
    EndRun();
    RunResults &data = ResultsOfRun();
    TreeModel &m = PartTree(*w, 0)->nodes();
    QSignalSpy redrawn(&m, &TreeModel::picturesChanged);
    // Positions can shift as files are renamed or removed, so nodes are looked up by path; 0 means
    // that no file node has it.
    const auto nodeOf = [&](const QByteArray &path) {
        for (int i = 1; i <= m.nodeCount(); ++i)
            if (m.parentPosition(i) != 0 && m.path(i) == path)
                return i;
        return 0;
    };
    const QByteArray a2 = QFile::encodeName(tree.path("a2")), b1 = QFile::encodeName(tree.path("b1"));
    // Member 1 of group 0 is a2 (2 bytes) and member 0 of group 1 is b1 (3 bytes), hence the 5
    // marked bytes in the caption.
    ASSERT_TRUE(data.marks().mark(data.dupGroup(0).members[1]));
    ASSERT_TRUE(data.marks().mark(data.dupGroup(1).members[0]));
    EXPECT_GE(redrawn.size(), 2);
    EXPECT_EQ(m.picture(nodeOf(a2)), QStringLiteral("fire"));
    EXPECT_EQ(m.data(m.indexOfPosition(nodeOf(b1)), TreeModel::PictureRole).toString(), QStringLiteral("fire"));
    EXPECT_EQ(m.picture(nodeOf(QFile::encodeName(tree.path("a1")))), QStringLiteral("leaf"));
    EXPECT_TRUE(Button(*w, "deleteMarkedButton")->isEnabled());
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(" - 3 groups, 11 bytes reclaimable, 2 marked (5 bytes)")))
        << w->windowTitle().toStdString();

    const QByteArray moved = QFile::encodeName(tree.path("a2-renamed"));
    ASSERT_TRUE(data.renameFile(a2, moved));
    EXPECT_EQ(m.picture(nodeOf(moved)), QStringLiteral("fire"));
    EXPECT_TRUE(w->marks().contains(moved));

    // Group b is left with one file and no longer counts as a group.
    data.removeFile(b1); // as another window's deletion does
    EXPECT_EQ(w->marks().size(), 1);
    EXPECT_TRUE(Button(*w, "deleteMarkedButton")->isEnabled());
    data.removeFile(moved);
    EXPECT_TRUE(w->marks().isEmpty());
    EXPECT_FALSE(Button(*w, "deleteMarkedButton")->isEnabled());
    // a1 and a3 still give 2 bytes and the pair c 4, so 6 bytes in two groups.
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(" - 2 groups, 6 bytes reclaimable, 0 marked")))
        << w->windowTitle().toStdString();
}

TEST_F(DupWindow, ADoubleClickCountsOnlyWhileThePointerStaysOnTheClickedNode)
{
    threeGroups();
    DupFrm *w = runPass();
    EndRun();
    TreeControl *t = PartTree(*w, 0);
    TreeModel &m = t->nodes();
    m.setExpanded(8, true);
    QApplication::processEvents();
    const QPoint node = centreOf(t, 3);
    // A point below the last row: a double click here can toggle node 3 only because the tree
    // remembers the click on it.
    const QPoint empty(node.x(), t->viewport()->height() - 3);
    ASSERT_FALSE(t->indexAt(empty).isValid());

    struct Case { QPoint move; bool toggles; };
    // A move of 7 across and 5 down makes the tree forget the click; 9 across alone or 6 down
    // alone does not.
    for (const Case c : {Case{QPoint(7, 5), false}, Case{QPoint(9, 0), true}, Case{QPoint(0, 6), true}}) {
        moveMouse(t, node);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, node);
        ASSERT_EQ(m.selected(), 3);
        moveMouse(t, node + c.move);
        const QString before = m.picture(3);
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, empty);
        EXPECT_EQ(m.picture(3) != before, c.toggles) << c.move.x() << "," << c.move.y();
    }
    // Losing the focus clears the flag too.
    moveMouse(t, node);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, node);
    const QString before = m.picture(3);
    // Sent straight to the tree, so its handler runs without the focus really moving.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(t, &out);
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, empty);
    EXPECT_EQ(m.picture(3), before);
}

TEST_F(DupWindow, LayoutFollowsTheClientSizeWithinItsLimits)
{
    DupFrm w(&main);
    // The buttons are 25 high with 8 below them: 300 - 25 - 8 = 267, and the tree ends 8 above
    // that, at 259. Four buttons of 101 leave 196 of the width; a fifth of it, 39, goes before
    // each, giving 39, 179, 319 and 459.
    w.layoutControls(600, 300);
    EXPECT_EQ(PartTree(w, 0)->geometry(), QRect(0, 0, 600, 259));
    EXPECT_EQ(Button(w, "smartDeleteButton")->geometry(), QRect(39, 267, 101, 25));
    EXPECT_EQ(Button(w, "deleteMarkedButton")->x(), 179);
    EXPECT_EQ(Button(w, "saveListButton")->x(), 319);
    EXPECT_EQ(Button(w, "closeButton")->geometry(), QRect(459, 267, 101, 25));
    // Too narrow (404 is just the four buttons), too low, and both: each size is ignored and the
    // controls keep the 600 x 300 layout.
    for (const QSize s : {QSize(404, 500), QSize(800, 90), QSize(300, 60)}) {
        w.layoutControls(s.width(), s.height());
        EXPECT_EQ(PartTree(w, 0)->geometry(), QRect(0, 0, 600, 259)) << s.width() << "x" << s.height();
        EXPECT_EQ(Button(w, "closeButton")->geometry(), QRect(459, 267, 101, 25));
    }
    // With four parts the trees leave room for the option buttons, unless the window is so low
    // that the last one would come within 50 pixels of the bottom.
    w.results().extraParts = 3;
    const int lastTop = PartButton(w, 3)->y();
    // One pixel short of the limit, so the width stays at the earlier 600; the next call, at 51,
    // is laid out. The trees then take 700 - 64 = 636, with the option buttons 8 further right at
    // 644.
    w.layoutControls(700, lastTop + 50);
    EXPECT_EQ(PartTree(w, 0)->width(), 600);
    w.layoutControls(700, lastTop + 51);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(PartTree(w, k)->geometry(), QRect(0, 0, 636, lastTop + 10));
        EXPECT_EQ(PartButton(w, k)->x(), 644);
    }
    EXPECT_EQ(Button(w, "closeButton")->y(), lastTop + 51 - 25 - 8);
}

TEST_F(DupWindow, OpensBesideTheMainWindowOrCentredWhenItIsMinimised)
{
    DupFrm beside(&main);
    const double t = TwipsPerPixel();
    const QRect frame = main.widget.frameGeometry();
    // The offset is two thirds of the height the frame adds to the client area, rounded in twips
    // and then in pixels. With 30 pixels added and 15 twips a pixel: 450 / 1.5 = 300 twips, or 20
    // pixels right and down.
    const long long d = RoundHalfEven((frame.height() - main.widget.geometry().height()) * t / 1.5);
    const int dpx = int(RoundHalfEven(double(d) / t));
    EXPECT_EQ(beside.pos(), frame.topLeft() + QPoint(dpx, dpx));
    EXPECT_EQ(beside.marks().size(), 0);

    main.widget.showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(main.widget.isMinimized());
    DupFrm centred(&main);
    const QRect screen = centred.screen()->geometry();
    const QRect f = centred.frameGeometry();
    // Whole-pixel centres of odd and even sizes can differ by one.
    EXPECT_NEAR(f.center().x(), screen.center().x(), 1);
    EXPECT_NEAR(f.center().y(), screen.center().y(), 1);
}

// Destroying the window hides it and takes the focus from its tree while the window is being
// taken apart: nothing of the window may run then (the sanitizer build reports it if it does).
TEST_F(DupWindow, IsDestroyedSafelyWhileItsTreeHasTheFocus)
{
    threeGroups();
    DupFrm *w = runPass();
    ASSERT_NE(w, nullptr);
    EndRun();
    TreeControl *t = PartTree(*w, 0);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    t->setFocus();
    QApplication::processEvents();
    // Without the focus on the tree, deleting the window would not go through the case tested
    // here.
    ASSERT_TRUE(t->hasFocus());
    bool lostFocus = false;
    // The tree is also the context object, so the connection lasts as long as the tree, into the
    // window's destruction.
    QObject::connect(t, &TreeControl::lostFocus, t, [&] { lostFocus = true; });
    delete w;
    EXPECT_TRUE(lostFocus) << "the tree lost the focus as the window went";
    // The shared pointer must be cleared by a direct delete too, since TearDown asks for the
    // window to be closed again.
    EXPECT_EQ(dups::Window(), nullptr);
}
