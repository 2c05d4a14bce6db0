// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate window's review tools, driven as a user drives them: marks set many at once from
// the right-click menu, files and groups taken out of the list, groups left with one file hidden,
// several rows selected at once, and a filter over the groups.
#include "DupTestSupport.h"

#include "platform/Settings.h"
#include "results/RunResults.h"
#include "run/NumberForms.h"
#include "windows/dups/DupFrm.h"
#include "windows/dups/DupListFile.h"
#include "windows/dups/DupWindows.h"
#include "windows/tree/TreeControl.h"
#include "support/Controls.h"
#include "support/FixtureTree.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace tf;
using namespace tf::test;

namespace {

class DupReviewTools : public ::testing::Test
{
protected:
    FileTable table;
    FakeMainWindow main;
    FixtureTree tree;

    void SetUp() override
    {
        ResetRunState();
        FileFaults::clear();
        Settings::setWindowFlag(QStringLiteral("DuplicateFiles"), QStringLiteral("HideLoneFiles"), false);
        main.widget.setGeometry(100, 120, 569, 321);
        main.widget.show();
    }
    void TearDown() override
    {
        dups::CloseWindow();
        ResetRunState();
        EndRun();
        dups::CloseWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Settings::setWindowFlag(QStringLiteral("DuplicateFiles"), QStringLiteral("HideLoneFiles"), false);
    }

    // Groups in two folders: "aa" x3 (x/a1 a file of a reference target, x/a2, y/a3), "bbb" x2
    // (x/b1, y/b2), "cccc" x2 (x/c1, x/c2). Nodes: 1 group a, 2-4 its files, 5 group b, 6-7,
    // 8 group c, 9-10.
    DupFrm *runPass()
    {
        tree.add(QStringLiteral("x/a1=aa\nx/a2=aa\ny/a3=aa\nx/b1=bbb\ny/b2=bbb\nx/c1=cccc\nx/c2=cccc"));
        QStringList p;
        for (const char *n : {"x/a1", "x/a2", "y/a3", "x/b1", "y/b2", "x/c1", "x/c2"})
            p.append(tree.path(QLatin1String(n)));
        LoadTable(table, p, false);
        table(1).Reference = true;
        BeginRun();
        dups::RunDuplicatePass(main, table);
        EndRun();
        auto *w = static_cast<DupFrm *>(dups::Window());
        QApplication::processEvents();
        return w;
    }

    QByteArray path(const char *name) const { return QFile::encodeName(tree.path(QLatin1String(name))); }

    // The names of the marked files ("a2", ...), sorted.
    QStringList marked(const DupFrm &w) const
    {
        QStringList out;
        for (const PathRef &p : w.marks().paths())
            out.append(QFile::decodeName(p.bytes()).section(QLatin1Char('/'), -1));
        std::sort(out.begin(), out.end());
        return out;
    }

    void markNames(DupFrm &w, const QStringList &names)
    {
        for (const DupGroup &g : w.results().data().dupGroups())
            for (const FileRef &f : g.members)
                if (names.contains(QFile::decodeName(f.path.bytes()).section(QLatin1Char('/'), -1)))
                    w.results().data().marks().mark(f);
    }
};

QPoint centreOf(TreeControl *t, int pos)
{
    return t->visualRect(t->nodes().indexOfPosition(pos)).center();
}

} // namespace

