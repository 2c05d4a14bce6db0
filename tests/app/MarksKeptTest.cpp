// SPDX-License-Identifier: GPL-3.0-or-later
// The marks of the duplicate window are the user's review: nothing that would discard them
// (the window's Close, Escape or close box, the main window's close, a dropped duplicate list
// that replaces the window, a new search, Reset/Refresh) does so without asking "Discard the N
// marks?" with No the default; No keeps the window and its marks, and what was asked for does
// not happen.
#include "MainFrmFixture.h"

#include "results/ResultTexts.h"
#include "results/RunResults.h"
#include "windows/dups/DupFrm.h"
#include "windows/dups/DupWindows.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <functional>
#include <QCloseEvent>
#include <QtTest/qtestspontaneevent.h>

namespace tf::test {
namespace {

class MarksKept : public MainFrmFixture
{
public:
    ~MarksKept() override
    {
        if (DupFrm *w = dup())
            w->unloadWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Two pairs of duplicates.
    FixtureTree d{"x/a.bin=pair\ny/b.bin=pair\nx/c.bin=other\ny/d.bin=other\n"};
    QTemporaryDir lists;

    static DupFrm *dup() { return qobject_cast<DupFrm *>(dups::Window()); }

    // A search of the tree, its duplicate list saved aside, and one file of each pair marked
    // (and `extra` marks more, of files the list does not hold).
    void searchAndMark(int extra = 0)
    {
        start({d.root()});
        zeroLengthCheckBox()->setChecked(false);
        sameNameCheckBox()->setChecked(false);
        QTest::mouseClick(startButton(), Qt::LeftButton);
        ASSERT_NE(dup(), nullptr);
        QFile f(listFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DupListText(ResultsOfRun()));
        f.close();
        // nodes: group 1, its files 2 and 3; group 4, its files 5 and 6
        ASSERT_TRUE(dup()->toggleMark(2));
        ASSERT_TRUE(dup()->toggleMark(5));
        for (int i = 0; i < extra; ++i) {
            FileRef f;
            f.path = QByteArray("/nowhere/") + QByteArray::number(i);
            ResultsOfRun().marks().mark(f);
        }
        window = dup();
    }

    QString listFile() const { return lists.path() + QStringLiteral("/Duplicate Files.txt"); }

    // The files dropped on the main window as a file manager drops them.
    void drop(const QString &file)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        const QPoint at = frm->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frm.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frm.get(), &dropped);
    }

    // A close from the window system, as the close box and Alt+F4 give it: a spontaneous close
    // event; the window closes when it accepts it.
    static void closeBox(QWidget *w)
    {
        QCloseEvent event;
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(w, &event); // as QTest delivers its key events: sendEvent would make it not spontaneous
        if (event.isAccepted())
            w->hide();
    }

    // The main window's run buttons, for the table below.
    QPushButton *startSearch() const { return startButton(); }
    QPushButton *refreshButton() const { return refreshOrPauseButton(); }
    void answerNext(Answer a) { dialogs.answer(a); }
    QWidget *mainWindow() const { return frm.get(); }

