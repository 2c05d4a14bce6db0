// SPDX-License-Identifier: GPL-3.0-or-later
// The result trees' view: rows where the tree shows them, found back from a point, through
// collapsed groups, removals and published batches; scrolling, keyboard, the branch indicator and
// in-place editing.
#include "windows/tree/TreeControl.h"
#include "windows/tree/TreeModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

using namespace tf;

namespace {

QString keyOf(int g)
{
    return QStringLiteral("P%1").arg(g);
}

// Adds groups first..last; group g has g % 5 files.
void addGroups(TreeModel &m, int first, int last)
{
    for (int g = first; g <= last; ++g) {
        m.addTopLevel(keyOf(g), QStringLiteral("group %1").arg(g), Picture::Closed);
        for (int f = 0; f < g % 5; ++f)
            m.addChild(keyOf(g), QStringLiteral("/g%1/file%2").arg(g).arg(f), Picture::Leaf);
    }
}

// The rows the tree shows, in order, worked out from the model and the expanded groups alone.
std::vector<QModelIndex> shownRows(const TreeControl &t)
{
    std::vector<QModelIndex> out;
    const QAbstractItemModel *m = t.model();
    for (int g = 0; g < m->rowCount(); ++g) {
        const QModelIndex group = m->index(g, 0);
        if (t.isGroupHidden(g))
            continue; // filtered out: no row, nor its files
        out.push_back(group);
        if (t.isExpanded(group))
            for (int f = 0; f < m->rowCount(group); ++f)
                out.push_back(m->index(f, 0, group));
    }
    return out;
}

// Every shown row has the place its order gives it, as wide as the viewport less its
// indentation, and the point at its centre names it again; the rows of collapsed groups have no
// place; below the last row there is none. Gives the rows that failed, "" when none did.
QString roundTrips(const TreeControl &t)
{
    QStringList failed;
    const std::vector<QModelIndex> rows = shownRows(t);
    const int h = t.rowHeight();
    const int offset = t.verticalScrollBar()->value();
    const int width = t.viewport()->width();
    for (size_t k = 0; k < rows.size(); ++k) {
        const QModelIndex &i = rows[k];
        const int x = t.indentation() * (i.parent().isValid() ? 2 : 1);
        const QRect r = t.visualRect(i);
        if (r != QRect(x, int(k) * h - offset, width - x, h) || t.indexAt(r.center()) != i ||
            t.indexAt(QPoint(1, r.center().y())) != i)
            failed.append(QStringLiteral("row %1 (%2)").arg(k).arg(i.data().toString()));
    }
    const QAbstractItemModel *m = t.model();
    for (int g = 0; g < m->rowCount(); ++g) {
        const QModelIndex group = m->index(g, 0);
        if ((!t.isExpanded(group) || t.isGroupHidden(g)) && m->rowCount(group) > 0
            && t.visualRect(m->index(0, 0, group)).isValid())
            failed.append(QStringLiteral("hidden file of %1").arg(group.data().toString()));
        if (t.isGroupHidden(g) && t.visualRect(group).isValid())
            failed.append(QStringLiteral("hidden %1").arg(group.data().toString()));
    }
    if (t.indexAt(QPoint(1, int(rows.size()) * h - offset + 1)).isValid())
        failed.append(QStringLiteral("below the last row"));
    return failed.join(QStringLiteral(", "));
}

class ResultTreeView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tree.setPictures(TreePictures({Picture::Closed, Picture::Open, Picture::Leaf}));
        tree.resize(320, 240);
        tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    }

    QModelIndex group(int g) const { return tree.model()->index(g, 0); }
    QModelIndex file(int g, int f) const { return tree.model()->index(f, 0, group(g)); }
    // The centre of a group's branch indicator.
    QPoint branchOf(const QModelIndex &g) const
    {
        return QPoint(tree.indentation() / 2, tree.visualRect(g).center().y());
    }
    void key(int k) { QTest::keyClick(&tree, Qt::Key(k)); }

    TreeControl tree;
};

} // namespace