TEST_F(DupReviewTools, TheMenuMarksManyFilesAtOnceAndNeverAReferenceFile)
{
    struct Case
    {
        const char *name;
        QStringList before;
        int current; // the node the menu was opened on
        QString text; // the pattern given, if asked
        const char *action;
        QStringList after;
    };
    const Case cases[] = {
        {"mark all: all but the reference file, or the first file, of each group", {}, 2, {}, "markAllAction",
         {"a2", "a3", "b2", "c2"}},
        {"mark all over other marks", {"b1", "c1"}, 2, {}, "markAllAction", {"a2", "a3", "b2", "c2"}},
        {"unmark all", {"a2", "b1", "c2"}, 2, {}, "unmarkAllAction", {}},
        {"invert: the reference file stays unmarked", {"a2", "b2"}, 2, {}, "invertMarksAction",
         {"a3", "b1", "c1", "c2"}},
        {"the current file's folder, not the others", {"c1"}, 4, {}, "markFolderAction", {"a3", "b2", "c1"}},
        {"unmark the current file's folder", {"a2", "a3", "b2"}, 3, {}, "unmarkFolderAction", {"a3", "b2"}},
        {"a glob", {}, 2, QStringLiteral("*/y/*"), "markPatternAction", {"a3", "b2"}},
        {"text found anywhere in the path", {}, 2, QStringLiteral("/x/c"), "markPatternAction", {"c1", "c2"}},
        {"unmark by a glob", {"a2", "c1", "c2"}, 2, QStringLiteral("*c?"), "unmarkPatternAction", {"a2"}},
    };
    DupFrm *w = runPass();
    ASSERT_NE(w, nullptr);
    TreeControl *t = PartTree(*w, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w->results().data().marks().clear();
        markNames(*w, c.before);
        t->nodes().select(c.current);
        ScriptedDialogs dialogs;
        if (!c.text.isEmpty())
            dialogs.giveText(c.text);
        QAction *a = PartMenuAction(*w, 0, QLatin1String(c.action));
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        EXPECT_EQ(marked(*w), c.after);
        EXPECT_EQ(dialogs.textPrompts().size(), c.text.isEmpty() ? 0 : 1);
        EXPECT_EQ(dialogs.beeps(), 0);
        // The caption and Delete Selected follow, as for a single mark.
        EXPECT_EQ(Button(*w, "deleteMarkedButton")->isEnabled(), !c.after.isEmpty());
        EXPECT_TRUE(w->windowTitle().contains(GroupedForm0(c.after.size()) + QStringLiteral(" marked")))
            << w->windowTitle().toStdString();
    }
}

TEST_F(DupReviewTools, APatternCancelledOrARuleDuringARunChangesNoMark)
{
    DupFrm *w = runPass();
    ASSERT_NE(w, nullptr);
    markNames(*w, {"a2"});
    ScriptedDialogs dialogs;
    dialogs.cancelText();
    PartMenuAction(*w, 0, QStringLiteral("markPatternAction"))->trigger();
    EXPECT_EQ(dialogs.textPrompts().size(), 1);
    EXPECT_EQ(marked(*w), QStringList{"a2"});

    BeginRun();
    EXPECT_FALSE(PartMenuAction(*w, 0, QStringLiteral("markAllAction"))->isEnabled());
    w->markAll();
    w->invertMarks();
    w->removeFromList();
    EXPECT_EQ(dialogs.beeps(), 3);
    EXPECT_EQ(marked(*w), QStringList{"a2"});
    EXPECT_EQ(w->results().part(0).nodeCount(), 10);
    EndRun();
}

TEST_F(DupReviewTools, RemoveFromListTakesFilesAndGroupsOutOfTheWindowAndTheListOnly)
{
    DupFrm *w = runPass();
    ASSERT_NE(w, nullptr);
    TreeControl *t = PartTree(*w, 0);
    TreeModel &m = t->nodes();
    markNames(*w, {"a3", "b2"});
    t->nodes().select(4); // y/a3
    PartMenuAction(*w, 0, QStringLiteral("removeFromListAction"))->trigger();
    EXPECT_EQ(m.nodeCount(), 9);
    EXPECT_EQ(m.text(1), QStringLiteral("2 bytes - 2 duplicates"));
    EXPECT_TRUE(QFile::exists(tree.path("y/a3"))) << "the file is untouched";
    EXPECT_EQ(marked(*w), QStringList{"b2"}) << "its mark went with it";
    EXPECT_FALSE(DupListText(w->results()).contains(path("y/a3")));
    EXPECT_TRUE(DupListText(w->results()).contains(path("x/a2")));

    // A group's row: the whole group goes.
    const int b = 4;
    ASSERT_EQ(m.parentPosition(b), 0);
    m.select(b);
    PartMenuAction(*w, 0, QStringLiteral("removeGroupAction"))->trigger();
    EXPECT_EQ(m.nodeCount(), 6);
    EXPECT_TRUE(w->marks().isEmpty());
    EXPECT_FALSE(Button(*w, "deleteMarkedButton")->isEnabled());
    EXPECT_FALSE(DupListText(w->results()).contains(path("x/b1")));
    EXPECT_TRUE(QFile::exists(tree.path("x/b1")));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Twinfold - Duplicate Files - 2 groups, 6 bytes reclaimable, 0 marked"));
}

