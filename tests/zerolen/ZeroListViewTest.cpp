// SPDX-License-Identifier: GPL-3.0-or-later
// The zero-length list as a user works it: keys, clicks, scrolling, the menu, removals.
#include "ZeroTestSupport.h"

#include "support/BinTrash.h"
#include "support/ScriptedDialogs.h"
#include "windows/common/FileMenu.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

using namespace tf;
using namespace tf::test;

namespace {

constexpr int Rows = 60; // more than the list shows at once

// Each test starts with a shown window over 60 empty files, more than fit, so scrolling matters.
// The fixture owns the tree, while w and list only point into the window, which a test may close;
// after that they must not be used.
class ZeroListView : public ZeroWindowTest
{
protected:
    void SetUp() override
    {
        // The base resets the run state, so it has to come before the records are made.
        ZeroWindowTest::SetUp();
        QStringList names;
        for (int i = 0; i < Rows; ++i)
            names.append(QStringLiteral("e%1").arg(i, 2, 10, QLatin1Char('0')));
        tree = std::make_unique<FixtureTree>(names.join(QLatin1Char('\n')));
        w = listed(main, *tree, names);
        // A fatal failure in SetUp() keeps the test body from running, so the tests can use w and
        // list unchecked.
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->rowCount(), Rows);
        list = Control<FlatListView>(*w, "fileList");
        list->setFocus();
    }
    QList<int> selectedRows() const
    {
        // Rows come out in ascending order, whatever the order in which they were clicked.
        QList<int> out;
        for (int r = 0; r < w->rowCount(); ++r)
            if (w->isRowSelected(r))
                out.append(r);
        return out;
    }
    // The row stands whole within the list's height.
    bool onShow(int row) const
    {
        const QRect rect = w->rowRect(row);
        // QRect::bottom() is the last pixel inside: in a height of 100, a row of 20 at top 80 ends
        // at 99 and is whole.
        return rect.top() >= 0 && rect.bottom() < list->viewport()->height();
    }
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, w->rowRect(row).center());
    }

    FakeMainWindow main;
    ScriptedDialogs dialogs;
    std::unique_ptr<FixtureTree> tree;
    ZeroLenFrm *w = nullptr;
    FlatListView *list = nullptr;
};

} // namespace

TEST_F(ZeroListView, KeysMoveTheCurrentRowAndShiftExtendsTheSelectionByRows)
{
    click(0);
    EXPECT_EQ(selectedRows(), QList<int>({0}));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_EQ(selectedRows(), QList<int>({1}));
    // Row 1 stays the anchor, so two steps down with Shift select 1 to 3.
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), QList<int>({1, 2, 3}));
    EXPECT_TRUE(Button(*w, "deleteSelectedButton")->isEnabled());
    // every cell of a selected row is selected
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(list->selectionModel()->isSelected(list->model()->index(2, c)));

    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->currentIndex().row(), Rows - 1);
    EXPECT_TRUE(onShow(Rows - 1));
    EXPECT_FALSE(onShow(0));
    EXPECT_EQ(selectedRows(), QList<int>({Rows - 1}));
    QTest::keyClick(list, Qt::Key_PageUp);
    const int afterPageUp = list->currentIndex().row();
    // Less than Rows - 2 means that the key moved further than a single Up from the last row
    // would.
    EXPECT_LT(afterPageUp, Rows - 2);
    EXPECT_TRUE(onShow(afterPageUp));
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_TRUE(onShow(0));
    QTest::keyClick(list, Qt::Key_Up); // stays at the first row
    EXPECT_EQ(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_PageDown);
    EXPECT_GT(list->currentIndex().row(), 1);
    EXPECT_TRUE(onShow(list->currentIndex().row()));
}

