// SPDX-License-Identifier: GPL-3.0-or-later
// The target list's rules: its order, the selection rule that enables the buttons, Select All
// and Deselect All, the double click, and the options rule that keeps one analysis chosen.
#include "run/RunState.h"
#include "windows/targets/TargetItem.h"
#include "windows/targets/TargetListControl.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace tf {
namespace {

// Checks the control that ties a list of search targets to its buttons and three option boxes,
// using real Qt widgets that are never part of a full window. The control is built from pointers
// to the widgets declared above it, so it must stay the last of them: it is then constructed after
// them. Its callback only counts into resets, and clicks on Modify count into modifyClicks, so a
// test zeroes or reads a counter around one action. Whether a run is in progress is state outside
// the fixture that changes what the control does, so it is reset before and after each test.
class TargetListRules : public ::testing::Test
{
protected:
    QWidget screen;
    QListWidget *list = new QListWidget(&screen);
    QPushButton *selAll = new QPushButton(&screen);
    QPushButton *desAll = new QPushButton(&screen);
    QPushButton *modify = new QPushButton(&screen);
    QPushButton *start = new QPushButton(&screen);
    QCheckBox *zero = new QCheckBox(&screen);
    QCheckBox *dup = new QCheckBox(&screen);
    QCheckBox *same = new QCheckBox(&screen);
    int resets = 0;
    int modifyClicks = 0;
    TargetListControl control{{list, selAll, desAll, modify, start, zero, dup, same},
                              [this] { ++resets; }};

    void SetUp() override
    {
        ResetRunState();
        for (QCheckBox *c : {zero, dup, same})
            c->setChecked(true);
        QObject::connect(modify, &QPushButton::clicked, [this] { ++modifyClicks; });
        list->resize(300, 200);
        screen.resize(400, 300);
    }
    void TearDown() override { ResetRunState(); }

    void addLines(int n, const QList<int> &selected)
    {
        for (int i = 0; i < n; ++i)
            control.addLine(QStringLiteral("/d%1/*.*").arg(i), 1, false);
        for (int i : selected)
            list->item(i)->setSelected(true);
    }
    // The rectangle is in viewport coordinates, so mouse events at this point must go to
    // list->viewport(), not to the list.
    QPoint centreOf(int row) const { return list->visualItemRect(list->item(row)).center(); }
};

TEST_F(TargetListRules, LinesSortWithoutRegardToCaseThenExactly)
{
    for (const char *t : {"/b/*.*", "/a/*.*", "/A/*.*", "/B/x/*.TXT", "/a/sub/*.*"})
        control.addLine(QString::fromLatin1(t), 1, true);
    QStringList order;
    for (const SearchTarget &t : control.targets())
        order.append(t.text);
    EXPECT_EQ(order, (QStringList{"/A/*.*", "/a/*.*", "/a/sub/*.*", "/b/*.*", "/B/x/*.TXT"}));
}

TEST_F(TargetListRules, TargetsCarryTextItemDataAndSelectionInListOrder)
{
    // The lines are added in reverse order with different data and selection, so a value left
    // behind when sorting moves a line would show up on the wrong target.
    control.addLine(QStringLiteral("/z/*.DOC"), 0, true);
    control.addLine(QStringLiteral("/m/*.*"), 1, false);
    const TargetList t = control.targets();
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t[0].text, QStringLiteral("/m/*.*"));
    EXPECT_EQ(t[0].itemData, 1);
    EXPECT_FALSE(t[0].selected);
    EXPECT_EQ(t[1].text, QStringLiteral("/z/*.DOC"));
    EXPECT_EQ(t[1].itemData, 0);
    EXPECT_FALSE(t[1].withSubfolders());
    EXPECT_TRUE(t[1].selected);
}

TEST_F(TargetListRules, TheButtonsFollowTheNumberOfSelectedLines)
{
    struct Case { int lines; QList<int> selected; bool selAll, desAll, start, modify; };
    // Select All needs an unselected line, Deselect All and Start need at least one selected, and
    // Modify needs exactly one. With 2 of 3 selected, that enables all but Modify; an empty list
    // disables all four.
    const Case cases[] = {
        {0, {}, false, false, false, false},
        {3, {0, 1, 2}, false, true, true, false},
        {3, {1}, true, true, true, true},
        {3, {0, 2}, true, true, true, false},
        {3, {}, true, false, false, false},
        {1, {0}, false, true, true, true},
    };
    for (const Case &c : cases) {
        control.clear();
        addLines(c.lines, c.selected);
        // Called directly because a case with nothing selected makes no selection change of its
        // own that could update the buttons.
        control.selectionRule();
        const std::string what = "lines " + std::to_string(c.lines) + ", selected "
                                 + std::to_string(c.selected.size());
        EXPECT_EQ(selAll->isEnabled(), c.selAll) << what;
        EXPECT_EQ(desAll->isEnabled(), c.desAll) << what;
        EXPECT_EQ(start->isEnabled(), c.start) << what;
        EXPECT_EQ(modify->isEnabled(), c.modify) << what;
    }
}

