// SPDX-License-Identifier: GPL-3.0-or-later
// Runs driven through the main window: what the table holds afterwards, the progress texts,
// and Pause, Continue and Stop pressed while the run yields.
#include "MainFrmFixture.h"

#include "windows/main/LogoAnimation.h"
#include "results/RunResults.h"
#include "run/FileTable.h"
#include "run/SearchTarget.h"
#include "windows/dups/DupWindows.h"
#include "windows/samename/SameWindows.h"
#include "windows/zerolen/ZeroWindows.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <functional>
#include <string>

namespace tf::test {
namespace {

class MainWindowRun : public MainFrmFixture
{
protected:
    // Drive A holds the files a spec list picks (hidden ones too, and one in a sub-folder),
    // drive B a file at its top and one below it, drive C a file that is never selected.
    FixtureTree a{"a.txt=aaaa\n.hidden.TXT=hh\nnotes.doc=ddddddd\npic.bmp=bbbbbbbbbb\n"
                  "empty.txt\nsub/deep.TXT=dddddddddddd\n"};
    FixtureTree b{"top.bin#20\ninner/skip.txt=ssss\n"};
    FixtureTree c{"c.txt=ccc\n"};

    void startWithTargets()
    {
        start({a.root(), b.root(), c.root()});
        setLines({{a.root() + "/*.TXT;*.DOC", 1, true},
                  {b.root() + "/*.*", 0, true},
                  {c.root() + "/*.*", 1, false}});
    }

    // 250 files of one byte in one folder: loading has its progress points at 101 and 202.
    static void add250Files(FixtureTree &tree)
    {
        for (int i = 0; i < 250; ++i)
            tree.add(QStringLiteral("f%1.txt=x").arg(i, 3, 10, QLatin1Char('0')));
    }