TEST_F(ResultTreeView, RowsAndPointsMatchThroughCollapsedGroupsRemovalsAndBatches)
{
    TreeModel &m = tree.nodes();
    addGroups(m, 0, 299);
    for (int g = 0; g < 300; ++g)
        if (g % 3 != 0)
            tree.expand(group(g));
    EXPECT_EQ(roundTrips(tree), QString());

    // scrolled into the middle
    tree.scrollTo(file(151, 0), QAbstractItemView::PositionAtCenter);
    ASSERT_GT(tree.verticalScrollBar()->value(), 0);
    EXPECT_EQ(roundTrips(tree), QString());

    // removals: a whole group, files of an expanded group, the last file of another
    m.remove(m.positionOfKey(keyOf(10)));
    m.remove(m.positionOfKey(keyOf(4)) + 2);
    m.remove(m.positionOfKey(keyOf(4)) + 1);
    m.remove(m.positionOfKey(keyOf(298)) + 3);
    EXPECT_EQ(roundTrips(tree), QString());
    EXPECT_EQ(m.childrenCount(m.positionOfKey(keyOf(4))), 2);
    // a file added to an expanded group far from the end
    m.addChild(keyOf(7), QStringLiteral("/added"), Picture::Leaf);
    EXPECT_EQ(roundTrips(tree), QString());

    // a published batch: files for the last group, and new groups made visible
    m.setBatching(true);
    m.addChild(keyOf(299), QStringLiteral("/late"), Picture::Leaf);
    addGroups(m, 300, 339);
    m.makeVisible(m.nodeCount());
    EXPECT_EQ(tree.model()->rowCount(), 299); // held back
    m.publish();
    EXPECT_EQ(tree.model()->rowCount(), 339);
    EXPECT_TRUE(tree.isExpanded(group(338))); // the last one, made visible
    EXPECT_FALSE(tree.isExpanded(group(337)));
    EXPECT_EQ(roundTrips(tree), QString());
}

TEST_F(ResultTreeView, MovingTheCurrentRowWhileRowsAreHeldBackHandsThemToTheView)
{
    // A pass holds its new rows back while the user moves through the rows already shown: the
    // move makes the collection hand the view what it held back, which the view must be told of.
    TreeModel &m = tree.nodes();
    m.setBatching(true);
    addGroups(m, 0, 9);
    m.publish();
    tree.setFocus();
    tree.setCurrentIndex(group(0));
    addGroups(m, 10, 19); // held back
    key(Qt::Key_Down);
    EXPECT_EQ(m.selected(), m.positionOfIndex(tree.currentIndex()));
    m.setBatching(false);
    ASSERT_EQ(tree.model()->rowCount(), 20);
    for (int g = 0; g < 20; ++g)
        tree.expand(group(g));
    EXPECT_EQ(roundTrips(tree), QString());
    tree.scrollTo(file(19, 3));
    EXPECT_TRUE(tree.viewport()->rect().contains(tree.visualRect(file(19, 3))));
}

TEST_F(ResultTreeView, ExpansionStaysWithItsGroupWhenRowsBeforeItComeAndGo)
{
    TreeModel &m = tree.nodes();
    addGroups(m, 1, 4); // P1: 1 file, P2: 2, P3: 3, P4: 4
    tree.expand(group(2));
    EXPECT_TRUE(m.isExpanded(m.positionOfKey(keyOf(3))));

    m.remove(m.positionOfKey(keyOf(1)));     // a group before it
    m.remove(m.positionOfKey(keyOf(2)) + 1); // a file before it
    m.addChild(keyOf(2), QStringLiteral("/new"), Picture::Leaf); // and one added there
    ASSERT_EQ(m.key(m.positionOfIndex(group(1))), keyOf(3));
    EXPECT_FALSE(tree.isExpanded(group(0)));
    EXPECT_TRUE(tree.isExpanded(group(1)));
    EXPECT_FALSE(tree.isExpanded(group(2)));
    EXPECT_EQ(roundTrips(tree), QString());

    // emptied, the tree starts again with every group closed
    m.clear();
    EXPECT_EQ(tree.model()->rowCount(), 0);
    addGroups(m, 1, 2);
    EXPECT_FALSE(tree.isExpanded(group(0)));
    EXPECT_FALSE(tree.isExpanded(group(1)));
    EXPECT_EQ(roundTrips(tree), QString());
}

