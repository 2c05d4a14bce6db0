// SPDX-License-Identifier: GPL-3.0-or-later
// What the three results windows do alike, shown in each: the file menu opens from the keyboard
// by the Menu key and by Shift+F10 about the current row, a right-click on a row of a selection
// keeps the selection, Open and Open Containing Folder say why when nothing opened (and offer the
// path instead), and Escape presses the window's Close button (its Stop while an analysis fills
// it).
#include "MainFrmFixture.h"

#include "windows/common/FileMenu.h"
#include "windows/dups/DupFrm.h"
#include "windows/dups/DupWindows.h"
#include "windows/samename/SameFrm.h"
#include "windows/samename/SameWindows.h"
#include "windows/tree/TreeControl.h"
#include "windows/zerolen/FlatListView.h"
#include "windows/zerolen/ZeroLenFrm.h"
#include "windows/zerolen/ZeroWindows.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace tf::test {
namespace {

enum class Kind { Duplicates, ZeroLength, SameName };

const char *nameOf(Kind k)
{
    switch (k) {
    case Kind::Duplicates: return "the duplicate window";
    case Kind::ZeroLength: return "the zero-length window";
    case Kind::SameName: return "the same-name window";
    }
    return "";
}

class ResultWindowsAlike : public MainFrmFixture
{
protected:
    void TearDown() override
    {
        FileMenu::setLauncher({});
        MainFrmFixture::TearDown();
    }

    // Three files of equal contents (two of them share a name), two empty files of one name,
    // and two different files of one name.
    FixtureTree d{"a/name.txt=hello\nb/name.txt=hello\nc/copy.bin=hello\nz1/empty.dat\nz2/empty.dat\n"
                  "a/solo.txt=1234567\nb/solo.txt=7654321\n"};

    // A run with all three analyses over the tree; every window is open afterwards.
    void run()
    {
        start({d.root()});
        QTest::mouseClick(startButton(), Qt::LeftButton);
        ASSERT_NE(dups::Window(), nullptr);
        ASSERT_NE(zerolen::Window(), nullptr);
        ASSERT_NE(samename::Window(), nullptr);
    }

    static QWidget *window(Kind k)
    {
        switch (k) {
        case Kind::Duplicates: return dups::Window();
        case Kind::ZeroLength: return zerolen::Window();
        case Kind::SameName: return samename::Window();
        }
        return nullptr;
    }
    // The window's list of files: the duplicate window's tree of part 1, the zero-length list,
    // the same-name tree.
    static QAbstractItemView *list(Kind k)
    {
        switch (k) {
        case Kind::Duplicates: return PartTree(*qobject_cast<DupFrm *>(dups::Window()), 0);
        case Kind::ZeroLength: return Control<FlatListView>(*zerolen::Window(), "fileList");
        case Kind::SameName: return Control<TreeControl>(*samename::Window(), "groupTree");
        }
        return nullptr;
    }
    static FileMenu *menu(Kind k) { return Control<FileMenu>(*list(k), QStringLiteral("fileMenu")); }
    static QAction *action(Kind k, const char *name)
    {
        return Control<QAction>(*menu(k), QLatin1String(name));
    }