    // Records the label at every yield of the run.
    QStringList texts;
    void recordTexts()
    {
        frm->onYield = [this](int) { texts.append(frm->progressText()); };
    }
};

TEST_F(MainWindowRun, LoadsTheMatchingFilesOfTheSelectedTargetsSortedBySize)
{
    startWithTargets();
    // Without the same-name analysis (the table stays in size order with it too: see
    // TheNameSortLeavesTheTableInTheOrderOfSizes).
    sameNameCheckBox()->setChecked(false);
    QTest::mouseClick(startButton(), Qt::LeftButton);

    EXPECT_EQ(handover().filesToAnalyze, 6);
    EXPECT_EQ(runTable().count(), 6);
    const QList<std::pair<QString, qint64>> expected = {
        {a.path("empty.txt"), 0},  {a.path(".hidden.TXT"), 2},     {a.path("a.txt"), 4},
        {a.path("notes.doc"), 7}, {a.path("sub/deep.TXT"), 12}, {b.path("top.bin"), 20},
    };
    EXPECT_EQ(table(), expected);

    EXPECT_EQ(frm->progressText(), QStringLiteral("Done & Ready"));
    EXPECT_EQ(SearchState, StateIdle);
    EXPECT_EQ(startButton()->text(), QStringLiteral("&Start Search"));
    EXPECT_EQ(refreshOrPauseButton()->text(), QStringLiteral("R&eset/Refresh"));
    EXPECT_EQ(frm->defaultButton(), startButton());
    EXPECT_TRUE(targetList()->isEnabled());
    EXPECT_TRUE(zeroLengthCheckBox()->isEnabled());
    // two of three lines selected: the buttons follow the selection again
    EXPECT_TRUE(selectAllButton()->isEnabled());
    EXPECT_TRUE(deselectAllButton()->isEnabled());
    EXPECT_FALSE(modifyButton()->isEnabled());
    EXPECT_TRUE(frm->logo().isRunning());
    EXPECT_TRUE(control<QLabel>("programLogo")->isHidden());
}

// The same-name analysis gives an order of its own: the table stays in the order of sizes the
// zero-length list and the duplicate pass read it in.
TEST_F(MainWindowRun, TheNameSortLeavesTheTableInTheOrderOfSizes)
{
    startWithTargets();
    QTest::mouseClick(startButton(), Qt::LeftButton);
    ASSERT_NE(samename::Window(), nullptr);
    const QList<std::pair<QString, qint64>> expected = {
        {a.path("empty.txt"), 0},  {a.path(".hidden.TXT"), 2},     {a.path("a.txt"), 4},
        {a.path("notes.doc"), 7}, {a.path("sub/deep.TXT"), 12}, {b.path("top.bin"), 20},
    };
    EXPECT_EQ(table(), expected);
    EXPECT_EQ(handover().emptyRecords, 1);
    EXPECT_TRUE(handover().zeroListWanted);
    EXPECT_TRUE(handover().dupWindowOpen);
}

TEST_F(MainWindowRun, WithoutZeroLengthTheEmptyFilesAreDropped)
{
    startWithTargets();
    zeroLengthCheckBox()->setChecked(false);
    QTest::mouseClick(startButton(), Qt::LeftButton);
    EXPECT_EQ(handover().filesToAnalyze, 5);
    EXPECT_EQ(runTable().count(), 5);
    EXPECT_EQ(table().constFirst().first, a.path(".hidden.TXT"));
}

TEST_F(MainWindowRun, DuringTheRunTheTargetsAreLockedAndTheButtonsReadStopAndPause)
{
    startWithTargets();
    bool seen = false;
    frm->onYield = [&](int) {
        if (SearchState != StateRunning || seen
            || !frm->progressText().endsWith(QStringLiteral("files to analyze")))
            return;
        seen = true;
        EXPECT_EQ(startButton()->text(), QStringLiteral("&Stop"));
        EXPECT_EQ(refreshOrPauseButton()->text(), QStringLiteral("&Pause"));
        EXPECT_EQ(frm->defaultButton(), refreshOrPauseButton());
        EXPECT_FALSE(targetList()->isEnabled());
        EXPECT_FALSE(selectAllButton()->isEnabled());
        EXPECT_FALSE(duplicatesCheckBox()->isEnabled());
        EXPECT_TRUE(progressLabel()->isEnabled());
        EXPECT_FALSE(frm->logo().isRunning());
        EXPECT_FALSE(control<QLabel>("programLogo")->isHidden());
    };
    QTest::mouseClick(startButton(), Qt::LeftButton);
    EXPECT_TRUE(seen);
}

TEST_F(MainWindowRun, AFileThatCannotBeOpenedOrDatedIsDropped)
{
    startWithTargets();
    FileFaults::failOpen(a.path("a.txt"));
    FileFaults::failTime(a.path("notes.doc"));
    QTest::mouseClick(startButton(), Qt::LeftButton);
    EXPECT_EQ(handover().filesToAnalyze, 4);
    EXPECT_EQ(runTable().count(), 4);
    for (const auto &[path, size] : table()) {
        EXPECT_NE(path, a.path("a.txt"));
        EXPECT_NE(path, a.path("notes.doc"));
    }
    EXPECT_EQ(frm->progressText(), QStringLiteral("Done & Ready"));
}

TEST_F(MainWindowRun, ARunThatCountsNothingEndsDoneAndReady)
{
    start({a.root()});
    setLines({{a.root() + "/*.XYZ", 1, true}});
    recordTexts();
    QTest::mouseClick(startButton(), Qt::LeftButton);
    EXPECT_EQ(handover().filesToAnalyze, 0);
    EXPECT_EQ(runTable().count(), 0);
    EXPECT_EQ(frm->progressText(), QStringLiteral("Done & Ready"));
    EXPECT_EQ(SearchState, StateIdle);
}

TEST_F(MainWindowRun, LoadingShowsItsPercentageEveryHundredFiles)
{
    FixtureTree many;
    add250Files(many);
    start({many.root()});
    recordTexts();
    QTest::mouseClick(startButton(), Qt::LeftButton);

    EXPECT_TRUE(texts.contains(QStringLiteral("Loading files,  40 %"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Loading files,  81 %"))) << texts.join('|').toStdString();
    EXPECT_EQ(runTable().count(), 250);
    EXPECT_EQ(frm->progressText(), QStringLiteral("Done & Ready"));
}

TEST_F(MainWindowRun, StopDuringTheCountLeavesThePartialTotalAndAnEmptyTable)
{
    FixtureTree tree{"d1/x.txt=1\nd2/y.txt=2\nd2/z.txt=3\nd3/w.txt=4\n"};
    start({tree.root()});
    frm->onYield = [&](int) {
        if (SearchState == StateRunning && frm->progressText() == QStringLiteral("1 files to analyze"))
            QTest::mouseClick(startButton(), Qt::LeftButton);
    };
    QTest::mouseClick(startButton(), Qt::LeftButton);
    EXPECT_EQ(frm->progressText(), QStringLiteral("(canceled) 1 files will be analyzed"));
    EXPECT_EQ(handover().filesToAnalyze, 1);
    EXPECT_EQ(runTable().size(), 0);
    EXPECT_EQ(SearchState, StateIdle);
}

// The counted total keeps its grouping in every state of the label: "(paused) " before it, one
// blank, and the number as the count showed it.
TEST_F(MainWindowRun, APauseKeepsTheCountedTotalInItsGroupedForm)
{
    FixtureTree many;
    for (int i = 0; i < 1000; ++i)
        many.add(QStringLiteral("f%1.txt=x").arg(i, 4, 10, QLatin1Char('0')));
    start({many.root()});
    zeroLengthCheckBox()->setChecked(false);
    duplicatesCheckBox()->setChecked(false);
    QString paused, continued;
    frm->onYield = [&](int) {
        if (!paused.isEmpty() || !frm->progressText().endsWith(QStringLiteral(" files will be analyzed")))
            return;
        QTest::mouseClick(refreshOrPauseButton(), Qt::LeftButton);
        paused = frm->progressText();
        QTest::mouseClick(refreshOrPauseButton(), Qt::LeftButton);
        continued = frm->progressText();
    };
    QTest::mouseClick(startButton(), Qt::LeftButton);
    EXPECT_EQ(paused, QStringLiteral("(paused) 1,000 files will be analyzed"));
    EXPECT_EQ(continued, QStringLiteral("1,000 files will be analyzed"));
    EXPECT_EQ(frm->progressText(), QStringLiteral("Done & Ready"));
}

TEST_F(MainWindowRun, AMinimisedRunShowsItsProgressInTheCaptionAndIsRestored)
{
    FixtureTree many;
    for (int i = 0; i < 150; ++i)
        many.add(QStringLiteral("f%1.txt=x").arg(i, 3, 10, QLatin1Char('0')));
    start({many.root()});
    frm->showMinimized();
    if (!frm->isMinimized())
        GTEST_SKIP() << "this platform plugin does not minimise windows";
    QStringList captions;
    frm->onYield = [&](int) { captions.append(frm->windowTitle()); };
    QTest::mouseClick(startButton(), Qt::LeftButton);
    EXPECT_TRUE(captions.contains(QStringLiteral("Twinfold - Sorting"))) << captions.join('|').toStdString();
    EXPECT_TRUE(captions.contains(QStringLiteral("Twinfold -  67 %"))) << captions.join('|').toStdString();
    EXPECT_FALSE(frm->isMinimized());
    EXPECT_EQ(frm->windowTitle(), QStringLiteral("Twinfold"));
}


// A Stop while the zero-length list is built ends the run as a stopped one: the same-name
// analysis does not run on the table the Stop emptied, and the duplicate window of the pass
// that ended long before asks nothing.
TEST_F(MainWindowRun, AStopWhileTheZeroLengthListIsBuiltEndsTheRunCanceled)
{
    // Two empty files of one name and a duplicate pair: every analysis has something to show.
    FixtureTree d{"x/same.txt\ny/same.txt\nx/a.bin=pair\ny/b.bin=pair\n"};
    start({d.root()});
    bool stopped = false;
    frm->onYield = [&](int) {
        if (!stopped && frm->progressText() == QStringLiteral("Please Wait, Building List...")) {
            stopped = true;
            QTest::mouseClick(startButton(), Qt::LeftButton);
        }
    };
    QTest::mouseClick(startButton(), Qt::LeftButton);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(runTable().size(), 0);
    EXPECT_EQ(zerolen::Window(), nullptr);
    EXPECT_EQ(samename::Window(), nullptr); // not run at all, rather than "(empty)"
    EXPECT_EQ(frm->progressText(), QStringLiteral("(canceled) Please Wait, Building List..."));
    for (const ScriptedDialogs::Message &m : dialogs.messages())
        EXPECT_NE(m.text, QStringLiteral("Stop Searching for Duplicates?"));
    EXPECT_EQ(SearchState, StateIdle);
}

// Pause pressed at a progress point of the run, the run waiting paused for one or more
// yields, then Continue or Stop pressed: what the window shows at each press, and how the run
// ends.
struct PauseCase
{
    const char *name;
    const char *files;           // the fixture tree; nullptr for 250 files of one byte
    bool duplicates;             // the duplicate analysis checked
    const char *pauseAt;         // Pause is pressed at the first yield whose label starts so
    Pointer pointer;             // the pointer in force at the Pause, put back by Continue
    int waits;                   // yields the run waits paused before the second press
    bool stop;                   // the second press: Stop, else Continue
    const char *endText;         // the label when the run has ended; nullptr for "(canceled) " and
                                 // the text at the Pause
    std::function<void(const RunSequence &)> atEnd; // what else holds then, of the window's run
};

void PrintTo(const PauseCase &c, std::ostream *os) { *os << c.name; }

class MainWindowPause : public MainWindowRun, public ::testing::WithParamInterface<PauseCase>
{
};

TEST_P(MainWindowPause, HoldsTheRunUntilContinueOrStop)
{
    const PauseCase &c = GetParam();
    FixtureTree tree(c.files ? QString::fromUtf8(c.files) : QString());
    if (!c.files)
        add250Files(tree);
    start({tree.root()});
    duplicatesCheckBox()->setChecked(c.duplicates);
    int step = 0;
    QString pausedText;
    frm->onYield = [&](int) {
        if (step == 0 && frm->progressText().startsWith(QString::fromUtf8(c.pauseAt))) {
            step = 1;
            pausedText = frm->progressText();
            EXPECT_EQ(frm->pointer(), c.pointer);
            ASSERT_TRUE(refreshOrPauseButton()->isEnabled());
            QTest::mouseClick(refreshOrPauseButton(), Qt::LeftButton);
            EXPECT_EQ(frm->progressText(), QStringLiteral("(paused) ") + pausedText);
            EXPECT_EQ(refreshOrPauseButton()->text(), QStringLiteral("&Continue"));
            EXPECT_EQ(SearchState, StatePaused);
            EXPECT_EQ(frm->pointer(), Pointer::Default);
            EXPECT_TRUE(frm->logo().isRunning());
            EXPECT_EQ(frm->logo().nextFrame(), 1);
            EXPECT_TRUE(control<QLabel>("programLogo")->isHidden());
            EXPECT_FALSE(control<QLabel>("animatedLogo")->isHidden());
        } else if (step >= 1 && step <= c.waits) {
            // The run waits: the state stays paused, and Continue is at hand.
            ++step;
            EXPECT_EQ(SearchState, StatePaused);
            EXPECT_TRUE(refreshOrPauseButton()->isEnabled());
            EXPECT_EQ(refreshOrPauseButton()->text(), QStringLiteral("&Continue"));
            EXPECT_EQ(frm->progressText(), QStringLiteral("(paused) ") + pausedText);
            if (step <= c.waits)
                return;
            if (c.stop) {
                QTest::mouseClick(startButton(), Qt::LeftButton);
                EXPECT_EQ(SearchState, StateCancelling);
                return;
            }
            QTest::mouseClick(refreshOrPauseButton(), Qt::LeftButton);
            EXPECT_EQ(frm->progressText(), pausedText);
            EXPECT_EQ(refreshOrPauseButton()->text(), QStringLiteral("&Pause"));
            EXPECT_EQ(SearchState, StateRunning);
            EXPECT_EQ(frm->pointer(), c.pointer);
            EXPECT_FALSE(frm->logo().isRunning());
            EXPECT_FALSE(control<QLabel>("programLogo")->isHidden());
            EXPECT_TRUE(control<QLabel>("animatedLogo")->isHidden());
        }
    };
    QTest::mouseClick(startButton(), Qt::LeftButton);
    EXPECT_EQ(step, 1 + c.waits);
    EXPECT_EQ(frm->progressText(),
              c.endText ? QString::fromUtf8(c.endText) : QStringLiteral("(canceled) ") + pausedText);
    EXPECT_EQ(SearchState, StateIdle);
    EXPECT_EQ(refreshOrPauseButton()->text(), QStringLiteral("R&eset/Refresh"));
    EXPECT_TRUE(frm->logo().isRunning());
    c.atEnd(frm->runSequence());
}

// 30 pairs of equal files, each pair of its own size: the duplicate search yields between them.
const std::string ThirtyPairs = [] {
    std::string out;
    for (int i = 1; i <= 30; ++i)
        for (const char *folder : {"p/a", "q/b"})
            out += folder + std::to_string(i) + ".bin#" + std::to_string(i * 10) + "\n";
    return out;
}();
// 300 pairs of files of one name in two folders: the same-name analysis yields every 100 names.
const std::string ThreeHundredNames = [] {
    std::string out;
    for (int i = 100; i < 400; ++i)
        for (const char *folder : {"m/n", "n/n"})
            out += folder + std::to_string(i) + ".txt=" + folder[0] + "\n";
    return out;
}();

const PauseCase PauseCases[] = {
    {"ContinueDuringLoading", nullptr, true, "Loading files,  40 %", Pointer::ArrowHourglass, 1, false, "Done & Ready",
     [](const RunSequence &run) { EXPECT_EQ(run.table().count(), 250); }},
    // A Stop while paused gives "(canceled) " and the text before the pause.
    {"StopDuringLoading", nullptr, true, "Loading files,  40 %", Pointer::ArrowHourglass, 1, true,
     "(canceled) Loading files,  40 %",
     [](const RunSequence &run) { EXPECT_EQ(run.table().size(), 0); }},
    // A Pause handled at the yield just before the size sort is waited out; the duplicate
    // search still runs afterwards.
    {"ContinueJustBeforeSorting", "x/a.bin=pair\ny/b.bin=pair\n", true, "Sorting ", Pointer::ArrowHourglass, 1, false,
     "Done & Ready",
     [](const RunSequence &run) {
         EXPECT_TRUE(run.handover().dupWindowOpen);
         EXPECT_NE(dups::Window(), nullptr);
     }},
    // A Pause while the zero-length list is built holds the building and can be undone from
    // the main window; the analyses that follow then run as usual.
    {"ContinueWhileTheZeroLengthListIsBuilt", "x/same.txt\ny/same.txt\n", false,
     "Please Wait, Building List...", Pointer::Hourglass, 3, false, "Done & Ready",
     [](const RunSequence &) {
         ASSERT_NE(samename::Window(), nullptr);
         EXPECT_EQ(samename::Window()->windowTitle(),
                   QStringLiteral("Twinfold - Same Name Files - 1 group, 2 files"));
     }},
    // The duplicate search and the same-name analysis are paused, continued and stopped from
    // the main window as every other phase is; a Stop there ends the whole run, and the list so
    // far says it is incomplete.
    {"ContinueDuringTheDuplicateSearch", ThirtyPairs.c_str(), true, "Searching, ", Pointer::ArrowHourglass, 3, false,
     "Done & Ready",
     [](const RunSequence &) { EXPECT_EQ(ResultsOfRun().dupGroups().size(), 30u); }},
    {"StopDuringTheDuplicateSearch", ThirtyPairs.c_str(), true, "Searching, ", Pointer::ArrowHourglass, 2, true,
     nullptr,
     [](const RunSequence &run) {
         EXPECT_EQ(run.table().size(), 0);
         ASSERT_NE(dups::Window(), nullptr);
         EXPECT_TRUE(dups::Window()->windowTitle().startsWith(QStringLiteral("Twinfold - Duplicate Files - stopped")));
         EXPECT_EQ(samename::Window(), nullptr); // the run stopped: no later analysis
     }},
    {"ContinueDuringTheSameNameAnalysis", ThreeHundredNames.c_str(), false, "Searching, ", Pointer::ArrowHourglass, 3,
     false, "Done & Ready",
     [](const RunSequence &) {
         EXPECT_EQ(ResultsOfRun().sameGroups().size(), 300u);
         ASSERT_NE(samename::Window(), nullptr);
         EXPECT_EQ(samename::Window()->windowTitle(), QStringLiteral("Twinfold - Same Name Files - 300 groups, 600 files"));
     }},
    {"StopDuringTheSameNameAnalysis", ThreeHundredNames.c_str(), false, "Searching, ", Pointer::ArrowHourglass, 2, true,
     nullptr,
     [](const RunSequence &) {
         ASSERT_NE(samename::Window(), nullptr);
         EXPECT_TRUE(samename::Window()->windowTitle().startsWith(QStringLiteral("Twinfold - Same Name Files - stopped - ")))
             << samename::Window()->windowTitle().toStdString();
         EXPECT_LT(ResultsOfRun().sameGroups().size(), 300u);
     }},
};

INSTANTIATE_TEST_SUITE_P(MainWindowRun, MainWindowPause, ::testing::ValuesIn(PauseCases),
                         [](const ::testing::TestParamInfo<PauseCase> &info) {
                             return std::string(info.param.name);
                         });

// The results windows open during the run without taking the focus: the main window stays the
// active window with the control the user was in, so that Alt+P pauses the run and Alt+C
// continues it while the windows fill; once the run is over, the window that opened last takes
// the focus.
TEST_F(MainWindowRun, TheResultsWindowsLeaveTheFocusWithTheMainWindowDuringTheRun)
{
    FixtureTree tree(QString::fromStdString(ThirtyPairs + ThreeHundredNames) + QStringLiteral("z/e1\nz/e2\n"));
    start({tree.root()});
    frm->show();
    frm->activateWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), frm.get());
    startButton()->setFocus();

    // Alt+P or Alt+C on the main window, as the user types it: the Pause/Continue button goes
    // down and clicks once its animation has run (the events are processed until then).
    const auto pressMnemonic = [&](Qt::Key key) {
        QTest::keyClick(frm.get(), key, Qt::AltModifier);
        QPushButton *b = refreshOrPauseButton();
        ASSERT_TRUE(b->isDown()) << "the mnemonic did not reach the main window's button";
        while (b->isDown())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    QList<QWidget *> seen;                          // the results windows seen open, in order
    QWidget *focus = QApplication::focusWidget(); // where the focus was at the yield before
    int pausedAt = 0;      // the yield at which Alt+P paused the run
    bool continued = false;
    frm->onYield = [&](int n) {
        for (QWidget *w : {dups::Window(), zerolen::Window(), samename::Window()}) {
            if (w && w->isVisible() && !seen.contains(w)) {
                seen.append(w);
                QCoreApplication::processEvents(); // what the platform does with a window shown
                EXPECT_EQ(QApplication::activeWindow(), frm.get()) << w->objectName().toStdString();
                EXPECT_EQ(QApplication::focusWidget(), focus) << w->objectName().toStdString();
            }
        }
        // Alt+P and Alt+C give their button the focus, as a mnemonic does.
        const auto atEnd = qScopeGuard([&] { focus = QApplication::focusWidget(); });
        if (pausedAt == 0 && dups::Window() && SearchState == StateRunning) {
            pressMnemonic(Qt::Key_P);
            EXPECT_EQ(SearchState, StatePaused);
            EXPECT_EQ(refreshOrPauseButton()->text(), QStringLiteral("&Continue"));
            pausedAt = n;
        } else if (pausedAt > 0 && !continued && n > pausedAt + 1) {
            EXPECT_EQ(SearchState, StatePaused);
            pressMnemonic(Qt::Key_C);
            EXPECT_EQ(SearchState, StateRunning);
            continued = true;
        }
    };
    QTest::mouseClick(startButton(), Qt::LeftButton);
    EXPECT_GT(pausedAt, 0);
    EXPECT_TRUE(continued);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(frm->progressText(), QStringLiteral("Done & Ready"));
    EXPECT_EQ(ResultsOfRun().dupGroups().size(), 32u); // the pairs, and the names' files of one content
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), samename::Window());
}

} // namespace
} // namespace tf::test
