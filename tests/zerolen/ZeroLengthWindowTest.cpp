// SPDX-License-Identifier: GPL-3.0-or-later
#include "ZeroTestSupport.h"

#include "run/RunSequence.h"
#include "platform/PathExists.h"
#include "platform/TypeName.h"
#include "support/FixtureTree.h"
#include "support/ScriptedDialogs.h"
#include "zerolen/ZeroRows.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <cstring>

using namespace tf;
using namespace tf::test;

namespace {

// 2021-03-14 15:04:05 UTC and 2021-03-15 00:00:00 UTC.
constexpr qint64 Afternoon = 1615734245;
// 18701 whole days of 86400 seconds, so its time of day is exactly zero, but only while local time
// is UTC. Afternoon lies 32155 seconds (8:55:55) before it.
constexpr qint64 Midnight = 1615766400;

// Joins the fake main window to the real zero-length code, so that a test can go two ways: a whole
// run through the sequence, by fullRun(), or records filled in by hand with recordZeroLength() and
// shown with buildList(). Both end in the same BuildZeroListWindow() over the table and what the
// run hands on.
class ZeroLengthWindow : public ZeroWindowTest
{
protected:
    // A full run over the tree: count, load, sort, then the zero-length list.
    void fullRun(const FixtureTree &tree)
    {
        // The second value tells the two kinds of run apart here: with false in its place, as in
        // the tests at the end, the run only walks for zero-length files.
        main.runOptions = RunOptions{true, true, false};
        // The pattern takes in names without a dot as well: c/noext is expected in the list of a
        // full run.
        main.targetList = FakeMainWindow::targetsFor({tree.root() + QStringLiteral("/*.*")});
        sequence.run(main);
    }
    ZeroLengthWindow()
    {
        // The sequence reaches the walk and the window only through these two hooks, so they have
        // to be in place before run() is called.
        main.onFindZeroLengthFiles = [this](FileTable &t) { return zerolen::RunZeroLengthOnlyWalk(main, t); };
        main.onBuildZeroList = [this](const FileTable &t, const RunHandover &h) {
            zerolen::BuildZeroListWindow(main, t, h);
        };
    }
    FakeMainWindow main;
    ScriptedDialogs dialogs;
};

} // namespace

// Formats three instants under each locale. Where the exact texts are given they are compared; a
// locale with null texts is held only to the general rules: no zone, no leftovers of one, no
// blanks at the ends.
TEST(ZeroDateText, ShortDateLongTimeWithoutTheZoneAndTheDateAloneAtMidnight)
{
    // This test does not use the fixture, so it sets the zone itself. The C library keeps the zone
    // it has read until tzset() makes it read TZ again.
    qputenv("TZ", "UTC");
    ::tzset();
    const struct
    {
        const char *locale;
        const char *afternoon, *midnight, *oneSecondAfter;
    } cases[] = {
        {"en_US", "3/14/21 3:04:05 PM", "3/15/21", "3/15/21 12:00:01 AM"},
        {"de_DE", "14.03.21 15:04:05", "15.03.21", "15.03.21 00:00:01"},
        {"zh_CN", "2021/3/14 15:04:05", "2021/3/15", "2021/3/15 00:00:01"}, // the zone came first
        {"fa_IR", nullptr, nullptr, nullptr},                              // the zone in brackets
        {"ko_KR", nullptr, nullptr, nullptr},
    };
    // A default-constructed QLocale is the current default, kept here because the loop changes it
    // for the whole process.
    const QLocale saved;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        const QLocale locale(QString::fromLatin1(c.locale));
        // ZeroDateText() is given no locale, so the default is the way to choose one for it.
        QLocale::setDefault(locale);
        const QString texts[] = {ZeroDateText(FileTimeFromUnix(Afternoon, 0)),
                                 ZeroDateText(FileTimeFromUnix(Midnight, 0)),
                                 ZeroDateText(FileTimeFromUnix(Midnight + 1, 0))};
        if (c.afternoon) {
            EXPECT_EQ(texts[0], QString::fromUtf8(c.afternoon));
            EXPECT_EQ(texts[1], QString::fromUtf8(c.midnight));
            // One second past midnight brings the time back, so the date stands alone only at
            // midnight exactly.
            EXPECT_EQ(texts[2], QString::fromUtf8(c.oneSecondAfter));
        }
        // No zone in any form, and the time still there to the second.
        const QString zone = locale.toString(QDateTime::fromSecsSinceEpoch(Afternoon), QStringLiteral("t"));
        // Every string contains the empty string, so an empty zone name would fail the check below
        // whatever the text was.
        ASSERT_FALSE(zone.isEmpty());
        for (const QString &text : texts) {
            EXPECT_FALSE(text.contains(zone)) << qPrintable(text);
            EXPECT_FALSE(text.contains(QLatin1String("UTC"))) << qPrintable(text);
            // Taking a bracketed zone out must take its brackets too, and the trim check below
            // catches the blank that stood beside a zone.
            EXPECT_FALSE(text.contains(QLatin1String("()"))) << qPrintable(text);
            EXPECT_EQ(text, text.trimmed());
        }
        // The locale writes the 5 in its own digits, so the check also holds where those are not 0
        // to 9.
        EXPECT_TRUE(texts[0].contains(locale.toString(5))) << qPrintable(texts[0]);
        // In Qt's date formats an unquoted t stands for the time zone.
        EXPECT_EQ(LongTimeFormatWithoutZone(locale).contains(QLatin1Char('t')), false);
    }
    QLocale::setDefault(saved);
}