    QPointer<DupFrm> window; // the window that holds the marks
};

// What would discard the marks, and how to tell that it went ahead.
struct Discarding
{
    const char *name;
    std::function<void(MarksKept &)> act;
    int questionsAfter = 0; // asked after a Yes to the marks question
};

struct MarksCase
{
    Discarding how;
    Answer answer;
};

void PrintTo(const MarksCase &c, std::ostream *os) { *os << c.how.name; }

class MarksQuestion : public MarksKept, public ::testing::WithParamInterface<MarksCase>
{
};

TEST_P(MarksQuestion, AsksFirst)
{
    const MarksCase &c = GetParam();
    searchAndMark();
    if (HasFatalFailure())
        return;
    const qsizetype tableBefore = runTable().count();
    dialogs.answer(c.answer);
    c.how.act(*this);
    ASSERT_EQ(dialogs.messages().size(), 1 + (c.answer == Answer::Yes ? c.how.questionsAfter : 0));
    const ScriptedDialogs::Message &m = dialogs.messages().constFirst();
    EXPECT_EQ(m.text, QStringLiteral("Discard the 2 marks?"));
    EXPECT_EQ(m.title, QStringLiteral("Twinfold"));
    EXPECT_EQ(m.buttons, Buttons::YesNoDefaultNo);
    EXPECT_EQ(m.icon, Icon::Question);
    if (c.answer == Answer::No) {
        // The window and its marks stay, and nothing else happened: no search, no list
        // opened, no close.
        ASSERT_FALSE(window.isNull());
        EXPECT_FALSE(window->isUnloaded());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(dups::Window(), window.data());
        EXPECT_EQ(window->marks().size(), 2);
        EXPECT_TRUE(frm->isVisible());
        EXPECT_EQ(runTable().count(), tableBefore);
        EXPECT_EQ(frm->progressText(), QStringLiteral("Done & Ready"));
        EXPECT_EQ(SearchState, StateIdle);
    } else {
        EXPECT_TRUE(window.isNull() || window->isUnloaded());
        EXPECT_TRUE(ResultsOfRun().marks().isEmpty() || dups::Window() == nullptr);
    }
}

const Discarding Ways[] = {
    {"EscapeInTheDuplicateWindow",
     [](MarksKept &t) {
         t.window->activateWindow();
         QCoreApplication::processEvents();
         ASSERT_EQ(QApplication::activeWindow(), t.window.data());
         QTest::keyClick(t.window.data(), Qt::Key_Escape);
     }},
    {"CloseInTheDuplicateWindow", [](MarksKept &t) { Button(*t.window, "closeButton")->click(); }},
    {"TheDuplicateWindowsCloseBox", [](MarksKept &t) { MarksKept::closeBox(t.window); }},
    {"AltF4OnTheMainWindow", [](MarksKept &t) { MarksKept::closeBox(t.mainWindow()); }},
    {"ADroppedDuplicateList", [](MarksKept &t) { t.drop(t.listFile()); }},
    {"ANewSearch", [](MarksKept &t) { QTest::mouseClick(t.startSearch(), Qt::LeftButton); }},
    // Reset/Refresh then asks whether the drives are to replace the targets: Yes.
    {"ResetRefresh",
     [](MarksKept &t) {
         t.answerNext(Answer::Yes);
         QTest::mouseClick(t.refreshButton(), Qt::LeftButton);
     },
     1},
};

std::vector<MarksCase> marksCases()
{
    std::vector<MarksCase> out;
    for (const Discarding &how : Ways)
        for (Answer a : {Answer::No, Answer::Yes})
            out.push_back({how, a});
    return out;
}

INSTANTIATE_TEST_SUITE_P(MarksKept, MarksQuestion, ::testing::ValuesIn(marksCases()),
                         [](const ::testing::TestParamInfo<MarksCase> &info) {
                             return std::string(info.param.how.name)
                                    + (info.param.answer == Answer::No ? "AnsweredNo" : "AnsweredYes");
                         });

// The count is in the grouped form the program uses elsewhere.
TEST_F(MarksKept, TheQuestionCountsTheMarksInGroupedForm)
{
    searchAndMark(1232);
    ASSERT_FALSE(window.isNull());
    Button(*window, "closeButton")->click();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().constFirst().text, QStringLiteral("Discard the 1,234 marks?"));
    EXPECT_FALSE(window->isUnloaded());
}

// Without marks nothing is asked: the window closes at once.
TEST_F(MarksKept, AWindowWithoutMarksClosesWithoutAQuestion)
{
    searchAndMark();
    ASSERT_FALSE(window.isNull());
    ResultsOfRun().marks().clear();
    Button(*window, "closeButton")->click();
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_TRUE(window.isNull() || window->isUnloaded());
}

} // namespace
} // namespace tf::test
