// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate window with a reference ("keep") target: its files show the lock and are never
// marked, by a double click, Space, the menu or Smart Delete; the last copy of a group is never
// deleted; the caption counts what is listed and marked; the file menu.
#include "DupTestSupport.h"

#include "dups/FindDuplicates.h"
#include "windows/common/FileMenu.h"
#include "windows/dups/DupFrm.h"
#include "windows/dups/SmartDelFrm.h"
#include "windows/tree/TreeControl.h"
#include "support/Controls.h"
#include "support/FixtureTree.h"
#include "support/ScriptedDialogs.h"
#include "support/TrashHome.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tf;
using namespace tf::test;

// Takes the URLs QDesktopServices is asked to open, in place of the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

namespace {

class DupKeep : public ::testing::Test
{
protected:
    FileTable table; // the run's table, as the run sequence passes it to the pass

    // The work folder is the first target; the keep folder, listed second, is a reference.
    // Every copy has the same time, as `cp -a` leaves them. Groups: p (work/p, keep/p),
    // q (keep/q, work/q), r (work/r1, work/r2: no reference).
    void SetUp() override
    {
        ResetRunState();
        FileFaults::clear();
        tree.add(QStringLiteral("work/p=aa\nkeep/p=aa\nkeep/q=bbb\nwork/q=bbb\nwork/r2=cccc\nwork/r1=cccc"));
        const char *names[] = {"work/p", "keep/p", "keep/q", "work/q", "work/r2", "work/r1"};
        QStringList p;
        for (const char *n : names) {
            tree.setTime(QLatin1String(n), 1600000000);
            p.append(tree.path(QLatin1String(n)));
        }
        LoadTable(table, p, false);
        for (qsizetype i = 1; i <= table.count(); ++i) {
            const bool keep = table.pathTextOf(i).contains(QStringLiteral("/keep/"));
            table(i).Target = keep ? 1 : 0;
            table(i).Reference = keep;
        }
        w = new DupFrm(&main);
        BeginRun();
        FindDuplicates(main, table, w->results(), *w);
        EndRun();
        w->show();
        TreeModel &t = part();
        for (int i = 1; i <= t.nodeCount(); ++i)
            if (t.parentPosition(i) == 0)
                t.setExpanded(i, true);
    }
    void TearDown() override
    {
        SmartDelFrm::modalRunner = nullptr;
        delete w.data();
        FileFaults::clear();
        ResetRunState();
    }

    TreeModel &part() { return w->results().part(0); }
    TreeControl *view() { return PartTree(*w, 0); }
    int node(const QString &name)
    {
        for (int i = 1; i <= part().nodeCount(); ++i)
            if (part().path(i) == QFile::encodeName(tree.path(name)))
                return i;
        ADD_FAILURE() << "no node for " << name.toStdString();
        return 0;
    }
    QString picture(const QString &name) { return part().picture(node(name)); }
    bool isMarked(const QString &name) { return IsMarked(w->results(), 0, node(name)); }
    QStringList marked()
    {
        QStringList out;
        for (int i = 1; i <= part().nodeCount(); ++i)
            if (IsMarked(w->results(), 0, i))
                out.append(QString::fromUtf8(part().path(i)).mid(tree.root().size() + 1));
        return out;
    }
    void select(const QString &name)
    {
        part().select(node(name));
        QCoreApplication::processEvents();
    }
    void pressSpace()
    {
        view()->setFocus();
        QTest::keyClick(view(), Qt::Key_Space);
    }
    QAction *action(const char *name) { return PartMenu(*w, 0)->findChild<QAction *>(QLatin1String(name)); }
    void smartDelete(int keepOption)
    {
        SmartDelFrm::modalRunner = [=](SmartDelFrm &d) {
            FolderOption(d, 1)->click();
            KeepOption(d, int(keepOption))->click();
            Button(d, "okButton")->click();
        };
        Button(*w, "smartDeleteButton")->click();
    }

    TrashHome home;
    FixtureTree tree;
    FakeMainWindow main;
    QPointer<DupFrm> w;
};

} // namespace