TEST_F(ZeroLengthWindow, TheCreatedColumnHoldsItsDatesWhole)
{
    // The C locale's date form is long ("14 Mar 2021 15:04:05").
    const QLocale saved;
    // The long form is wanted only while the run builds and sizes the column; the saved locale is
    // back before the cells are measured.
    QLocale::setDefault(QLocale::c());
    qputenv("TZ", "UTC");
    ::tzset();
    FixtureTree tree(QStringLiteral("a/z1.txt\nb/z2.txt\n"));
    tree.setTime(QStringLiteral("a/z1.txt"), Afternoon);
    fullRun(tree);
    QLocale::setDefault(saved);
    ZeroLenFrm *w = window();
    ASSERT_NE(w, nullptr);
    const FlatListView *list = Control<FlatListView>(*w, "fileList");
    for (int r = 0; r < w->rowCount(); ++r) {
        const QString text = w->cellText(r, 3);
        ASSERT_FALSE(text.isEmpty());
        // the text and the cell's margins on both sides
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        // A text wider than the column less its two margins would be drawn with an ellipsis.
        EXPECT_LE(list->fontMetrics().horizontalAdvance(text) + 2 * margin, list->columnWidth(3))
            << qPrintable(text);
    }
    // At 96 dots an inch a pixel is 1440 / 96 = 15 twips, so 1900 twips are 126.7 pixels, rounded
    // to 127.
    EXPECT_GE(list->columnWidth(3), 127); // never narrower than its design width, 1900 twips
}

// A long folder or name is elided in the middle; its tooltip is the whole text.
TEST_F(ZeroLengthWindow, LongFoldersKeepBothEndsInSightWithTheWholeTextAsTooltip)
{
    FixtureTree tree(QStringLiteral("a/z1.txt\n"));
    fullRun(tree);
    ZeroLenFrm *w = window();
    ASSERT_NE(w, nullptr);
    const FlatListView *list = Control<FlatListView>(*w, "fileList");
    EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
    const QAbstractItemModel *m = list->model();
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->index(0, 1).data(Qt::ToolTipRole).toString(), w->cellText(0, 1));
    EXPECT_EQ(m->index(0, 0).data(Qt::ToolTipRole).toString(), w->cellText(0, 0));
    // An invalid variant means no tooltip; the date column needs none because it is wide enough
    // for its texts.
    EXPECT_FALSE(m->index(0, 3).data(Qt::ToolTipRole).isValid());
}

