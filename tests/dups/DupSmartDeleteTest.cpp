// SPDX-License-Identifier: GPL-3.0-or-later
#include "DupTestSupport.h"

#include "windows/dups/DupFrm.h"
#include "dups/FindDuplicates.h"
#include "windows/dups/SmartDelFrm.h"
#include "support/Controls.h"
#include "support/FixtureTree.h"
#include "support/ScriptedDialogs.h"
#include "platform/Settings.h"

#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <gtest/gtest.h>

using namespace tf;
using namespace tf::test;

namespace {

class SmartDelete : public ::testing::Test
{
protected:
    FileTable table; // the run's table, as the run sequence passes it to the pass

    void SetUp() override
    {
        ResetRunState();
        FileFaults::clear();
        // The dialog remembers its choices in the settings: each test starts without any.
        Settings::open()->remove(QStringLiteral("SmartDelete"));
        // pair a (nodes 1-3), triple b (nodes 4-7), pair c (nodes 8-10)
        tree.add(QStringLiteral("a1=aa\na2=aa\nb1=bbb\nb2=bbb\nb3=bbb\nc1=cccc\nc2=cccc"));
        const qint64 t0 = 1600000000;
        const int ages[] = {100, 200, 100, 300, 200, 50, 40}; // b2 is the newest of b, listed second
        const char *names[] = {"a1", "a2", "b1", "b2", "b3", "c1", "c2"};
        QStringList p;
        for (int i = 0; i < 7; ++i) {
            tree.setTime(QLatin1String(names[i]), t0 + ages[i]);
            p.append(tree.path(QLatin1String(names[i])));
        }
        LoadTable(table, p, false);
        w = new DupFrm(&main);
        BeginRun();
        FindDuplicates(main, table, w->results(), *w);
        EndRun();
    }
    void TearDown() override
    {
        SmartDelFrm::modalRunner = nullptr;
        delete w.data();
        FileFaults::clear();
        ResetRunState();
    }

    // Answers the dialog: the two choices, then OK (or Cancel). It opens with the choices last
    // made with OK, the first ones before any.
    void answer(bool skipClosed, bool newest, bool ok = true)
    {
        SmartDelFrm::modalRunner = [=, this](SmartDelFrm &d) {
            EXPECT_FALSE(w->smartDeleteChoice().marked);
            EXPECT_TRUE(FolderOption(d, m_lastOk.first ? 0 : 1)->isChecked());
            EXPECT_TRUE(KeepOption(d, m_lastOk.second ? 0 : 1)->isChecked());
            FolderOption(d, skipClosed ? 0 : 1)->click();
            KeepOption(d, newest ? 0 : 1)->click();
            (ok ? Button(d, "okButton") : Button(d, "cancelButton"))->click();
            if (ok)
                m_lastOk = {skipClosed, newest};
        };
    }
    std::pair<bool, bool> m_lastOk{true, true}; // skip closed folders, keep the newest

    // The marked files by name, in the order of the nodes.
    QStringList marked()
    {
        QStringList out;
        const TreeModel &t = w->results().part(0);
        for (int i = 1; i <= t.nodeCount(); ++i)
            if (IsMarked(w->results(), 0, i))
                out.append(t.text(i).section(QLatin1Char('/'), -1));
        return out;
    }

    void expandAll()
    {
        TreeModel &t = w->results().part(0);
        // Only group nodes have children, so files are passed over.
        for (int i = 1; i <= t.nodeCount(); ++i)
            if (t.childrenCount(i) > 0)
                t.setExpanded(i, true);
    }

    FixtureTree tree;
    FakeMainWindow main;
    QPointer<DupFrm> w;
};

} // namespace