TEST_F(TargetListRules, TheProgressDisplayIsResetOnlyWhileIdle)
{
    addLines(2, {});
    // Filling the list may already have caused resets, so the count starts again just before the
    // selection change under test.
    resets = 0;
    list->item(0)->setSelected(true);
    EXPECT_GT(resets, 0);

    BeginRun();
    resets = 0;
    // This selects the second of two lines. Nothing is left to select, so Select All must become
    // disabled although a run is active.
    list->item(1)->setSelected(true);
    EXPECT_EQ(resets, 0);
    EXPECT_FALSE(selAll->isEnabled()); // the buttons follow all the same
}

TEST_F(TargetListRules, SelectAllAndDeselectAllResetFirstWhateverTheState)
{
    addLines(3, {1});
    // During a run a selection change does not reset the display, so the single reset counted
    // below can only come from the button itself.
    BeginRun();
    resets = 0;
    QTest::mouseClick(selAll, Qt::LeftButton);
    EXPECT_EQ(resets, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(list->item(i)->isSelected());
    EXPECT_FALSE(selAll->isEnabled());
    EXPECT_FALSE(modify->isEnabled());

    // The resets are not counted in this half: when idle, the selection changes cause resets too.
    EndRun();
    QTest::mouseClick(desAll, Qt::LeftButton);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(list->item(i)->isSelected());
    EXPECT_TRUE(selAll->isEnabled());
    EXPECT_FALSE(desAll->isEnabled());
    EXPECT_FALSE(start->isEnabled());
}

TEST_F(TargetListRules, ADoubleClickActsAsModifyOnlyWhenModifyIsEnabled)
{
    screen.show();
    // With three lines selected, Modify is disabled when the gesture starts. It becomes enabled
    // only because the first click narrows the selection to row 1.
    addLines(3, {0, 1, 2});
    // a plain double click: its first click leaves the line the only one selected
    const QPoint p = centreOf(1);
    QWidget *vp = list->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_EQ(modifyClicks, 1);

    // with Modify disabled (two lines selected) the double click does nothing
    list->item(0)->setSelected(true);
    ASSERT_FALSE(modify->isEnabled());
    // The signal is emitted directly because a real click would again reduce the selection to one
    // line and so enable Modify.
    emit list->itemDoubleClicked(list->item(1));
    EXPECT_EQ(modifyClicks, 1);
}

TEST_F(TargetListRules, ClearingTheLastBoxChecksTheNextInTheCycle)
{
    // The values index the boxes array below, so both must keep the same order.
    enum Box { Zero, Dup, Same };
    struct Case { bool zero, dup, same; Box cleared; bool eZero, eDup, eSame; };
    // The cycle runs Zero, Dup, Same and back to Zero. In the first three cases the only checked
    // box is cleared and its successor takes over: clearing Zero alone checks Dup. In the last
    // three another box is still checked, so nothing else changes.
    const Case cases[] = {
        {false, false, true, Same, true, false, false},
        {true, false, false, Zero, false, true, false},
        {false, true, false, Dup, false, false, true},
        {true, true, true, Dup, true, false, true},
        {true, false, true, Zero, false, false, true},
        {false, true, true, Same, false, true, false},
    };
    for (const Case &c : cases) {
        // set the starting values without the rule interfering
        for (QCheckBox *b : {zero, dup, same})
            b->blockSignals(true);
        zero->setChecked(c.zero);
        dup->setChecked(c.dup);
        same->setChecked(c.same);
        for (QCheckBox *b : {zero, dup, same})
            b->blockSignals(false);
        resets = 0;
        QCheckBox *boxes[] = {zero, dup, same};
        // A click toggles, so the box named in cleared must start checked in each case.
        boxes[c.cleared]->click();
        EXPECT_EQ(zero->isChecked(), c.eZero);
        EXPECT_EQ(dup->isChecked(), c.eDup);
        EXPECT_EQ(same->isChecked(), c.eSame);
        EXPECT_GE(resets, 1);
    }
}

} // namespace
} // namespace tf