    // Makes the row of the window's second file current (its tree's second file node, the
    // list's second row), as the arrow keys would; gives the file's path as the window shows it.
    QString makeSecondFileCurrent(Kind k)
    {
        QAbstractItemView *v = list(k);
        if (k == Kind::ZeroLength) {
            v->setCurrentIndex(v->model()->index(1, 0));
            return QFile::decodeName(qobject_cast<ZeroLenFrm *>(zerolen::Window())->rowPath(1));
        }
        auto *tree = static_cast<TreeControl *>(v);
        TreeModel &t = tree->nodes();
        int files = 0;
        for (int pos = 1; pos <= t.nodeCount(); ++pos) {
            if (t.parentPosition(pos) != 0 && ++files == 2) {
                v->setCurrentIndex(t.indexOfPosition(pos));
                return t.text(pos);
            }
        }
        return QString();
    }
};

const Kind Kinds[] = {Kind::Duplicates, Kind::ZeroLength, Kind::SameName};

// The keyboard's ways to the menu: the Menu key, which the platform turns into a context menu
// event of the keyboard's for the focused control (at the point the control gives for its
// cursor), and Shift+F10.
TEST_F(ResultWindowsAlike, TheMenuKeyAndShiftF10OpenTheMenuAboutTheCurrentRow)
{
    run();
    const struct
    {
        const char *what;
        void (*press)(QAbstractItemView *v);
    } keys[] = {
        {"the Menu key",
         [](QAbstractItemView *v) {
             const QPoint at = v->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
             QContextMenuEvent e(QContextMenuEvent::Keyboard, at, v->mapToGlobal(at), Qt::NoModifier);
             QCoreApplication::sendEvent(v, &e);
         }},
        {"Shift+F10", [](QAbstractItemView *v) { QTest::keyClick(v, Qt::Key_F10, Qt::ShiftModifier); }},
    };
    for (const Kind k : Kinds) {
        for (const auto &key : keys) {
            SCOPED_TRACE(std::string(nameOf(k)) + ", " + key.what);
            QAbstractItemView *v = list(k);
            window(k)->activateWindow();
            v->setFocus();
            const QString shown = makeSecondFileCurrent(k);
            ASSERT_FALSE(shown.isEmpty());
            QGuiApplication::clipboard()->clear();
            key.press(v);
            FileMenu *m = menu(k);
            ASSERT_TRUE(m->isVisible());
            // Beside the current row, and about its file.
            const QRect row = v->visualRect(v->currentIndex());
            const QPoint rowTop = v->viewport()->mapToGlobal(row.topLeft());
            EXPECT_GE(m->geometry().top(), rowTop.y());
            EXPECT_LE(m->geometry().top(), rowTop.y() + row.height());
            EXPECT_TRUE(action(k, "copyPathAction")->isEnabled());
            action(k, "copyPathAction")->trigger();
            EXPECT_EQ(QGuiApplication::clipboard()->text(), shown);
            m->close();
        }
    }
}

// A right-click on a row that is one of several selected keeps them all selected (the menu is
// about the row clicked); on a row outside the selection it selects that row alone.
TEST_F(ResultWindowsAlike, ARightClickOnARowOfTheSelectionKeepsTheSelection)
{
    run();
    auto *zero = qobject_cast<ZeroLenFrm *>(zerolen::Window());
    QAbstractItemView *v = list(Kind::ZeroLength);
    ASSERT_EQ(zero->rowCount(), 2);
    const auto rightClick = [&](int row) {
        const QPoint at = zero->rowRect(row).center();
        QTest::mousePress(v->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, v->viewport()->mapToGlobal(at), Qt::NoModifier);
        QCoreApplication::sendEvent(v->viewport(), &e);
        QTest::mouseRelease(v->viewport(), Qt::RightButton, {}, at);
    };
    const struct
    {
        const char *what;
        QList<int> selected; // before the click
        int clicked;
        QList<int> after;
    } cases[] = {
        {"a row of two selected", {0, 1}, 1, {0, 1}},
        {"the other row of two selected", {0, 1}, 0, {0, 1}},
        {"a row outside the selection", {0}, 1, {1}},
        {"the one row selected", {1}, 1, {1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        v->clearSelection();
        for (const int r : c.selected)
            zero->setRowSelected(r, true);
        rightClick(c.clicked);
        FileMenu *m = menu(Kind::ZeroLength);
        ASSERT_TRUE(m->isVisible());
        QList<int> after;
        for (int r = 0; r < zero->rowCount(); ++r)
            if (zero->isRowSelected(r))
                after.append(r);
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(v->currentIndex().row(), c.clicked);
        action(Kind::ZeroLength, "copyPathAction")->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QFile::decodeName(zero->rowPath(c.clicked)));
        m->close();
        // Delete Selected still follows the selection.
        EXPECT_TRUE(Button(*zero, "deleteSelectedButton")->isEnabled());
    }
}

// Open and Open Containing Folder hand the path to the desktop's launcher; when nothing opened,
// a message says why and offers to copy the path instead.
TEST_F(ResultWindowsAlike, OpenAndOpenContainingFolderSayWhyWhenNothingOpened)
{
    run();
    const struct
    {
        const char *what;
        const char *action;
        QString why;     // what the launcher gives: empty when it opened the path
        Answer answer;   // to the message
        bool opensFolder;
        bool copied;
    } cases[] = {
        {"Open", "openAction", QString(), Answer::No, false, false},
        {"Open Containing Folder", "openFolderAction", QString(), Answer::No, true, false},
        {"Open without a launcher, the path copied", "openAction", QStringLiteral("no program to open it was found"),
         Answer::Yes, false, true},
        {"Open without a launcher, nothing copied", "openAction", QStringLiteral("no program to open it was found"),
         Answer::No, false, false},
        {"Open Containing Folder without a file manager", "openFolderAction",
         QStringLiteral("no program to open it was found"), Answer::Yes, true, true},
    };
    for (const Kind k : Kinds) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(nameOf(k)) + ", " + c.what);
            const QString shown = makeSecondFileCurrent(k);
            const QString folder = shown.left(shown.lastIndexOf(QLatin1Char('/')));
            QList<QByteArray> launched;
            FileMenu::setLauncher([&](const QByteArray &path) {
                launched.append(path);
                return c.why;
            });
            QGuiApplication::clipboard()->setText(QStringLiteral("before"));
            const qsizetype messages = dialogs.messages().size();
            if (!c.why.isEmpty())
                dialogs.answer(c.answer);
            menu(k)->prepare();
            action(k, c.action)->trigger();
            const QString opened = c.opensFolder ? folder : shown;
            EXPECT_EQ(launched, QList<QByteArray>{QFile::encodeName(opened)});
            if (c.why.isEmpty()) {
                EXPECT_EQ(dialogs.messages().size(), messages);
                continue;
            }
            ASSERT_EQ(dialogs.messages().size(), messages + 1);
            const ScriptedDialogs::Message &m = dialogs.messages().last();
            EXPECT_EQ(m.text, QStringLiteral("Twinfold could not open %1 \"%2\": %3.\n\nCopy its path to the clipboard "
                                             "instead?")
                                  .arg(c.opensFolder ? QStringLiteral("the folder") : QStringLiteral("the file"), opened,
                                       c.why));
            EXPECT_EQ(m.title, c.opensFolder ? QStringLiteral("Open Containing Folder") : QStringLiteral("Open"));
            EXPECT_EQ(m.buttons, Buttons::YesNo);
            EXPECT_EQ(m.icon, Icon::Warning);
            EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied ? opened : QStringLiteral("before"));
        }
    }
}