TEST_F(DupKeep, AReferenceFileShowsTheLockAndNeitherSpaceNorTheMenuMarksIt)
{
    ScriptedDialogs dialogs;
    EXPECT_EQ(picture("keep/p"), Picture::Locked);
    EXPECT_EQ(picture("keep/q"), Picture::Locked);
    EXPECT_EQ(picture("work/p"), Picture::Leaf);
    EXPECT_FALSE(view()->pictureFor(Picture::Locked).isNull());

    select("keep/p");
    pressSpace();
    EXPECT_EQ(picture("keep/p"), Picture::Locked);
    EXPECT_EQ(dialogs.beeps(), 1);
    PartMenu(*w, 0)->prepare();
    EXPECT_FALSE(action("markAction")->isEnabled());
    EXPECT_EQ(w->marks().size(), 0);

    // an ordinary file: Space marks and unmarks, the menu says which it will do
    select("work/p");
    PartMenu(*w, 0)->prepare();
    EXPECT_TRUE(action("markAction")->isEnabled());
    EXPECT_EQ(action("markAction")->text(), QStringLiteral("&Mark"));
    pressSpace();
    EXPECT_TRUE(isMarked("work/p"));
    EXPECT_EQ(w->marks().size(), 1);
    EXPECT_TRUE(Button(*w, "deleteMarkedButton")->isEnabled());
    PartMenu(*w, 0)->prepare();
    EXPECT_EQ(action("markAction")->text(), QStringLiteral("Un&mark"));
    action("markAction")->trigger();
    EXPECT_EQ(picture("work/p"), Picture::Leaf);
    EXPECT_EQ(w->marks().size(), 0);
    EXPECT_EQ(dialogs.beeps(), 1);

    // arrow keys move as in any tree
    select("work/p");
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_Down);
    EXPECT_EQ(part().selected(), node("keep/p"));
}

TEST_F(DupKeep, ADoubleClickOnAReferenceFileBeepsAndMarksNothing)
{
    ScriptedDialogs dialogs;
    RowView *v = view();
    v->doItemsLayout();
    const auto centre = [&](const QString &name) {
        const QModelIndex i = part().indexOfPosition(node(name));
        return v->visualRect(i).center();
    };
    for (const char *name : {"keep/p", "work/p"}) {
        const QPoint p = centre(QLatin1String(name));
        QTest::mousePress(v->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, p);
    }
    EXPECT_EQ(picture("keep/p"), Picture::Locked);
    EXPECT_TRUE(isMarked("work/p"));
    EXPECT_EQ(dialogs.beeps(), 1);
    EXPECT_EQ(w->marks().size(), 1);
}

TEST_F(DupKeep, SmartDeleteNeverMarksAReferenceFileAndBreaksEqualTimesByTargetThenPath)
{
    // Every option keeps the reference copies; in the group without one, the times are equal
    // and both files are of the first target: the first path (r1) stays.
    for (int option : {0, 1, 2}) {
        SCOPED_TRACE(option);
        ScriptedDialogs dialogs;
        smartDelete(option);
        EXPECT_EQ(marked(), (QStringList{"work/p", "work/q", "work/r2"}));
        EXPECT_EQ(picture("keep/p"), Picture::Locked);
        EXPECT_EQ(picture("keep/q"), Picture::Locked);
        EXPECT_EQ(w->marks().size(), 3);
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_FALSE(dialogs.messages()[0].text.contains(QStringLiteral("Every copy")));
    }
    EXPECT_EQ(w->smartDeleteChoice().keep, KeepPolicy::FirstTarget);
}