TEST_F(ResultTreeView, ScrollToBringsTheRowIntoTheViewportWithEveryHint)
{
    TreeModel &m = tree.nodes();
    addGroups(m, 0, 199);
    for (int g = 0; g < 200; ++g)
        tree.expand(group(g));
    const QRect area = tree.viewport()->rect();
    struct Case
    {
        QAbstractItemView::ScrollHint hint;
        int g, f;
    };
    // (group g has g % 5 files)
    const Case cases[] = {{QAbstractItemView::EnsureVisible, 124, 2}, {QAbstractItemView::EnsureVisible, 3, 1},
                          {QAbstractItemView::PositionAtTop, 91, 0}, {QAbstractItemView::PositionAtBottom, 64, 3},
                          {QAbstractItemView::PositionAtCenter, 152, 1}, {QAbstractItemView::EnsureVisible, 199, 3}};
    for (const Case &c : cases) {
        const QModelIndex i = file(c.g, c.f);
        tree.scrollTo(i, c.hint);
        const QRect r = tree.visualRect(i);
        EXPECT_TRUE(area.contains(r.topLeft()) && area.contains(r.bottomLeft())) << c.g << "/" << c.f;
        EXPECT_EQ(tree.indexAt(r.center()), i);
        if (c.hint == QAbstractItemView::PositionAtTop) {
            EXPECT_EQ(r.top(), 0);
        } else if (c.hint == QAbstractItemView::PositionAtBottom) {
            EXPECT_EQ(r.bottom(), area.bottom());
        } else if (c.hint == QAbstractItemView::PositionAtCenter) {
            EXPECT_LE(std::abs(r.center().y() - area.center().y()), tree.rowHeight());
        }
    }
    // EnsureVisible leaves a row already in sight where it is
    const QModelIndex shown = tree.indexAt(QPoint(5, area.height() / 2));
    const int before = tree.verticalScrollBar()->value();
    tree.scrollTo(shown);
    EXPECT_EQ(tree.verticalScrollBar()->value(), before);

    // a file of a collapsed group: the group opens, as a tree view's does
    tree.collapse(group(41));
    tree.scrollTo(file(41, 0));
    EXPECT_TRUE(tree.isExpanded(group(41)));
    EXPECT_TRUE(area.contains(tree.visualRect(file(41, 0)).topLeft()));

    // the node a pass makes visible is in sight once events are handled
    m.addTopLevel(QStringLiteral("Z"), QStringLiteral("last"), Picture::Closed);
    const int last = m.addChild(QStringLiteral("Z"), QStringLiteral("/z"), Picture::Leaf);
    m.makeVisible(last);
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(tree.visualRect(m.indexOfPosition(last)).bottomLeft()));
}