TEST_F(ZeroListView, ClicksSelectOneRowShiftClicksARunAndControlClicksToggle)
{
    click(2);
    click(5, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), QList<int>({2, 3, 4, 5}));
    // Control takes row 3 out of the run and leaves the rest; on an unselected row it adds, as
    // with row 7 next.
    click(3, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), QList<int>({2, 4, 5}));
    click(7, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), QList<int>({2, 4, 5, 7}));
    click(1);
    EXPECT_EQ(selectedRows(), QList<int>({1}));
    // below the last row: no row
    list->scrollTo(list->model()->index(Rows - 1, 0));
    // Three pixels under the last row. When that row touches the lower edge the point lies outside
    // the viewport and proves nothing, so it is checked only when inside.
    const QPoint below = w->rowRect(Rows - 1).bottomLeft() + QPoint(5, 3);
    if (list->viewport()->rect().contains(below))
        EXPECT_FALSE(list->indexAt(below).isValid());
}

TEST_F(ZeroListView, ScrollingShowsEveryRowWhereItIsDrawnAndFindsItThere)
{
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    for (const int row : {0, Rows / 2, Rows - 1}) {
        SCOPED_TRACE(row);
        list->scrollTo(list->model()->index(row, 0));
        ASSERT_TRUE(onShow(row));
        const QRect rect = w->rowRect(row);
        for (int c = 0; c < 4; ++c) {
            // Goes from cell to rectangle and back from its centre, so drawing and hit testing
            // must agree.
            const QModelIndex at = list->indexAt(list->visualRect(list->model()->index(row, c)).center());
            EXPECT_EQ(at.row(), row);
            EXPECT_EQ(at.column(), c);
        }
        EXPECT_EQ(rect.height(), list->rowHeight());
        // Scrolled sideways by 30, a row starts at -30.
        EXPECT_EQ(rect.left(), -list->horizontalScrollBar()->value());
    }
    // The rows lie one under the other, the header above them.
    EXPECT_EQ(w->rowRect(Rows - 1).top() - w->rowRect(Rows - 2).top(), list->rowHeight());
    EXPECT_LE(list->header()->geometry().bottom(), list->viewport()->geometry().top());
    EXPECT_EQ(list->header()->count(), 4);
    EXPECT_FALSE(list->header()->sectionsClickable());
}

TEST_F(ZeroListView, TheMenuIsAboutTheRowClickedOn)
{
    // Row 30 is put at the top and the click goes to row 31, so taking the first visible row would
    // be noticed.
    list->scrollTo(list->model()->index(Rows / 2, 0), QAbstractItemView::PositionAtTop);
    const int row = Rows / 2 + 1;
    QString opened;
    // Notes the current row at the moment the menu is prepared, then closes the menu so that it
    // does not stay open.
    Control<FileMenu>(*w, "fileMenu")->onPrepare = [&] {
        opened = w->cellText(list->currentIndex().row(), 0);
        Control<FileMenu>(*w, "fileMenu")->close();
    };
    emit list->customContextMenuRequested(w->rowRect(row).center());
    EXPECT_EQ(opened, w->cellText(row, 0));
    Control<FileMenu>(*w, "fileMenu")->close();
}

TEST_F(ZeroListView, RemovedRowsLeaveTheListAndItsScrollRange)
{
    // Scrolled to the end first, so the removal has to bring the scroll position back as well as
    // shorten the range.
    list->scrollTo(list->model()->index(Rows - 1, 0));
    // Paths are collected before anything is removed, because row numbers shift with each removal.
    QList<QByteArray> gone;
    for (int r = 2; r < Rows; ++r)
        gone.append(w->rowPath(r));
    w->results().removeFiles(gone);
    ASSERT_EQ(w->rowCount(), 2);
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(onShow(0));
    EXPECT_TRUE(onShow(1));
    EXPECT_FALSE(list->indexAt(w->rowRect(1).center() + QPoint(0, list->rowHeight())).isValid());
}

TEST_F(ZeroListView, DeleteAllSendsEveryRowIncludingThoseNotOnShow)
{
    // Copied beforehand, since the rows are gone after the click.
    const QList<QByteArray> all = w->rowPaths();
    BinTrash bin;
    w->trashMove = bin.operation();
    // The answer has to be waiting before the click, which asks for confirmation.
    dialogs.answer(Answer::Yes);
    // The window may close itself once its list is empty; the guard then turns null, where w would
    // dangle.
    QPointer<ZeroLenFrm> guard(w);
    Button(*w, "deleteAllButton")->click();
    EXPECT_EQ(bin.passed, all);
    EXPECT_TRUE(guard.isNull() || guard->rowCount() == 0);
}
