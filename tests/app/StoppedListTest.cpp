// SPDX-License-Identifier: GPL-3.0-or-later
// A list whose analysis was stopped before its end says it is incomplete: the results window's
// caption ends its kind with " - stopped", the main window's label says which list is
// incomplete (or "(canceled) " for a Stop of the whole run), a saved list has the stopped line
// right after its header, and reading that list back opens it as incomplete again. A list of an
// analysis that ran to its end says none of it.
#include "MainFrmFixture.h"

#include "results/ResultTexts.h"
#include "results/RunResults.h"
#include "windows/dups/DupFrm.h"
#include "windows/dups/DupWindows.h"
#include "windows/samename/SameFrm.h"
#include "windows/samename/SameWindows.h"
#include "windows/zerolen/ZeroLenFrm.h"
#include "windows/zerolen/ZeroWindows.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace tf::test {
namespace {

constexpr char StoppedLine[] = "Twinfold - Search Stopped: The List Is Incomplete";

class StoppedList : public MainFrmFixture
{
protected:
    ~StoppedList() override
    {
        if (DupFrm *w = dup())
            w->unloadWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static DupFrm *dup() { return qobject_cast<DupFrm *>(dups::Window()); }
    static ZeroLenFrm *zero() { return qobject_cast<ZeroLenFrm *>(zerolen::Window()); }
    static SameFrm *same() { return qobject_cast<SameFrm *>(samename::Window()); }

    // Pairs of equal files, each pair of its own size (`pairs` duplicate groups), two empty
    // files and `names` pairs of files of one name in two folders (and of one size: the
    // same-name analysis reaches a progress point every 100 names).
    void fill(int pairs, int names)
    {
        FixtureTree &t = d;
        for (int i = 1; i <= pairs; ++i) {
            t.add(QStringLiteral("p/a%1.bin#%2").arg(i).arg(i * 10));
            t.add(QStringLiteral("q/b%1.bin#%2").arg(i).arg(i * 10));
        }
        t.add(QStringLiteral("z/empty1.dat"));
        t.add(QStringLiteral("z/empty2.dat"));
        for (int i = 1; i <= names; ++i) {
            t.add(QStringLiteral("m/n%1.txt=%1").arg(i, 3, 10, QLatin1Char('0')));
            t.add(QStringLiteral("n/n%1.txt=%1x").arg(i, 3, 10, QLatin1Char('0')));
        }
    }

    // Saves the list of `w` through its Save button, into `name` of the lists folder; gives
    // the file's lines (without their CR LF).
    QList<QByteArray> saveThrough(QWidget &w, const QString &name)
    {
        const QString file = lists.path() + QLatin1Char('/') + name;
        dialogs.saveAs(file);
        QPushButton *save = Button(w, "saveListButton");
        EXPECT_TRUE(save->isEnabled());
        save->click();
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> out = f.readAll().split('\n');
        for (QByteArray &l : out)
            l.chop(l.endsWith('\r') ? 1 : 0);
        return out;
    }

    QString path(const QString &name) const { return lists.path() + QLatin1Char('/') + name; }

    FixtureTree d;
    QTemporaryDir lists;
};

// The duplicate window's Stop mid-search ends its pass only: the run goes on (the zero-length
// list and the same-name analysis run to their end), and the duplicate list alone says it is
// incomplete, in the window, the main window's label and the saved list; the list read back
// again says so too, in its caption and when it is saved again.
TEST_F(StoppedList, AStopInTheDuplicateWindowLeavesADuplicateListThatSaysItIsIncomplete)
{
    fill(30, 2);
    start({d.root()});
    bool stopped = false;
    frm->onYield = [&](int) {
        if (stopped || !dup() || dup()->results().data().dupGroups().empty())
            return;
        stopped = true;
        ASSERT_EQ(Button(*dup(), "closeButton")->text(), QStringLiteral("&Stop"));
        Button(*dup(), "closeButton")->click();
    };
    QTest::mouseClick(startButton(), Qt::LeftButton);
    ASSERT_TRUE(stopped);
    ASSERT_NE(dup(), nullptr);
    const qsizetype groups = qsizetype(ResultsOfRun().dupGroups().size());
    EXPECT_LT(groups, 30);
    EXPECT_TRUE(dup()->windowTitle().startsWith(QStringLiteral("Twinfold - Duplicate Files - stopped - ")))
        << dup()->windowTitle().toStdString();
    EXPECT_EQ(frm->progressText(), QStringLiteral("Stopped: the duplicate list is incomplete"));
    EXPECT_EQ(SearchState, StateIdle);
    // The analyses after it ran to their end, and their lists say nothing of a stop.
    ASSERT_NE(zero(), nullptr);
    ASSERT_NE(same(), nullptr);
    EXPECT_FALSE(zero()->windowTitle().contains(QStringLiteral("stopped"))) << zero()->windowTitle().toStdString();
    EXPECT_EQ(same()->windowTitle(), QStringLiteral("Twinfold - Same Name Files - 2 groups, 4 files"));
    EXPECT_NE(saveThrough(*same(), QStringLiteral("same.txt")).value(1), QByteArray(StoppedLine));

    const QList<QByteArray> saved = saveThrough(*dup(), QStringLiteral("dups.txt"));
    ASSERT_GE(saved.size(), 3);
    EXPECT_TRUE(saved[0].startsWith("Twinfold - List Of Duplicate Files ("));
    EXPECT_EQ(saved[1], QByteArray(StoppedLine));
    EXPECT_EQ(saved[2], QByteArray());

    // Read back: the window says the list is incomplete, and so does the list saved again.
    ASSERT_TRUE(frm->openList(path(QStringLiteral("dups.txt"))));
    ASSERT_NE(dup(), nullptr);
    EXPECT_EQ(qsizetype(ResultsOfRun().dupGroups().size()), groups);
    EXPECT_TRUE(dup()->windowTitle().startsWith(QStringLiteral("Twinfold - Duplicate Files - stopped - ")))
        << dup()->windowTitle().toStdString();
    EXPECT_EQ(saveThrough(*dup(), QStringLiteral("again.txt")).value(1), QByteArray(StoppedLine));
}

// The main window's Stop during the duplicate pass stops the whole run: the duplicate window
// keeps the groups found so far and says its list is incomplete, the label reads "(canceled) ",
// and no later analysis runs.
TEST_F(StoppedList, TheMainWindowsStopDuringTheDuplicatePassLeavesAnIncompleteDuplicateList)
{
    fill(30, 2);
    start({d.root()});
    bool stopped = false;
    frm->onYield = [&](int) {
        if (stopped || !dup() || dup()->results().data().dupGroups().empty())
            return;
        stopped = true;
        ASSERT_TRUE(startButton()->isEnabled());
        ASSERT_EQ(startButton()->text(), QStringLiteral("&Stop"));
        QTest::mouseClick(startButton(), Qt::LeftButton);
    };
    QTest::mouseClick(startButton(), Qt::LeftButton);
    ASSERT_TRUE(stopped);
    ASSERT_NE(dup(), nullptr);
    EXPECT_FALSE(ResultsOfRun().dupGroups().empty());
    EXPECT_TRUE(dup()->windowTitle().startsWith(QStringLiteral("Twinfold - Duplicate Files - stopped - ")))
        << dup()->windowTitle().toStdString();
    EXPECT_TRUE(frm->progressText().startsWith(QStringLiteral("(canceled) "))) << frm->progressText().toStdString();
    EXPECT_EQ(zero(), nullptr);
    EXPECT_EQ(same(), nullptr);
    EXPECT_EQ(SearchState, StateIdle);
    EXPECT_EQ(saveThrough(*dup(), QStringLiteral("dups.txt")).value(1), QByteArray(StoppedLine));
}

// The same-name window's Stop mid-analysis: its list says it is incomplete, in its caption, the
// main window's label and the saved list, and so does the list read back.
TEST_F(StoppedList, AStopInTheSameNameWindowLeavesASameNameListThatSaysItIsIncomplete)
{
    fill(0, 300);
    start({d.root()});
    duplicatesCheckBox()->setChecked(false);
    zeroLengthCheckBox()->setChecked(false);
    bool stopped = false;
    frm->onYield = [&](int) {
        if (stopped || !same() || ResultsOfRun().sameGroups().empty())
            return;
        stopped = true;
        ASSERT_EQ(Button(*same(), "closeButton")->text(), QStringLiteral("&Stop"));
        Button(*same(), "closeButton")->click();
    };
    QTest::mouseClick(startButton(), Qt::LeftButton);
    ASSERT_TRUE(stopped);
    ASSERT_NE(same(), nullptr);
    EXPECT_TRUE(same()->windowTitle().startsWith(QStringLiteral("Twinfold - Same Name Files - stopped - ")))
        << same()->windowTitle().toStdString();
    EXPECT_EQ(frm->progressText(), QStringLiteral("Stopped: the same-name list is incomplete"));
    const QList<QByteArray> saved = saveThrough(*same(), QStringLiteral("same.txt"));
    ASSERT_GE(saved.size(), 3);
    EXPECT_TRUE(saved[0].startsWith("Twinfold - List Of Same Name Files ("));
    EXPECT_EQ(saved[1], QByteArray(StoppedLine));

    ASSERT_TRUE(frm->openList(path(QStringLiteral("same.txt"))));
    ASSERT_NE(same(), nullptr);
    EXPECT_TRUE(same()->windowTitle().startsWith(QStringLiteral("Twinfold - Same Name Files - stopped - ")))
        << same()->windowTitle().toStdString();
    EXPECT_EQ(saveThrough(*same(), QStringLiteral("again.txt")).value(1), QByteArray(StoppedLine));
}

// Both lists stopped in one run: the label says both are incomplete.
TEST_F(StoppedList, TwoStoppedListsInOneRunAreBothNamedIncomplete)
{
    fill(30, 300);
    start({d.root()});
    zeroLengthCheckBox()->setChecked(false);
    bool dupStopped = false, sameStopped = false;
    frm->onYield = [&](int) {
        if (!dupStopped && dup() && !dup()->results().data().dupGroups().empty()) {
            dupStopped = true;
            Button(*dup(), "closeButton")->click();
        } else if (!sameStopped && same() && !ResultsOfRun().sameGroups().empty()) {
            sameStopped = true;
            Button(*same(), "closeButton")->click();
        }
    };
    QTest::mouseClick(startButton(), Qt::LeftButton);
    ASSERT_TRUE(dupStopped);
    ASSERT_TRUE(sameStopped);
    EXPECT_EQ(frm->progressText(), QStringLiteral("Stopped: two lists are incomplete"));
}

// A zero-length list saved with the stopped line (as another program of this version may write
// it) is read back as incomplete: its caption says so, and so does the list saved again.
TEST_F(StoppedList, AZeroLengthListThatSaysItIsIncompleteIsReadBackSo)
{
    fill(0, 0);
    start({d.root()});
    const QString file = path(QStringLiteral("zero.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Twinfold - List Of Zero Length Files (2 files)\r\n" + QByteArray(StoppedLine) + "\r\n\r\n"
            + QFile::encodeName(d.path(QStringLiteral("z/empty1.dat"))) + "\r\n"
            + QFile::encodeName(d.path(QStringLiteral("z/empty2.dat"))) + "\r\n\r\nTwinfold - End Of List\r\n");
    f.close();
    ASSERT_TRUE(frm->openList(file)) << (dialogs.messages().isEmpty() ? std::string()
                                                                      : dialogs.messages().last().text.toStdString());
    ASSERT_NE(zero(), nullptr);
    EXPECT_EQ(zero()->rowCount(), 2);
    EXPECT_TRUE(zero()->windowTitle().startsWith(QStringLiteral("Twinfold - Zero Length Files - stopped")))
        << zero()->windowTitle().toStdString();
    EXPECT_EQ(saveThrough(*zero(), QStringLiteral("again.txt")).value(1), QByteArray(StoppedLine));
}

// A run that was not stopped says nothing of a stop: "Done & Ready", no " - stopped", no
// stopped line.
TEST_F(StoppedList, ARunToItsEndSaysNothingOfAStop)
{
    fill(3, 2);
    start({d.root()});
    QTest::mouseClick(startButton(), Qt::LeftButton);
    EXPECT_EQ(frm->progressText(), QStringLiteral("Done & Ready"));
    for (QWidget *w : {static_cast<QWidget *>(dup()), static_cast<QWidget *>(zero()), static_cast<QWidget *>(same())}) {
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->windowTitle().contains(QStringLiteral("stopped"))) << w->windowTitle().toStdString();
        const QList<QByteArray> saved = saveThrough(*w, w->objectName() + QStringLiteral(".txt"));
        ASSERT_GE(saved.size(), 2);
        EXPECT_EQ(saved[1], QByteArray());
    }
}

} // namespace
} // namespace tf::test