// A group filter hides whole groups: they take no row, the keys pass over them, a selection
// across them leaves them out, and new groups are filtered as they come.
TEST_F(ResultTreeView, GroupsTheFilterHidesTakeNoRow)
{
    TreeModel &m = tree.nodes();
    addGroups(m, 0, 59);
    for (int g = 0; g < 60; ++g)
        if (g % 2 == 0)
            tree.expand(group(g));
    int cut = 3; // hides every group whose number divides by `cut`
    tree.setGroupFilter([&](int row) { return row % cut != 0; });
    EXPECT_TRUE(tree.isGroupHidden(0));
    EXPECT_FALSE(tree.isGroupHidden(1));
    EXPECT_EQ(roundTrips(tree), QString());
    tree.scrollTo(file(40, 0), QAbstractItemView::PositionAtCenter);
    EXPECT_EQ(roundTrips(tree), QString());
    cut = 4;
    tree.refilter();
    EXPECT_FALSE(tree.isGroupHidden(3));
    EXPECT_TRUE(tree.isGroupHidden(4));
    EXPECT_EQ(roundTrips(tree), QString());
    addGroups(m, 60, 64);
    EXPECT_TRUE(tree.isGroupHidden(60));
    EXPECT_FALSE(tree.isGroupHidden(61));
    EXPECT_EQ(roundTrips(tree), QString());

    // the keys pass over a hidden group
    tree.scrollTo(group(0), QAbstractItemView::PositionAtTop);
    tree.setFocus();
    tree.setCurrentIndex(group(3)); // closed, 3 files; group 4 hidden
    key(Qt::Key_Down);
    EXPECT_EQ(tree.currentIndex(), group(5));
    // a selection across it leaves it out
    tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree.setCurrentIndex(group(3));
    QTest::keyClick(&tree, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(tree.selectionModel()->isSelected(group(5)));
    EXPECT_FALSE(tree.selectionModel()->isSelected(group(4)));
    EXPECT_FALSE(tree.selectionModel()->isSelected(file(4, 0)));
    // a row that comes to be hidden loses its selection
    cut = 5;
    tree.refilter();
    EXPECT_FALSE(tree.selectionModel()->isSelected(group(5)));
    EXPECT_TRUE(tree.selectionModel()->isSelected(group(3)));
    // without a filter, every group again
    tree.setGroupFilter(nullptr);
    EXPECT_FALSE(tree.isGroupHidden(0));
    EXPECT_EQ(roundTrips(tree), QString());
}

TEST_F(ResultTreeView, KeysMoveThroughTheShownRowsAndOpenAndCloseGroups)
{
    TreeModel &m = tree.nodes();
    addGroups(m, 1, 3); // P1: 1 file, P2: 2 files, P3: 3 files
    tree.setFocus();
    tree.setCurrentIndex(group(0));
    QSignalSpy opened(&tree, &RowView::expanded), closed(&tree, &RowView::collapsed);

    key(Qt::Key_Down); // the closed group's file is passed over
    EXPECT_EQ(tree.currentIndex(), group(1));
    key(Qt::Key_Right); // opens
    EXPECT_TRUE(tree.isExpanded(group(1)));
    EXPECT_TRUE(m.isExpanded(m.positionOfKey(keyOf(2))));
    EXPECT_EQ(tree.currentIndex(), group(1));
    key(Qt::Key_Right); // into its first file
    EXPECT_EQ(tree.currentIndex(), file(1, 0));
    key(Qt::Key_Down);
    EXPECT_EQ(tree.currentIndex(), file(1, 1));
    key(Qt::Key_Down);
    EXPECT_EQ(tree.currentIndex(), group(2));
    key(Qt::Key_Up);
    key(Qt::Key_Left); // from a file to its group
    EXPECT_EQ(tree.currentIndex(), group(1));
    EXPECT_TRUE(tree.isExpanded(group(1)));
    key(Qt::Key_Left); // closes
    EXPECT_FALSE(tree.isExpanded(group(1)));
    EXPECT_FALSE(m.isExpanded(m.positionOfKey(keyOf(2))));
    key(Qt::Key_Plus);
    EXPECT_TRUE(tree.isExpanded(group(1)));
    key(Qt::Key_Minus);
    EXPECT_FALSE(tree.isExpanded(group(1)));
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(closed.size(), 2);

    tree.expand(group(2));
    key(Qt::Key_End);
    EXPECT_EQ(tree.currentIndex(), file(2, 2));
    key(Qt::Key_Home);
    EXPECT_EQ(tree.currentIndex(), group(0));
    EXPECT_EQ(m.selected(), 1);

    // a page at a time, through many rows
    addGroups(m, 4, 200);
    tree.setCurrentIndex(group(0));
    const int page = tree.viewport()->height() / tree.rowHeight();
    key(Qt::Key_PageDown);
    const std::vector<QModelIndex> rows = shownRows(tree);
    ASSERT_GT(int(rows.size()), page);
    EXPECT_EQ(tree.currentIndex(), rows[size_t(page)]);
    EXPECT_TRUE(tree.viewport()->rect().contains(tree.visualRect(tree.currentIndex()).topLeft()));
    key(Qt::Key_PageUp);
    EXPECT_EQ(tree.currentIndex(), group(0));
}

TEST_F(ResultTreeView, TheBranchIndicatorOpensAndClosesItsGroupAndSelectsNothing)
{
    TreeModel &m = tree.nodes();
    addGroups(m, 2, 3); // two groups with files
    m.addTopLevel(QStringLiteral("E"), QStringLiteral("empty"), Picture::Closed);
    tree.setCurrentIndex(group(1));
    const QImage closedLook = tree.viewport()->grab(QRect(0, tree.visualRect(group(0)).top(), tree.indentation(),
                                                          tree.rowHeight())).toImage();

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, branchOf(group(0)));
    EXPECT_TRUE(tree.isExpanded(group(0)));
    EXPECT_TRUE(m.isExpanded(1));
    EXPECT_EQ(tree.currentIndex(), group(1)); // the selection stays
    EXPECT_TRUE(tree.visualRect(file(0, 1)).isValid());
    const QImage openLook = tree.viewport()->grab(QRect(0, tree.visualRect(group(0)).top(), tree.indentation(),
                                                        tree.rowHeight())).toImage();
    EXPECT_NE(openLook, closedLook); // the indicator shows the group open

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, branchOf(group(0)));
    EXPECT_FALSE(tree.isExpanded(group(0)));
    EXPECT_FALSE(m.isExpanded(1));

    // where there is no indicator (a file, a group without files) the press selects the row
    tree.expand(group(0));
    const QPoint fileBranch(tree.indentation() / 2, tree.visualRect(file(0, 0)).center().y());
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, fileBranch);
    EXPECT_EQ(tree.currentIndex(), file(0, 0));
    EXPECT_TRUE(tree.isExpanded(group(0)));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, branchOf(group(2)));
    EXPECT_EQ(tree.currentIndex(), group(2));
    EXPECT_FALSE(tree.isExpanded(group(2)));

    // a double click on a group's label opens or closes it too
    const QPoint label = tree.visualRect(group(1)).center();
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, label);
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, label);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, label);
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, label);
    EXPECT_TRUE(tree.isExpanded(group(1)));
    EXPECT_EQ(roundTrips(tree), QString());
}