TEST_F(DupReviewTools, GroupsLeftWithOneFileAreCountedOutAndHiddenOnRequestRemembered)
{
    DupFrm *w = runPass();
    ASSERT_NE(w, nullptr);
    TreeControl *t = PartTree(*w, 0);
    w->results().data().ignoreDupFiles({path("x/c2")});
    // As always: the lone file stays listed under its size, and in the list saved; the caption
    // counts only the groups of two files or more.
    ASSERT_EQ(t->nodes().nodeCount(), 9);
    EXPECT_EQ(t->nodes().text(8), QStringLiteral("4 bytes"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Twinfold - Duplicate Files - 2 groups, 7 bytes reclaimable, 0 marked"));
    EXPECT_FALSE(t->isGroupHidden(2));
    EXPECT_FALSE(PartMenuAction(*w, 0, QStringLiteral("hideLoneFilesAction"))->isChecked());

    PartMenuAction(*w, 0, QStringLiteral("hideLoneFilesAction"))->trigger();
    EXPECT_TRUE(w->hidesLoneFiles());
    EXPECT_TRUE(t->isGroupHidden(2));
    EXPECT_FALSE(t->isGroupHidden(0));
    EXPECT_FALSE(t->visualRect(t->nodes().indexOfPosition(9)).isValid()) << "its file takes no row";
    EXPECT_TRUE(DupListText(w->results()).contains(path("x/c1"))) << "saving saves it still";
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Twinfold - Duplicate Files - 2 groups, 7 bytes reclaimable, 0 marked"));
    // The rules leave a hidden group alone.
    PartMenuAction(*w, 0, QStringLiteral("invertMarksAction"))->trigger();
    EXPECT_EQ(marked(*w), QStringList({"a2", "a3", "b1", "b2"}));

    // Remembered: the next window opens with it.
    dups::CloseWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DupFrm next(&main);
    EXPECT_TRUE(next.hidesLoneFiles());
    EXPECT_TRUE(PartMenuAction(next, 0, QStringLiteral("hideLoneFilesAction"))->isChecked());
    next.setHideLoneFiles(false);
    EXPECT_FALSE(Settings::windowFlag(QStringLiteral("DuplicateFiles"), QStringLiteral("HideLoneFiles"), true));
}

// Shift and Ctrl take in more rows, by mouse and by keys; only file rows count as files.
TEST_F(DupReviewTools, ShiftAndCtrlSelectManyRows)
{
    DupFrm *w = runPass();
    ASSERT_NE(w, nullptr);
    TreeControl *t = PartTree(*w, 0);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    t->setFocus();
    struct Step
    {
        int node;         // clicked, or 0 for a key
        Qt::Key key;      // pressed when node is 0
        Qt::KeyboardModifiers modifiers;
    };
    struct Case
    {
        const char *name;
        QList<Step> steps;
        QStringList selected;
    };
    const Case cases[] = {
        {"a click", {{3, Qt::Key_unknown, {}}}, {"a2"}},
        {"shift-click: the rows between, the group row not counted", {{3, Qt::Key_unknown, {}}, {6, Qt::Key_unknown, Qt::ShiftModifier}},
         {"a2", "a3", "b1"}},
        {"ctrl-click adds a row", {{3, Qt::Key_unknown, {}}, {10, Qt::Key_unknown, Qt::ControlModifier}}, {"a2", "c2"}},
        {"ctrl-click takes one away", {{2, Qt::Key_unknown, {}}, {4, Qt::Key_unknown, Qt::ShiftModifier},
                                       {3, Qt::Key_unknown, Qt::ControlModifier}}, {"a1", "a3"}},
        {"shift and the arrow keys", {{3, Qt::Key_unknown, {}}, {0, Qt::Key_Down, Qt::ShiftModifier},
                                      {0, Qt::Key_Down, Qt::ShiftModifier}, {0, Qt::Key_Down, Qt::ShiftModifier}},
         {"a2", "a3", "b1"}},
        {"a plain click after them starts again", {{3, Qt::Key_unknown, {}}, {6, Qt::Key_unknown, Qt::ShiftModifier},
                                                   {9, Qt::Key_unknown, {}}}, {"c1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const Step &s : c.steps) {
            if (s.node > 0)
                QTest::mouseClick(t->viewport(), Qt::LeftButton, s.modifiers, centreOf(t, s.node));
            else
                QTest::keyClick(t, s.key, s.modifiers);
        }
        QStringList names;
        for (const int pos : w->selectedFiles())
            names.append(QFile::decodeName(t->nodes().path(pos)).section(QLatin1Char('/'), -1));
        EXPECT_EQ(names, c.selected);
    }
}

TEST_F(DupReviewTools, SpaceMarkAndDeleteActOnEverySelectedFile)
{
    DupFrm *w = runPass();
    ASSERT_NE(w, nullptr);
    TreeControl *t = PartTree(*w, 0);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    t->setFocus();
    ScriptedDialogs dialogs;
    // a1 (a reference file), a2, a3, then b1 with Ctrl
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, centreOf(t, 2));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::ShiftModifier, centreOf(t, 4));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(t, 6));
    QTest::keyClick(t, Qt::Key_Space);
    EXPECT_EQ(marked(*w), QStringList({"a2", "a3", "b1"})) << "the reference file is never marked";
    EXPECT_EQ(dialogs.beeps(), 0);
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral("3 marked (7 bytes)"))) << w->windowTitle().toStdString();
    EXPECT_TRUE(Button(*w, "deleteMarkedButton")->isEnabled());
    // All marked: the menu offers to unmark them, and does.
    QAction *mark = PartMenuAction(*w, 0, QStringLiteral("markAction"));
    EXPECT_EQ(mark->text(), QStringLiteral("Un&mark"));
    mark->trigger();
    EXPECT_TRUE(w->marks().isEmpty());
    EXPECT_FALSE(Button(*w, "deleteMarkedButton")->isEnabled());
    // One of them marked: Space marks the others.
    markNames(*w, {"a3"});
    EXPECT_EQ(PartMenuAction(*w, 0, QStringLiteral("markAction"))->text(), QStringLiteral("&Mark"));
    QTest::keyClick(t, Qt::Key_Space);
    EXPECT_EQ(marked(*w), QStringList({"a2", "a3", "b1"}));
    // Delete takes them all out of the list, the files untouched.
    QTest::keyClick(t, Qt::Key_Delete);
    EXPECT_EQ(t->nodes().nodeCount(), 5) << "a1 to a3 with their group, and b1";
    EXPECT_TRUE(w->marks().isEmpty());
    EXPECT_TRUE(QFile::exists(tree.path("x/a2")));
    EXPECT_FALSE(DupListText(w->results()).contains(path("x/b1")));
    EXPECT_EQ(dialogs.messages().size(), 0);
}