TEST_F(ZeroLengthWindow, AFullRunListsTheZeroLengthFilesInTableOrder)
{
    // Two of the six files have content, full and big. The other four are the rows expected, among
    // them one without an extension and one whose name starts with a dot.
    FixtureTree tree(QStringLiteral("b/z1.txt\n"
                                    "a/z2.qqzx\n"
                                    "a/full=abc\n"
                                    "c/noext\n"
                                    "big#100\n"
                                    ".hid"));
    tree.setTime(QStringLiteral("a/z2.qqzx"), Afternoon);
    tree.setTime(QStringLiteral("c/noext"), Midnight);
    // A file system without creation times: the column shows the last writes.
    for (const char *name : {"b/z1.txt", "a/z2.qqzx", "c/noext", ".hid"})
        FileFaults::hideBirthTime(QFile::encodeName(tree.path(QString::fromLatin1(name))));
    fullRun(tree);

    ZeroLenFrm *w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Twinfold - Zero Length Files - 4 files"));
    QList<QByteArray> tableOrder;
    // Table records count from 1 while list rows count from 0. The size sort has put the empty
    // files first, so they are records 1 to 4.
    for (qsizetype i = 1; i <= 4; ++i) {
        EXPECT_EQ(table(i).Size, 0);
        tableOrder.append(table.pathOf(i));
    }
    EXPECT_EQ(w->rowPaths(), tableOrder);
    // Rows are looked up by path, as the test fixes no order among files of equal size. indexOf()
    // gives -1 for a missing path, which must not reach cellText(), hence the two assertions.
    const int z2 = int(tableOrder.indexOf(QFile::encodeName(tree.path(QStringLiteral("a/z2.qqzx")))));
    const int noext = int(tableOrder.indexOf(QFile::encodeName(tree.path(QStringLiteral("c/noext")))));
    ASSERT_GE(z2, 0);
    ASSERT_GE(noext, 0);
    EXPECT_EQ(w->cellText(z2, 0), QStringLiteral("z2.qqzx"));
    EXPECT_EQ(w->cellText(z2, 1), tree.path(QStringLiteral("a/")));
    EXPECT_EQ(w->cellText(z2, 2), QStringLiteral("QQZX File"));
    EXPECT_EQ(w->cellText(z2, 3), QStringLiteral("3/14/21 3:04:05 PM"));
    EXPECT_EQ(w->cellText(noext, 2), QStringLiteral("File"));
    EXPECT_EQ(w->cellText(noext, 3), QStringLiteral("3/15/21"));

    EXPECT_EQ(w->headerText(1), QStringLiteral("In Folder"));
    EXPECT_EQ(w->headerText(3), QStringLiteral("Modified"));
    const FlatListView *list = Control<FlatListView>(*w, "fileList");
    for (int c : {0, 2, 3})
        EXPECT_GT(list->columnWidth(1), list->columnWidth(c));
    EXPECT_TRUE(Control<FlatListView>(*w, "fileList")->isEnabled());
    EXPECT_TRUE(Button(*w, "deleteAllButton")->isEnabled());
    // Nothing is selected in a new list, so this button starts disabled while the one for all rows
    // is ready.
    EXPECT_FALSE(Button(*w, "deleteSelectedButton")->isEnabled());
    EXPECT_TRUE(Button(*w, "saveListButton")->isEnabled());
    EXPECT_TRUE(main.texts.contains(QStringLiteral("Please Wait, Building List...")));
    EXPECT_EQ(main.completes, 1);
    EXPECT_TRUE(main.pointers.contains(Pointer::Hourglass));
    // The hourglass must have been shown at some time during the run, but the last pointer set has
    // to be the normal one.
    EXPECT_EQ(main.pointers.last(), Pointer::Default);
}