TEST_F(DupKeep, TheLastCopyOfAGroupIsNeverDeleted)
{
    ScriptedDialogs dialogs;
    for (const char *n : {"work/r1", "work/r2", "work/q"}) {
        select(QLatin1String(n));
        pressSpace();
    }
    // Only work/q is offered to the trash (its group keeps keep/q); No moves nothing.
    dialogs.answer(Answer::No);
    Button(*w, "deleteMarkedButton")->click();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Are you sure you want to move 'q' to the trash?"));
    EXPECT_TRUE(home.trashed().isEmpty());
    EXPECT_EQ(marked(), (QStringList{"work/q", "work/r2", "work/r1"}));
    EXPECT_EQ(w->marks().size(), 3);

    // Yes moves work/q; both copies of r stay, named with the reason.
    dialogs.answer(Answer::Yes);
    Button(*w, "deleteMarkedButton")->click();
    EXPECT_EQ(home.trashed(), QStringList{"q"});
    ASSERT_EQ(dialogs.messages().size(), 3);
    const QString why = QStringLiteral(": every copy of it is marked, and the last copy is never moved");
    EXPECT_EQ(dialogs.messages()[2].text, QStringLiteral("2 files were not moved to the trash:\n")
                                              + tree.path("work/r2") + why + QLatin1Char('\n')
                                              + tree.path("work/r1") + why);
    EXPECT_TRUE(QFileInfo::exists(tree.path("work/r1")) && QFileInfo::exists(tree.path("work/r2")));
    EXPECT_EQ(marked(), (QStringList{"work/r2", "work/r1"}));
    EXPECT_EQ(w->marks().size(), 2);
}

TEST_F(DupKeep, SmartDeleteAfterEarlierMarksLeavesACopyOfEveryGroup)
{
    // The user marked both copies of r; Smart Delete sets the marks afresh, so every group
    // keeps a copy and its summary names no group without one.
    ScriptedDialogs dialogs;
    for (const char *n : {"work/r1", "work/r2"}) {
        select(QLatin1String(n));
        pressSpace();
    }
    smartDelete(0);
    EXPECT_EQ(marked(), (QStringList{"work/p", "work/q", "work/r2"}));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_FALSE(dialogs.messages()[0].text.contains(QStringLiteral("Every copy")));
    dialogs.answer(Answer::Yes);
    Button(*w, "deleteMarkedButton")->click();
    ASSERT_EQ(dialogs.messages().size(), 2) << "only the trash question";
    EXPECT_EQ(home.trashed().size(), 3);
}

TEST_F(DupKeep, TheCaptionCountsGroupsReclaimableBytesAndMarksAsTheyChange)
{
    ScriptedDialogs dialogs;
    const QString base = QStringLiteral("Twinfold - Duplicate Files");
    EXPECT_EQ(w->windowTitle(), base + " - 3 groups, 9 bytes reclaimable, 0 marked");
    select("work/r1");
    pressSpace();
    EXPECT_EQ(w->windowTitle(), base + " - 3 groups, 9 bytes reclaimable, 1 marked (4 bytes)");
    select("work/p");
    pressSpace();
    EXPECT_EQ(w->windowTitle(), base + " - 3 groups, 9 bytes reclaimable, 2 marked (6 bytes)");
    dialogs.answer(Answer::Yes);
    Button(*w, "deleteMarkedButton")->click();
    // p and r are left with one file each: no longer groups
    EXPECT_EQ(w->windowTitle(), base + " - 1 group, 3 bytes reclaimable, 0 marked");
}

TEST_F(DupKeep, TheMenuOpensTheFileAndItsFolderAndCopiesItsPath)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    select("work/q");
    PartMenu(*w, 0)->prepare();
    for (const char *name : {"openAction", "openFolderAction", "copyPathAction"}) {
        ASSERT_NE(action(name), nullptr) << name;
        EXPECT_TRUE(action(name)->isEnabled()) << name;
        action(name)->trigger();
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(catcher.urls, (QList<QUrl>{QUrl::fromLocalFile(tree.path("work/q")),
                                         QUrl::fromLocalFile(tree.path("work"))}));
    EXPECT_EQ(QApplication::clipboard()->text(), tree.path("work/q"));

    // on a group node there is no file: the file actions are off
    part().select(part().parentPosition(node("work/q")));
    PartMenu(*w, 0)->prepare();
    EXPECT_FALSE(action("openAction")->isEnabled());
    EXPECT_FALSE(action("markAction")->isEnabled());
}

#include "DupKeepTest.moc"