// The filter box shows only the groups with a path that contains its text or matches it as a
// glob; the caption says how many; the rules work on the groups shown, saving saves them all.
TEST_F(DupReviewTools, TheFilterShowsTheGroupsWithAMatchingPath)
{
    DupFrm *w = runPass();
    ASSERT_NE(w, nullptr);
    TreeControl *t = PartTree(*w, 0);
    auto *box = Control<QLineEdit>(*w, QStringLiteral("filterBox"));
    EXPECT_TRUE(box->isHidden()) << "the window opens as it always has";
    const QRect treeBefore = t->geometry();
    const QString all = QStringLiteral("Twinfold - Duplicate Files - 3 groups, 11 bytes reclaimable, 0 marked");
    ASSERT_EQ(w->windowTitle(), all);

    PartMenuAction(*w, 0, QStringLiteral("filterAction"))->trigger();
    EXPECT_FALSE(box->isHidden());
    EXPECT_EQ(t->y(), box->height()) << "the box takes a line above the tree";
    EXPECT_EQ(t->geometry().bottom(), treeBefore.bottom());

    struct Case
    {
        const char *text;
        QList<bool> hidden; // groups a, b, c
        QString counts;
    };
    const Case cases[] = {
        {"b1", {true, false, true}, QStringLiteral("1 of 3 groups shown")},
        {"/y/", {false, false, true}, QStringLiteral("2 of 3 groups shown")},
        {"*/c?", {true, true, false}, QStringLiteral("1 of 3 groups shown")},
        {"*/X/*", {true, true, true}, QStringLiteral("0 of 3 groups shown")},
        {"", {false, false, false}, QStringLiteral("3 groups")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        if (*c.text)
            QTest::keyClicks(box, QLatin1String(c.text));
        else
            box->clear();
        EXPECT_EQ(w->filter(), QLatin1String(c.text));
        for (int g = 0; g < 3; ++g)
            EXPECT_EQ(t->isGroupHidden(g), c.hidden[g]) << g;
        EXPECT_TRUE(w->windowTitle().contains(QStringLiteral(" - ") + c.counts + QStringLiteral(", ")))
            << w->windowTitle().toStdString();
    }
    EXPECT_EQ(w->windowTitle(), all);

    // The rules act on what is shown; the list saved holds every group.
    w->setFilter(QStringLiteral("/y/"));
    PartMenuAction(*w, 0, QStringLiteral("markAllAction"))->trigger();
    EXPECT_EQ(marked(*w), QStringList({"a2", "a3", "b2"}));
    const QByteArray list = DupListText(w->results());
    EXPECT_TRUE(list.contains(path("x/c1")) && list.contains(path("x/c2")));
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(" - 2 of 3 groups shown, 11 bytes reclaimable, 3 marked (7 bytes)")))
        << w->windowTitle().toStdString();
    // A hidden row is no longer selected: what acts on the selection acts on what is shown.
    w->setFilter(QString());
    t->nodes().select(9); // x/c1
    w->setFilter(QStringLiteral("/y/"));
    EXPECT_TRUE(w->selectedFiles().isEmpty());
    EXPECT_FALSE(PartMenuAction(*w, 0, QStringLiteral("markFolderAction"))->isEnabled());
    EXPECT_FALSE(PartMenuAction(*w, 0, QStringLiteral("removeGroupAction"))->isEnabled());
    // A file renamed into the filter's reach brings its group into sight.
    ASSERT_TRUE(t->isGroupHidden(2));
    ASSERT_TRUE(w->results().data().renameFile(path("x/c1"), QFile::encodeName(tree.root() + QStringLiteral("/y/c1"))));
    EXPECT_FALSE(t->isGroupHidden(2));
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral(" - 3 of 3 groups shown, "))) << w->windowTitle().toStdString();
}