TEST_F(SmartDelete, KeepsTheNewestOrTheOldestFileOfEachGroup)
{
    struct Case { bool newest; QStringList marked; };
    for (const Case &c : {Case{true, {"a1", "b1", "b3", "c2"}}, Case{false, {"a2", "b2", "b3", "c1"}}}) {
        ScriptedDialogs dialogs;
        answer(false, c.newest);
        Button(*w, "smartDeleteButton")->click();
        EXPECT_EQ(marked(), c.marked) << c.newest;
        EXPECT_EQ(w->marks().size(), 4) << "the sum of each group's files less one";
        EXPECT_TRUE(Button(*w, "deleteMarkedButton")->isEnabled());
        EXPECT_TRUE(w->smartDeleteChoice().marked);
        EXPECT_FALSE(w->smartDeleteChoice().skipClosedFolders);
        EXPECT_EQ(w->smartDeleteChoice().keep == KeepPolicy::Newest, c.newest);
        ASSERT_EQ(dialogs.messages().size(), 1);
        const auto &m = dialogs.messages()[0];
        EXPECT_EQ(m.text, QStringLiteral("Twinfold has marked all the files it thinks should be deleted.\r\r"
                                         "You should review the list, and click on \"Delete Selected\" to delete the files"));
        EXPECT_EQ(m.title, QStringLiteral("Smart Delete"));
        EXPECT_EQ(m.buttons, Buttons::Ok);
        EXPECT_EQ(m.icon, Icon::Information);
    }
}

TEST_F(SmartDelete, SkipsCollapsedGroupsAndClearsEarlierMarks)
{
    TreeModel &t = w->results().part(0);
    expandAll();
    t.setExpanded(4, false); // the triple is collapsed
    MarkNode(w->results(), 0, 5); // marked by double click before
    MarkNode(w->results(), 0, 2);
    ScriptedDialogs dialogs;
    answer(true, true);
    Button(*w, "smartDeleteButton")->click();
    EXPECT_EQ(marked(), (QStringList{"a1", "c2"}));
    EXPECT_EQ(w->marks().size(), 2);
    EXPECT_TRUE(w->smartDeleteChoice().skipClosedFolders);

    answer(false, true);
    Button(*w, "smartDeleteButton")->click();
    EXPECT_EQ(marked(), (QStringList{"a1", "b1", "b3", "c2"}));
    EXPECT_EQ(w->marks().size(), 4);
}

TEST_F(SmartDelete, CancelLeavesEverythingAsItWas)
{
    MarkNode(w->results(), 0, 2);
    w->updateDeleteButton();
    ScriptedDialogs dialogs;
    answer(false, true, false);
    Button(*w, "smartDeleteButton")->click();
    EXPECT_EQ(marked(), QStringList{"a1"});
    EXPECT_EQ(w->marks().size(), 1);
    EXPECT_TRUE(Button(*w, "deleteMarkedButton")->isEnabled());
    EXPECT_FALSE(w->smartDeleteChoice().marked);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(SmartDelete, TheFileKeptIsAlwaysOneWhoseTimeCanBeRead)
{
    // The first file of b (its first choice) and the newest one (b2) have gone; b3 is kept.
    // No time of c can be read: c gets no mark. Of a, a1 cannot be read: a2 is kept.
    QFile::remove(tree.path("b1"));
    QFile::remove(tree.path("b2"));
    FileFaults::failTime(tree.path("c1"));
    FileFaults::failTime(tree.path("c2"));
    FileFaults::failOpen(tree.path("a2"));
    ScriptedDialogs dialogs;
    answer(false, true);
    Button(*w, "smartDeleteButton")->click();
    EXPECT_EQ(marked(), (QStringList{"a2", "b1", "b2"}));
    // a: a1 (readable) kept, a2 marked; b: b3 kept; c: nothing.
    EXPECT_EQ(w->marks().size(), 3);
}

TEST_F(SmartDelete, ADeletedGroupLeftWithOneFileGetsNoMark)
{
    w->results().data().removeFile(QFile::encodeName(tree.path("c1"))); // the pair c is left with one file
    ScriptedDialogs dialogs;
    answer(false, false);
    Button(*w, "smartDeleteButton")->click();
    EXPECT_EQ(marked(), (QStringList{"a2", "b2", "b3"}));
    EXPECT_EQ(w->marks().size(), 3);
}

TEST_F(SmartDelete, TheDialogOpensOverTheDuplicateWindow)
{
    w->move(200, 150);
    w->show();
    SmartDelFrm d(w);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Twinfold - Smart Delete"));
    EXPECT_NEAR(d.frameGeometry().center().x(), w->frameGeometry().center().x(), 2);
    EXPECT_NEAR(d.frameGeometry().center().y(), w->frameGeometry().center().y(), 2);
    EXPECT_TRUE(Button(d, "okButton")->isDefault());
    EXPECT_FALSE(Control<QWidget>(d, "waitPanel")->isVisible());
}