// The date column shows each file's creation (birth) time where its file system keeps one, and
// is headed "Modified" where none does; where both kinds are listed, a last write says so.
TEST_F(ZeroLengthWindow, TheDateColumnShowsTheCreationTimeAndSaysModifiedWhereThereIsNone)
{
    // One file with a creation time is enough for the heading Created. In the mixed case the row
    // without one then marks its date with (modified), which the heading Modified makes needless
    // when neither file has one.
    const struct
    {
        const char *name;
        bool hideOld, hideNew; // which file's file system keeps no creation time
        const char *heading;
        const char *oldCell, *newCell; // "birth": the file's creation time; else the text
    } cases[] = {
        {"both kept", false, false, "Created", "birth", "birth"},
        {"none kept", true, true, "Modified", "3/14/21 3:04:05 PM", "3/15/21"},
        {"one kept", true, false, "Created", "3/14/21 3:04:05 PM (modified)", "birth"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree tree(QStringLiteral("a/old.txt\nb/new.txt\nfull=abc"));
        const QByteArray oldPath = QFile::encodeName(tree.path(QStringLiteral("a/old.txt")));
        const QByteArray newPath = QFile::encodeName(tree.path(QStringLiteral("b/new.txt")));
        PathDates born;
        ASSERT_TRUE(PathExists(oldPath, &born));
        // Without real creation times the rows marked birth have nothing to be compared with, so
        // the whole test is skipped.
        if (!born.createdKnown)
            GTEST_SKIP() << "this file system keeps no creation times";
        // This sets the last write and not the creation, so the two dates differ and a cell
        // showing the wrong one is noticed.
        tree.setTime(QStringLiteral("a/old.txt"), Afternoon);
        tree.setTime(QStringLiteral("b/new.txt"), Midnight);
        if (c.hideOld)
            FileFaults::hideBirthTime(oldPath);
        if (c.hideNew)
            FileFaults::hideBirthTime(newPath);
        fullRun(tree);
        ZeroLenFrm *w = window();
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->rowCount(), 2);
        EXPECT_EQ(w->headerText(3), QString::fromLatin1(c.heading));
        for (int r = 0; r < 2; ++r) {
            // The row order is not taken for granted: the path decides which expectation belongs
            // to the row.
            const bool isOld = w->rowPath(r) == oldPath;
            const char *want = isOld ? c.oldCell : c.newCell;
            PathDates dates;
            ASSERT_TRUE(PathExists(w->rowPath(r), &dates));
            const QString expected = std::strcmp(want, "birth") == 0 ? ZeroDateText(dates.created)
                                                                      : QString::fromUtf8(want);
            EXPECT_EQ(w->cellText(r, 3), expected) << (isOld ? "old" : "new");
        }
        zerolen::CloseWindow();
        // No event loop runs between the cases, so a window waiting for its deferred deletion goes
        // only when those events are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        reset();
    }
}

TEST_F(ZeroLengthWindow, TheListShowsEveryRowOnceItIsBuiltAndFollowsRemovals)
{
    // Rows reach the list in batches while it is built; the finished list shows each of them.
    FixtureTree tree(QStringLiteral("a/z1\na/z2\nb/z3\nfull=abc"));
    fullRun(tree);
    ZeroLenFrm *w = window();
    ASSERT_NE(w, nullptr);
    // The model is what the view draws from, while cellText() asks the window. Comparing both
    // shows that the rows added in batches have all reached the view.
    QAbstractItemModel *list = Control<FlatListView>(*w, "fileList")->model();
    ASSERT_EQ(list->rowCount(), 3);
    QStringList shown, names;
    for (int r = 0; r < 3; ++r) {
        shown.append(list->index(r, 0).data().toString());
        names.append(w->cellText(r, 0));
    }
    EXPECT_EQ(shown, names);
    // Sorted, since only the set of names matters here; the order was compared just above.
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("z1"), QStringLiteral("z2"), QStringLiteral("z3")}));
    const QByteArray z2 = QFile::encodeName(tree.path(QStringLiteral("a/z2")));
    // Removal goes through the window's results, and model and window must both have dropped the
    // row when the call returns.
    w->results().removeFile(z2);
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(w->rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(list->index(r, 0).data().toString(), w->cellText(r, 0));
        EXPECT_NE(w->cellText(r, 0), QStringLiteral("z2"));
    }
}