// The program's own launcher says why when the path is gone, without starting anything; the URL
// it hands on holds the path's exact bytes.
TEST_F(ResultWindowsAlike, TheDesktopLauncherIsHandedTheExactBytesAndAPathThatIsGoneIsNamed)
{
    EXPECT_EQ(FileMenu::OpenWithDesktop(QFile::encodeName(d.path(QStringLiteral("gone.txt")))),
              QStringLiteral("it is no longer there"));
    const QByteArray odd = QFile::encodeName(d.root()) + "/caf\xe9 b.txt";
    const QUrl url = FileMenu::UrlOfPath(odd);
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.toEncoded(), "file://" + QFile::encodeName(d.root()).toPercentEncoding("/") + "/caf%E9%20b.txt");
    EXPECT_EQ(FileMenu::UrlOfPath(QFile::encodeName(d.path(QStringLiteral("a/name.txt")))),
              QUrl::fromLocalFile(d.path(QStringLiteral("a/name.txt"))));
}

// Escape presses each window's Close button: it closes a window that is filled, and stops the
// analysis that fills the duplicate or the same-name window (which then stays); during a label
// edit it ends the edit alone.
TEST_F(ResultWindowsAlike, EscapePressesTheCloseButtonOfEachWindow)
{
    for (const Kind k : Kinds) {
        SCOPED_TRACE(nameOf(k));
        run();
        QWidget *w = window(k);
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        list(k)->setFocus();
        QPointer<QWidget> guard(w);
        QTest::keyClick(list(k), Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull() || !guard->isVisible());
        EXPECT_EQ(window(k), nullptr);
        frm.reset();
        ResetRun();
    }
}

TEST_F(ResultWindowsAlike, EscapeDuringALabelEditEndsTheEditAlone)
{
    run();
    auto *same = qobject_cast<SameFrm *>(samename::Window());
    same->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(same));
    makeSecondFileCurrent(Kind::SameName);
    Control<TreeControl>(*same, "groupTree")->nodes().select(
        Control<TreeControl>(*same, "groupTree")->nodes().positionOfIndex(list(Kind::SameName)->currentIndex()));
    same->startRename();
    QLineEdit *editor = nullptr;
    for (QLineEdit *e : list(Kind::SameName)->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            editor = e;
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(samename::Window(), same);
    EXPECT_TRUE(same->isVisible());
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(ResultWindowsAlike, EscapeWhileAnAnalysisFillsItsWindowStopsTheAnalysis)
{
    // The same-name analysis yields every 100 files: enough pairs to be seen filling its window.
    for (int i = 0; i < 150; ++i)
        d.add(QStringLiteral("p/f%1.txt=1\nq/f%1.txt=22").arg(i, 3, 10, QLatin1Char('0')));
    for (const Kind k : {Kind::Duplicates, Kind::SameName}) {
        SCOPED_TRACE(nameOf(k));
        start({d.root()});
        bool pressed = false;
        frm->onYield = [&](int) {
            QWidget *w = window(k);
            if (pressed || !w || SearchState != StateRunning || Button(*w, "closeButton")->text() != QStringLiteral("&Stop"))
                return;
            pressed = true;
            QApplication::setActiveWindow(w);
            list(k)->setFocus();
            QTest::keyClick(list(k), Qt::Key_Escape);
            EXPECT_EQ(SearchState, StateCancelling);
        };
        QTest::mouseClick(startButton(), Qt::LeftButton);
        EXPECT_TRUE(pressed);
        ASSERT_NE(window(k), nullptr);
        EXPECT_TRUE(window(k)->isVisible());
        EXPECT_EQ(Button(*window(k), "closeButton")->text(), QStringLiteral("&Close"));
        EXPECT_EQ(SearchState, StateIdle);
        frm.reset();
        ResetRun();
    }
}

} // namespace
} // namespace tf::test