// A long path is shown elided in the middle, the file name in sight; its tooltip is the whole path.
TEST_F(DupReviewTools, LongPathsKeepTheirFileNameInSightAndShowTheWholePathAsTooltip)
{
    DupFrm *w = runPass();
    ASSERT_NE(w, nullptr);
    TreeControl *t = PartTree(*w, 0);
    EXPECT_EQ(t->textElideMode(), Qt::ElideMiddle);
    const QModelIndex file = t->nodes().indexOfPosition(3);
    EXPECT_EQ(file.data(Qt::ToolTipRole).toString(), t->nodes().text(3));
    EXPECT_TRUE(t->nodes().text(3).endsWith(QStringLiteral("/x/a2")));
    EXPECT_FALSE(t->nodes().indexOfPosition(1).data(Qt::ToolTipRole).isValid()) << "a group row has none";
}

// Ctrl+A takes in every row shown, the menu every file of one group; Escape in the filter box
// empties it, then puts it away, and only then closes the window.
TEST_F(DupReviewTools, SelectAllSelectTheFilesOfAGroupAndEscapeInTheFilterBox)
{
    DupFrm *w = runPass();
    ASSERT_NE(w, nullptr);
    TreeControl *t = PartTree(*w, 0);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    t->setFocus();
    const auto names = [&] {
        QStringList out;
        for (const int pos : w->selectedFiles())
            out.append(QFile::decodeName(t->nodes().path(pos)).section(QLatin1Char('/'), -1));
        return out;
    };
    t->setExpanded(t->model()->index(1, 0), false); // group b closed
    QTest::keyClick(t, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(names(), QStringList({"a1", "a2", "a3", "c1", "c2"}));
    w->setFilter(QStringLiteral("c2"));
    QTest::keyClick(t, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(names(), QStringList({"c1", "c2"}));
    w->setFilter(QString());

    t->nodes().select(5); // group b's row
    PartMenuAction(*w, 0, QStringLiteral("selectGroupAction"))->trigger();
    EXPECT_EQ(names(), QStringList({"b1", "b2"}));
    EXPECT_TRUE(t->isExpanded(t->model()->index(1, 0)));

    auto *box = Control<QLineEdit>(*w, QStringLiteral("filterBox"));
    PartMenuAction(*w, 0, QStringLiteral("filterAction"))->trigger();
    ASSERT_TRUE(box->hasFocus());
    QTest::keyClicks(box, QStringLiteral("b"));
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_FALSE(box->isHidden());
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(box->isHidden());
    EXPECT_EQ(t->y(), 0);
    EXPECT_FALSE(w->isUnloaded());
    QTest::keyClick(t, Qt::Key_Escape);
    EXPECT_TRUE(w->isUnloaded());
}