TEST_F(ZeroLengthWindow, ARunWithoutZeroLengthFilesShowsAnEmptyWindow)
{
    // A tree with files but no empty ones, and a tree with no files at all, must look the same.
    for (const char *description : {"a=1\nb=22", ""}) {
        FixtureTree tree(QString::fromLatin1(description));
        fullRun(tree);
        ZeroLenFrm *w = window();
        ASSERT_NE(w, nullptr) << description;
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Twinfold - Zero Length Files (empty)"));
        EXPECT_EQ(w->rowCount(), 0);
        EXPECT_FALSE(Control<FlatListView>(*w, "fileList")->isEnabled());
        EXPECT_FALSE(Button(*w, "deleteAllButton")->isEnabled());
        EXPECT_FALSE(Button(*w, "deleteSelectedButton")->isEnabled());
        EXPECT_FALSE(Button(*w, "saveListButton")->isEnabled());
        EXPECT_TRUE(Button(*w, "closeButton")->isEnabled());
        reset();
    }
}

TEST_F(ZeroLengthWindow, EntriesThatVanishedGiveAnEmptyListThatIsNotCalledEmpty)
{
    FixtureTree tree;
    // Neither path exists and the third is empty, so no record becomes a row. Three records were
    // still handed on, which is why the title lacks (empty) and Delete ALL stays enabled although
    // the list has no rows.
    recordZeroLength({tree.path(QStringLiteral("gone1")), tree.path(QStringLiteral("gone2")), QString()});
    buildList(main);
    ZeroLenFrm *w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Twinfold - Zero Length Files"));
    EXPECT_EQ(w->rowCount(), 0);
    EXPECT_TRUE(Button(*w, "deleteAllButton")->isEnabled());
    EXPECT_FALSE(Button(*w, "deleteSelectedButton")->isEnabled());
    EXPECT_FALSE(Button(*w, "saveListButton")->isEnabled());

    // Delete ALL on no rows at all closes the window, asking nothing.
    Button(*w, "deleteAllButton")->click();
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(ZeroLengthWindow, ReadsOnlyTheZeroLengthRunOfWhatTheTableHolds)
{
    FixtureTree tree(QStringLiteral("e1\ne2\nfive=12345\ne3"));
    recordZeroLength({tree.path(QStringLiteral("e1")), tree.path(QStringLiteral("e2")),
                      tree.path(QStringLiteral("five")), tree.path(QStringLiteral("e3"))});
    // recordZeroLength() gives four records of size 0; making the third one 5 bytes long leaves
    // the sizes 0, 0, 5, 0. The leading run is then 2 records, and e3 behind it must not be
    // listed.
    table(3).Size = 5;
    // The run hands on its zero-length run, as the size sort left it: the records before five.
    sequence.handover().emptyRecords = LeadingEmptyRecords(table);
    buildList(main);
    EXPECT_EQ(column(0), QStringList({QStringLiteral("e1"), QStringLiteral("e2")}));

    // A stop's preamble empties the table: the zero-length run handed on is not read.
    table.erase();
    // The count says 4 while the table holds nothing, so the build may not rely on the count alone
    // when it reads records.
    sequence.handover().emptyRecords = 4;
    buildList(main);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Twinfold - Zero Length Files (empty)"));
}

TEST_F(ZeroLengthWindow, OpensBesideTheMainWindowOrCentredWhenItIsMinimised)
{
    FixtureTree tree(QStringLiteral("e"));
    recordZeroLength({tree.path(QStringLiteral("e"))});
    main.widget.resize(300, 200);
    main.widget.move(100, 80);
    main.widget.show();
    QCoreApplication::processEvents();
    // The offset of 22 and the window's size below are pixel figures that hold at 96 dots an inch.
    ASSERT_EQ(main.widget.logicalDpiX(), 96);
    const QPoint corner = main.widget.frameGeometry().topLeft();

    buildList(main);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->frameGeometry().topLeft(), corner + QPoint(22, 22));
    EXPECT_EQ(window()->size(), QSize(569, 209));

    // A minimised window has no useful place on the screen to open beside, so the new window is
    // centred on the screen instead.
    main.widget.showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(main.widget.isMinimized());
    buildList(main);
    ASSERT_NE(window(), nullptr);
    // Centred by its frame, which it has once it is shown.
    const QRect screen = window()->screen()->geometry();
    // The frame counts the title bar and borders, unlike size(). Integer division drops the half
    // pixel: a frame 569 wide on a screen 1920 wide starts at 675.
    const QRect frame = window()->frameGeometry();
    EXPECT_EQ(frame.topLeft(),
              QPoint((screen.width() - frame.width()) / 2, (screen.height() - frame.height()) / 2));
}

