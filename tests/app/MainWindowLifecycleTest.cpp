// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's start-up, its default targets, its layout, and closing it idle, during
// Refresh and during a run.
#include "MainFrmFixture.h"

#include "windows/main/LogoAnimation.h"
#include "windows/main/ProgressBox.h"
#include "windows/common/Twips.h"
#include "run/FileTable.h"
#include "run/SearchTarget.h"
#include "windows/targets/TargetItem.h"
#include "platform/Settings.h"

#include <QAbstractButton>
#include <QFile>
#include <functional>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <cmath>

namespace tf::test {
namespace {

using MainWindowLifecycle = MainFrmFixture;

// Start-up fills the list from the roots given to start(), dropping the one that no longer exists.
// The second half changes an option and a line, presses Refresh, and expects the same list and
// options as at start-up.
TEST_F(MainWindowLifecycle, RefreshListsEveryReadyDriveSelectedWithSubFolders)
{
    FixtureTree one{"x.txt=1\n"}, two{"y.txt=2\n"}, gone{"z.txt=3\n"};
    const QString removed = gone.path("removed");
    QDir().mkpath(removed);
    QDir(removed).removeRecursively(); // a drive that fails the probe
    start({one.root(), removed, two.root()});

    // An ASSERT rather than an EXPECT, because the loop below dereferences items 0 and 1 and
    // item() gives null past the end of the list.
    ASSERT_EQ(targetList()->count(), 2);
    // The fixture roots come in no order the test can rely on, so the expected lines are sorted
    // with the same comparison the list uses.
    QStringList expected = {DefaultTargetText(one.root()), DefaultTargetText(two.root())};
    std::sort(expected.begin(), expected.end(), TargetItem::lessText);
    for (int i = 0; i < 2; ++i) {
        const QListWidgetItem *item = targetList()->item(i);
        EXPECT_EQ(item->text(), expected[i]);
        EXPECT_TRUE(item->text().endsWith(QStringLiteral("/*.*")));
        EXPECT_TRUE(item->isSelected());
        // Item data 1 means the line is searched with its sub-folders; 0 would mean the folder
        // alone.
        EXPECT_EQ(TargetItem::itemData(item), 1);
    }
    EXPECT_TRUE(zeroLengthCheckBox()->isChecked());
    EXPECT_TRUE(duplicatesCheckBox()->isChecked());
    EXPECT_TRUE(sameNameCheckBox()->isChecked());
    // With both lines selected there is nothing left to select, so Select All is off while
    // Deselect All is on.
    EXPECT_FALSE(selectAllButton()->isEnabled());
    EXPECT_TRUE(deselectAllButton()->isEnabled());
    EXPECT_TRUE(startButton()->isEnabled());
    EXPECT_FALSE(modifyButton()->isEnabled());
    EXPECT_TRUE(refreshOrPauseButton()->isEnabled());
    EXPECT_EQ(frm->progressText(), QStringLiteral("Not Started"));
    EXPECT_FALSE(progressLabel()->isEnabled());
    EXPECT_EQ(SearchState, StateIdle);
    EXPECT_TRUE(frm->logo().isRunning());
    EXPECT_TRUE(control<QLabel>("programLogo")->isHidden());
    EXPECT_TRUE(targetEditor()->isHidden());
    EXPECT_FALSE(mainScreen()->isHidden());
    EXPECT_TRUE(frm->helpFile().endsWith(QStringLiteral("/Help Files/TF20.HLP")));

    // Refresh puts the options and the list back after the user changed them (once asked).
    duplicatesCheckBox()->setChecked(false);
    targetList()->item(0)->setSelected(false);
    // The answer has to be in place before the click: the mouse click runs the button's handler,
    // question included, before it returns.
    dialogs.answer(Answer::Yes);
    QTest::mouseClick(refreshOrPauseButton(), Qt::LeftButton);
    EXPECT_TRUE(duplicatesCheckBox()->isChecked());
    EXPECT_TRUE(targetList()->item(0)->isSelected());
    EXPECT_EQ(targetList()->count(), 2);
}

// Refresh replaces the lines and options (and the settings file at once): when that would take
// anything the user made, it asks first, No the default; No leaves everything as it was.
TEST_F(MainWindowLifecycle, RefreshAsksBeforeTheDrivesReplaceWhatTheUserMade)
{
    FixtureTree one{"x.txt=1\n"}, two{"y.txt=2\n"};
    const struct
    {
        const char *what;
        // Applied after the list has been set to one folder line of the user's. The empty function
        // of the first case leaves that line standing; the other cases replace the whole list.
        std::function<void()> change;
        bool asked;
    } cases[] = {
        {"a folder of the user's", [] {}, true},
        {"a drive's line deselected",
         [&] { setLines({{DefaultTargetText(one.root()), 1, false}, {DefaultTargetText(two.root()), 1, true}}); },
         true},
        {"a drive's line without its sub-folders",
         [&] { setLines({{DefaultTargetText(one.root()), 0, true}, {DefaultTargetText(two.root()), 1, true}}); },
         true},
        {"an option unticked",
         [&] {
             // The lines are set exactly as Refresh would put them, so the unticked option is the
             // only thing that can bring up the question.
             setLines({{DefaultTargetText(one.root()), 1, true}, {DefaultTargetText(two.root()), 1, true}});
             sameNameCheckBox()->setChecked(false);
         },
         true},
        {"the drives as Refresh puts them",
         [&] { setLines({{DefaultTargetText(one.root()), 1, true}, {DefaultTargetText(two.root()), 1, true}}); },
         false},
        {"an empty list", [&] { setLines({}); }, false},
    };
    const QStringList drives = [&] {
        QStringList d{DefaultTargetText(one.root()), DefaultTargetText(two.root())};
        std::sort(d.begin(), d.end(), TargetItem::lessText);
        return d;
    }();
    // Counts the ticked options, 0 to 3, so one comparison with 3 covers all of them.
    const auto optionsTicked = [&] {
        return int(zeroLengthCheckBox()->isChecked()) + int(duplicatesCheckBox()->isChecked())
               + int(sameNameCheckBox()->isChecked());
    };
    const auto lines = [&] {
        QStringList out;
        for (const SearchTarget &t : frm->targets())
            out.append(QStringLiteral("%1|%2|%3").arg(t.text).arg(t.itemData).arg(t.selected));
        return out;
    };
    for (const auto &c : cases) {
        // The cases without a question go through both passes too. No answer is scripted for them,
        // so the two passes differ only in the trace text.
        for (const Answer answer : {Answer::No, Answer::Yes}) {
            SCOPED_TRACE(std::string(c.what) + (answer == Answer::Yes ? ", Yes" : ", No"));
            start({one.root(), two.root()});
            frm->targetListControl().checkAllOptions();
            setLines({{one.root() + QStringLiteral("/work/*.TXT"), 0, true}});
            c.change();
            // Written before the bytes are read, so the file matches the window at the moment of
            // the press. The second write after the click then has to give the same bytes if No
            // really left everything alone.
            frm->writeSettings();
            const QStringList before = lines();
            // Reads the file anew at each call. A file that can't be opened reads as empty, so "no
            // file" before and after also compares equal.
            const auto settings = [] {
                QFile f(Settings::filePath());
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            };
            const QByteArray settingsBefore = settings();
            // Messages pile up over the passes, so the check below is on the difference: exactly
            // one more when a question is due, none otherwise.
            const qsizetype asked = dialogs.messages().size();
            if (c.asked)
                dialogs.answer(answer);
            QTest::mouseClick(refreshOrPauseButton(), Qt::LeftButton);
            frm->writeSettings();
            if (c.asked) {
                ASSERT_EQ(dialogs.messages().size(), asked + 1);
                const ScriptedDialogs::Message &m = dialogs.messages().last();
                EXPECT_EQ(m.text, QStringLiteral("Replace the search targets with the drives?\n\nThe lines in the "
                                                 "list and the options give way to every drive, searched with all "
                                                 "its folders."));
                EXPECT_EQ(m.title, QStringLiteral("Reset/Refresh"));
                EXPECT_EQ(m.buttons, Buttons::YesNoDefaultNo);
                EXPECT_EQ(m.icon, Icon::Question);
            } else {
                EXPECT_EQ(dialogs.messages().size(), asked);
            }
            if (c.asked && answer == Answer::No) {
                EXPECT_EQ(lines(), before);
                EXPECT_EQ(settings(), settingsBefore);
            } else {
                // Reached after a Yes and also in the cases that need no question, the empty list
                // among them: each ends with both drives selected and every option ticked.
                EXPECT_EQ(lines(), (QStringList{drives[0] + "|1|1", drives[1] + "|1|1"}));
                EXPECT_EQ(optionsTicked(), 3);
            }
            // The window goes before the next pass starts a new one, so no lines or options on
            // screen carry over from case to case.
            frm.reset();
        }
    }
}

// Every accelerator of the main screen (Alt and a letter) is its own: none moves the focus to
// another control instead of pressing its button.
TEST_F(MainWindowLifecycle, EachAcceleratorOfTheMainScreenIsItsOwn)
{
    FixtureTree one{"x.txt=1\n"};
    start({one.root()});
    QHash<int, QString> owners;
    const auto take = [&](const QString &text) {
        // The key comes from the letter after the ampersand: "R&eset/Refresh" gives Alt+E. A text
        // without a mnemonic gives an empty sequence and is skipped.
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (key.isEmpty())
            return;
        EXPECT_FALSE(owners.contains(key[0].toCombined()))
            << text.toStdString() << " shares its accelerator with " << owners.value(key[0].toCombined()).toStdString();
        owners.insert(key[0].toCombined(), text);
    };
    for (const QAbstractButton *b : mainScreen()->findChildren<QAbstractButton *>())
        take(b->text());
    // Only a label with a buddy takes part, since Qt gives a label's ampersand a shortcut only
    // when there is a buddy to move the focus to.
    for (const QLabel *l : mainScreen()->findChildren<QLabel *>())
        if (l->buddy())
            take(l->text());
    EXPECT_EQ(refreshOrPauseButton()->text(), QStringLiteral("R&eset/Refresh"));
}

// Expected places are kept in twips and go through the same conversion as the window's size, so
// the test doesn't fix a pixel size of its own.
TEST_F(MainWindowLifecycle, ControlsLieAtTheirDesignPlaces)
{
    FixtureTree one{"x.txt=1\n"};
    start({one.root()});
    EXPECT_EQ(frm->size(), QSize(TwipsToPixels(8535), TwipsToPixels(4815)));
    EXPECT_EQ(frm->windowTitle(), QStringLiteral("Twinfold"));
    struct Case { QWidget *w; QRect twips; };
    // Each rectangle is x, y, width, height. They fit together: Select All ends at 2040 + 375 =
    // 2415, where Deselect All begins, and the list and the progress bar share the right edge 1680
    // + 6615 = 2640 + 5655 = 8295. The program logo and the animated logo have one place between
    // them, as they take turns being shown.
    const Case cases[] = {
        {targetList(), {1680, 2040, 6615, 1620}},
        {selectAllButton(), {240, 2040, 1215, 375}},
        {deselectAllButton(), {240, 2415, 1215, 375}},
        {modifyButton(), {240, 2910, 1215, 375}},
        {refreshOrPauseButton(), {240, 3285, 1215, 375}},
        {startButton(), {240, 4080, 1215, 375}},
        {progressBar(), {2640, 4080, 5655, 375}},
        {control<QLabel>("programLogo"), {240, 240, 1995, 960}},
        {control<QLabel>("animatedLogo"), {240, 240, 1995, 960}},
        {control<QLabel>("vantorLogo"), {6480, 120, 1740, 960}},
    };
    // geometry() is relative to a control's parent, which is why the positions of the two screens
    // are checked separately below.
    for (const Case &c : cases)
        EXPECT_EQ(c.w->geometry(),
                  TwipsRect(c.twips.x(), c.twips.y(), c.twips.width(), c.twips.height()))
            << c.w->metaObject()->className();
    EXPECT_EQ(mainScreen()->pos(), QPoint(0, 0));
    EXPECT_EQ(targetEditor()->pos(), QPoint(0, 0));
    EXPECT_EQ(progressLabel()->width(), TwipsToPixels(5595));
    EXPECT_EQ(progressBar()->scaleWidth(), progressBar()->contentsRect().width());
    EXPECT_EQ(startButton()->text(), QStringLiteral("&Start Search"));
    EXPECT_EQ(control<QLabel>("targetListLabel")->buddy(), targetList());
}

// The click on Start returns only when the whole run is over, so the label can be checked straight
// afterwards.
TEST_F(MainWindowLifecycle, DoneAndReadyShowsItsAmpersandUntilTheSelectionChanges)
{
    FixtureTree one{"x.txt=1\n"}, two{"y.txt=2\n"};
    start({one.root(), two.root()});
    QTest::mouseClick(startButton(), Qt::LeftButton);
    EXPECT_EQ(progressLabel()->text(), QStringLiteral("Done & Ready"));
    EXPECT_EQ(progressLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(progressLabel()->buddy(), nullptr); // no mnemonic: '&' stays as it is
    // the bar is cleared at the end of the run
    const ProgressBox *bar = progressBar();
    // A pixel at half the width in the face colour shows that the bar is empty, not merely short
    // of full.
    EXPECT_EQ(bar->canvas().pixelColor(bar->scaleWidth() / 2, 1), bar->faceColour());

    targetList()->item(1)->setSelected(false);
    EXPECT_EQ(progressLabel()->text(), QStringLiteral("Not Started"));
}

TEST_F(MainWindowLifecycle, TheBarKeepsWhatIsDrawnOnIt)
{
    ProgressBox bar;
    bar.resize(100, 20);
    bar.clearBar();
    const int y = bar.scaleHeight() / 2;
    EXPECT_EQ(bar.canvas().pixelColor(0, y), bar.faceColour());
    // The fraction is cut off, not rounded: 40.6 fills up to and including column 40 and leaves 41
    // alone.
    bar.fillTo(40.6f);
    EXPECT_EQ(bar.canvas().pixelColor(40, y), bar.windowColour());
    EXPECT_EQ(bar.canvas().pixelColor(41, y), bar.faceColour());
    bar.fillTo(10.0f); // a shorter fill does not shrink the bar
    EXPECT_EQ(bar.canvas().pixelColor(40, y), bar.windowColour());
    bar.clearBar();
    EXPECT_EQ(bar.canvas().pixelColor(40, y), bar.faceColour());
}

// The phases report work done of work to do; the bar draws it as it always drew its steps: a
// step of ScaleWidth / total in single precision, times the items done, to that column.
TEST_F(MainWindowLifecycle, WorkDoneFillsTheBarByStepsOfItsWidth)
{
    ProgressBox bar;
    bar.resize(381, 20);
    const int width = bar.scaleWidth();
    // Guards the cases below: on a narrow bar, different amounts of work would fall on the same
    // column and prove little.
    ASSERT_GT(width, 300);
    const int y = bar.scaleHeight() / 2;
    const struct
    {
        // A total of 0 must not divide, and 0 of 5 still fills column 0. At a width of 377, 45 of
        // 145 is exactly 117 on paper, but the single-precision step falls just under 2.6 and the
        // product just under 117, so the last filled column is 116.
        qint64 done, total;
    } cases[] = {{420, 1000}, {1, 3}, {2, 3}, {101, 250}, {202, 249}, {0, 5}, {7, 7}, {7, 0}, {123457, 999983},
                 // where single precision falls short of the exact quotient (at a width of 377)
                 {45, 145}, {85, 145}};
    for (const auto &c : cases) {
        // A fill never shrinks the bar, so each case needs an empty one. At a width of 377, 420 of
        // 1000 reaches column 158; without the clear, 1 of 3, which ends at column 125, would
        // still show the longer fill.
        bar.clearBar();
        bar.fillDone(c.done, c.total);
        const float step = c.total > 0 ? float(width) / float(c.total) : 0.0f;
        // Recomputes the column in float on purpose; in double the last two cases would give
        // another column. For 7 of 7 the product reaches the width itself, and the cap brings it
        // back to the last column.
        const int last = std::min(int(std::floor(step * float(c.done))), width - 1); // the bar's edge at most
        EXPECT_EQ(bar.canvas().pixelColor(last, y), bar.windowColour()) << c.done << " of " << c.total;
        // When the fill ends at the last column there is no neighbour to its right to look at.
        if (last + 1 < width) {
            EXPECT_EQ(bar.canvas().pixelColor(last + 1, y), bar.faceColour()) << c.done << " of " << c.total;
        }
    }
    bar.clearBar();
    bar.fillWhole();
    EXPECT_EQ(bar.canvas().pixelColor(width - 1, y), bar.windowColour());
}

// Filling to the column already reached may be skipped as no change, but a clear or a new size has
// to make the same or a shorter fill draw again.
TEST_F(MainWindowLifecycle, AFillAfterAClearOrAResizeDrawsAgain)
{
    ProgressBox bar;
    bar.resize(100, 20);
    bar.clearBar();
    const int y = bar.scaleHeight() / 2;
    bar.fillTo(40.0f);
    bar.fillTo(40.0f);
    bar.clearBar();
    bar.fillTo(40.0f); // the same column again, after the clear
    EXPECT_EQ(bar.canvas().pixelColor(40, y), bar.windowColour());
    EXPECT_EQ(bar.canvas().pixelColor(41, y), bar.faceColour());
    bar.resize(200, 30);
    bar.fillTo(30.0f); // a grown bar gets its new rows filled too
    EXPECT_EQ(bar.canvas().size(), QSize(bar.scaleWidth(), bar.scaleHeight()));
    // The bottom row didn't exist at the old height, so it is filled only if the whole canvas is
    // drawn anew and not just the columns beyond the last fill.
    EXPECT_EQ(bar.canvas().pixelColor(30, bar.scaleHeight() - 1), bar.windowColour());
    bar.fillTo(150.0f);
    EXPECT_EQ(bar.canvas().pixelColor(150, y), bar.windowColour());
}

// During a run progressText() gives the newest text at once, but the label is checked only after
// runEnded(), which has to bring it up to date. Once the run has ended, a new text is expected on
// the label directly.
TEST_F(MainWindowLifecycle, TheProgressTextOfARunningPhaseIsKeptAndShownByTheRunsEnd)
{
    FixtureTree one{"x.txt=1\n"};
    start({one.root()});
    ASSERT_TRUE(BeginRun());
    frm->setProgressText(QStringLiteral("Searching, 1 % done"));
    frm->setProgressText(QStringLiteral("Searching, 2 % done"));
    EXPECT_EQ(frm->progressText(), QStringLiteral("Searching, 2 % done"));
    frm->runEnded(false);
    EXPECT_EQ(progressLabel()->text(), QStringLiteral("Searching, 2 % done"));
    ASSERT_TRUE(EndRun());
    frm->setProgressText(QStringLiteral("Not Started"));
    EXPECT_EQ(progressLabel()->text(), QStringLiteral("Not Started"));
}

// With nothing running, close() is accepted at once: the state goes to exiting and the logo
// animation stops.
TEST_F(MainWindowLifecycle, ClosingWhileIdleEndsWithoutAQuestion)
{
    FixtureTree one{"x.txt=1\n"};
    start({one.root()});
    EXPECT_TRUE(frm->close());
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(SearchState, StateExiting);
    EXPECT_FALSE(frm->logo().isRunning());
}

TEST_F(MainWindowLifecycle, ClosingDuringRefreshIsRefusedWithoutAMessage)
{
    FixtureTree one{"x.txt=1\n"};
    // Does by hand what start() does elsewhere, because the yield handler has to be in place
    // before startUp() begins the refresh.
    Drives::setOverride({one.root()});
    frm = std::make_unique<MainFrm>();
    int refused = 0;
    frm->onYield = [&](int) {
        if (SearchState == StateRefreshing && !frm->closeRequest(MainFrm::CloseOrigin::User))
            ++refused;
    };
    frm->startUp();
    // Without this check the test would also pass if no yield ever came during the refresh.
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(SearchState, StateIdle);
    EXPECT_TRUE(frm->isVisible());
}

// The close request is made from inside a yield, while the run is still on the call stack of the
// click. After No, the state must still be running and the run must reach its normal end with its
// one file in the table.
TEST_F(MainWindowLifecycle, CloseBoxDuringARunAnsweredNoLetsTheRunGoOn)
{
    FixtureTree one{"x.txt=1\n"};
    start({one.root()});
    dialogs.answer(Answer::No);
    // The run yields many times but only one answer is scripted, so the request is made once.
    bool asked = false;
    frm->onYield = [&](int) {
        if (SearchState == StateRunning && !asked) {
            asked = true;
            EXPECT_FALSE(frm->closeRequest(MainFrm::CloseOrigin::User));
            EXPECT_EQ(SearchState, StateRunning);
        }
    };
    QTest::mouseClick(startButton(), Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1);
    const ScriptedDialogs::Message &m = dialogs.messages().constFirst();
    EXPECT_EQ(m.text, QStringLiteral("Stop Analyzing and Exit Twinfold?"));
    EXPECT_EQ(m.title, QStringLiteral("Twinfold"));
    EXPECT_EQ(m.buttons, Buttons::YesNo);
    EXPECT_EQ(m.icon, Icon::Question);
    EXPECT_EQ(frm->progressText(), QStringLiteral("Done & Ready"));
    EXPECT_FALSE(frm->programEnded());
    EXPECT_EQ(runTable().count(), 1);
}

// Yes doesn't end the program on the spot, because the run is still on the stack beneath the
// yield. The request only sets the exiting state; the run sees it, unwinds and empties the table,
// and the program has ended by the time the click returns.
TEST_F(MainWindowLifecycle, CloseBoxDuringARunAnsweredYesEndsTheProgramWhenTheRunUnwinds)
{
    FixtureTree one{"x.txt=1\nsub/y.txt=2\n"};
    start({one.root()});
    dialogs.answer(Answer::Yes);
    bool asked = false;
    frm->onYield = [&](int) {
        if (SearchState == StateRunning && !asked) {
            asked = true;
            // False even after a Yes: the return value says whether the window may close now, not
            // what the user answered.
            EXPECT_FALSE(frm->closeRequest(MainFrm::CloseOrigin::User));
            EXPECT_EQ(SearchState, StateExiting);
            EXPECT_FALSE(frm->programEnded());
        }
    };
    QTest::mouseClick(startButton(), Qt::LeftButton);
    EXPECT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(frm->programEnded());
    EXPECT_TRUE(frm->isVisible()); // the close itself never closed the window
    EXPECT_EQ(SearchState, StateExiting);
    EXPECT_EQ(runTable().size(), 0);
}

// close() called from code isn't the user's close box, so no question comes up; the window still
// refuses to close while the run is on the stack.
TEST_F(MainWindowLifecycle, ACloseOfAnotherOriginDuringARunExitsWithoutAQuestion)
{
    FixtureTree one{"x.txt=1\n"};
    start({one.root()});
    // Starts as true so that the check after the run fails if no yield came while running.
    bool closed = true;
    frm->onYield = [&](int) {
        if (SearchState == StateRunning)
            closed = frm->close();
    };
    QTest::mouseClick(startButton(), Qt::LeftButton);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_TRUE(frm->programEnded());
    EXPECT_TRUE(frm->isVisible());
}

} // namespace
} // namespace tf::test