TEST_F(ResultTreeView, ALabelIsEditedInPlaceAtItsRow)
{
    TreeModel &m = tree.nodes();
    m.setEditable(true);
    addGroups(m, 0, 60);
    QString asked;
    bool allow = true;
    tree.beforeLabelEdit = [&] { return allow; };
    tree.afterLabelEdit = [&](const QString &text) {
        asked = text;
        return true;
    };
    const int pos = m.positionOfKey(keyOf(44)) + 3;
    m.makeVisible(pos);
    QCoreApplication::processEvents();
    m.select(pos);
    const QModelIndex i = m.indexOfPosition(pos);

    allow = false; // refused before it starts
    tree.beginLabelEdit();
    EXPECT_TRUE(tree.viewport()->findChildren<QLineEdit *>().isEmpty() ||
                !tree.viewport()->findChild<QLineEdit *>()->isVisible());

    allow = true;
    tree.beginLabelEdit();
    QLineEdit *editor = nullptr;
    for (QLineEdit *e : tree.viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            editor = e;
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("/g44/file2"));
    EXPECT_TRUE(tree.visualRect(i).intersects(editor->geometry()));
    EXPECT_TRUE(tree.viewport()->rect().contains(editor->geometry().center()));
    editor->setText(QStringLiteral("/g44/renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate ends the edit from the event queue
    EXPECT_EQ(asked, QStringLiteral("/g44/renamed"));
    EXPECT_EQ(m.text(pos), QStringLiteral("/g44/renamed"));
}

TEST(RowView, AWiderSelectionTakesTheShownRowsBetween)
{
    // The view alone, over any two-level model, with a selection of more than one row.
    QStandardItemModel m;
    for (int g = 1; g <= 4; ++g) {
        auto *group = new QStandardItem(QStringLiteral("group %1").arg(g));
        for (int f = 0; f < g; ++f)
            group->appendRow(new QStandardItem(QStringLiteral("/g%1/file%2").arg(g).arg(f)));
        m.appendRow(group);
    }
    RowView view;
    view.setModel(&m);
    view.resize(320, 240);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.expand(m.index(1, 0)); // group 2 with 2 files
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(m.index(0, 0)).center());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, view.visualRect(m.index(2, 0)).center());
    QStringList chosen;
    for (const QModelIndex &i : view.selectionModel()->selectedIndexes())
        chosen.append(i.data().toString());
    chosen.sort();
    EXPECT_EQ(chosen.join(QLatin1Char(',')), QStringLiteral("/g2/file0,/g2/file1,group 1,group 2,group 3"));

    // a row inserted before an expanded group, and the model's layout changing, keep it open
    m.insertRow(0, new QStandardItem(QStringLiteral("group 0")));
    EXPECT_TRUE(view.isExpanded(m.index(2, 0)));
    m.sort(0, Qt::DescendingOrder); // group 4, 3, 2, 1, 0
    EXPECT_EQ(m.index(2, 0).data().toString(), QStringLiteral("group 2"));
    EXPECT_TRUE(view.isExpanded(m.index(2, 0)));
    EXPECT_FALSE(view.isExpanded(m.index(3, 0)));
    EXPECT_EQ(view.indexAt(view.visualRect(m.index(0, 0, m.index(2, 0))).center()), m.index(0, 0, m.index(2, 0)));
}