TEST_F(ZeroLengthWindow, ResizingLaysTheControlsOutAboveTheLimits)
{
    FixtureTree tree(QStringLiteral("e"));
    recordZeroLength({tree.path(QStringLiteral("e"))});
    buildList(main);
    ZeroLenFrm *w = window();
    ASSERT_NE(w, nullptr);
    // The size is checked after the resize, because a window that refused it would make the
    // geometry checks meaningless. A fatal assertion needs a function returning void and leaves
    // only this lambda.
    const auto resizeTo = [&](int width, int height) {
        w->resize(width, height);
        QCoreApplication::processEvents();
        ASSERT_EQ(w->size(), QSize(width, height));
    };

    resizeTo(500, 200);
    // The list gets the height less 41: the button's 25 and 8 pixels above and below it, so 200 -
    // 41 = 159.
    EXPECT_EQ(Control<FlatListView>(*w, "fileList")->geometry(), QRect(0, 0, 500, 159));
    // Gap (500 - 402) / 5 = 19.6.
    EXPECT_EQ(Button(*w, "deleteAllButton")->geometry(), QRect(20, 167, 100, 25));
    // The widths 100, 101, 101 and 100 add up to 402, leaving five gaps of 19.6. The left edges
    // are 19.6, 139.2, 259.8 and 380.4, each rounded on its own to 20, 139, 260 and 380, so
    // rounding errors do not add up.
    EXPECT_EQ(Button(*w, "deleteSelectedButton")->geometry(), QRect(139, 167, 101, 25));
    EXPECT_EQ(Button(*w, "saveListButton")->geometry(), QRect(260, 167, 101, 25));
    EXPECT_EQ(Button(*w, "closeButton")->geometry(), QRect(380, 167, 100, 25));

    // A width of 404 is still at the limit, so nothing is laid out, not even for the larger
    // height: the list keeps its geometry from 500 by 200. A height of 90 does the same below,
    // whatever the width.
    resizeTo(404, 300);
    EXPECT_EQ(Control<FlatListView>(*w, "fileList")->geometry(), QRect(0, 0, 500, 159));
    resizeTo(600, 90);
    EXPECT_EQ(Button(*w, "closeButton")->geometry(), QRect(380, 167, 100, 25));
    // The smallest size that is laid out, one pixel above both limits. The list is 91 - 41 = 50
    // high.
    resizeTo(405, 91);
    EXPECT_EQ(Control<FlatListView>(*w, "fileList")->geometry(), QRect(0, 0, 405, 50));
    EXPECT_EQ(Button(*w, "closeButton")->y(), 91 - 25 - 8);
}

TEST_F(ZeroLengthWindow, DeleteSelectedFollowsClicksAndMouseMovesOverTheList)
{
    FixtureTree tree(QStringLiteral("e1\ne2"));
    recordZeroLength({tree.path(QStringLiteral("e1")), tree.path(QStringLiteral("e2"))});
    buildList(main);
    ZeroLenFrm *w = window();
    ASSERT_NE(w, nullptr);
    FlatListView *list = Control<FlatListView>(*w, "fileList");
    QWidget *viewport = list->viewport();
    const QPoint onRow = w->rowRect(1).center();

    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, onRow);
    EXPECT_TRUE(w->isRowSelected(1));
    EXPECT_TRUE(Button(*w, "deleteSelectedButton")->isEnabled());

    // The selection goes without a word to the buttons; a move over the list sets them right.
    {
        // With the model's signals blocked the window does not hear that the selection is gone, so
        // the button stays enabled until something else makes it look again.
        const QSignalBlocker block(list->selectionModel());
        list->clearSelection();
    }
    EXPECT_TRUE(Button(*w, "deleteSelectedButton")->isEnabled());
    QMouseEvent move(QEvent::MouseMove, QPointF(onRow), QPointF(viewport->mapToGlobal(onRow)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent() delivers the move before it returns, so the buttons can be checked at once.
    QCoreApplication::sendEvent(viewport, &move);
    EXPECT_FALSE(Button(*w, "deleteSelectedButton")->isEnabled());
    EXPECT_TRUE(Button(*w, "deleteAllButton")->isEnabled());
}

TEST_F(ZeroLengthWindow, EscapeClosesTheWindow)
{
    FixtureTree tree(QStringLiteral("e1"));
    recordZeroLength({tree.path(QStringLiteral("e1"))});
    buildList(main);
    ASSERT_NE(window(), nullptr);
    // The key is sent to the list and not to the window, so Escape has to work from there too.
    QTest::keyClick(Control<FlatListView>(*window(), "fileList"), Qt::Key_Escape);
    EXPECT_EQ(window(), nullptr);
}

// Stop while the list is built: the window is closed before anyone saw it, whether the stop's
// preamble closed it already or not.
TEST_F(ZeroLengthWindow, AStopDuringTheBuildLeavesNoWindow)
{
    for (const bool preambleCloses : {true, false}) {
        FixtureTree tree(QStringLiteral("e1\ne2\ne3"));
        recordZeroLength({tree.path(QStringLiteral("e1")), tree.path(QStringLiteral("e2")),
                          tree.path(QStringLiteral("e3"))});
        BeginRun();
        // The yield count starts again from 0, so that n == 2 means the second yield of this build
        // in both passes.
        main.yields = 0;
        main.onYield = [this, preambleCloses](int n) {
            if (n != 2)
                return;
            if (preambleCloses) {
                // Window and table vanish while the build is between two rows; on return from the
                // yield it may use neither.
                zerolen::CloseWindow();
                table.erase();
            }
            RequestStop();
        };
        buildList(main);
        // No third yield: the build ends at the stop instead of going through the rest of its
        // records.
        EXPECT_EQ(main.yields, 2);
        EXPECT_EQ(window(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // current() being null does not prove that the window is gone, so all top-level widgets
        // are searched for one left behind, hidden or not.
        for (QWidget *top : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<ZeroLenFrm *>(top)) << preambleCloses;
        main.onYield = nullptr;
        reset();
    }
}

TEST_F(ZeroLengthWindow, AZeroLengthOnlyRunListsItsFilesInWalkOrder)
{
    // The tree names b first, but the walk is expected to reach a/e.txt before b/.hidden. The file
    // with content is checked but not found, which gives 3 checked and 2 found.
    FixtureTree tree(QStringLiteral("b/.hidden\na/e.txt\na/x=1"));
    main.runOptions = RunOptions{true, false, false};
    main.targetList = FakeMainWindow::targetsFor({tree.root() + QStringLiteral("/*.*")});
    sequence.run(main);

    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->rowPaths(),
              QList<QByteArray>({QFile::encodeName(tree.path(QStringLiteral("a/e.txt"))),
                                 QFile::encodeName(tree.path(QStringLiteral("b/.hidden")))}));
    // Whole texts are compared: while no file has been checked the count is left blank, so the
    // text begins with the space.
    EXPECT_TRUE(main.texts.contains(QStringLiteral(" files checked, 0 found")));
    EXPECT_TRUE(main.texts.contains(QStringLiteral("3 files checked, 2 found")));
    EXPECT_EQ(main.texts.last(), QStringLiteral("Done & Ready"));
}

TEST_F(ZeroLengthWindow, AStopDuringTheZeroLengthOnlyWalkShowsNoWindow)
{
    FixtureTree tree(QStringLiteral("e1\ne2\ne3"));
    main.runOptions = RunOptions{true, false, false};
    main.targetList = FakeMainWindow::targetsFor({tree.root() + QStringLiteral("/*.*")});
    // The stop comes from inside the walk, at its fourth yield. The run then no longer asks for
    // the list, so the window is not even built.
    main.onYield = [](int n) {
        if (n == 4)
            RequestStop();
    };
    sequence.run(main);
    EXPECT_FALSE(sequence.handover().zeroListWanted);
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(main.progressText().startsWith(QStringLiteral("(canceled) ")));
}
