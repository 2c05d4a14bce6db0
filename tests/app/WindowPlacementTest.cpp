// SPDX-License-Identifier: GPL-3.0-or-later
// Where the windows open when a window manager frames them a moment after they are shown: the
// main window centred by its frame, each results window offset from the frame of the window it
// opens beside, the Smart Delete dialog centred over the duplicate window. A stand-in for the
// window manager frames the windows when the test says so, in any order.
#include "MainFrmFixture.h"

#include "windows/common/Placement.h"
#include "windows/dups/DupFrm.h"
#include "windows/dups/DupWindows.h"
#include "windows/dups/SmartDelFrm.h"
#include "windows/samename/SameWindows.h"
#include "windows/zerolen/ZeroWindows.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QTest>
#include <ostream>

// Points in failure messages.
void PrintTo(const QPoint &p, std::ostream *os)
{
    *os << "(" << p.x() << ", " << p.y() << ")";
}

namespace tf::test {
namespace {

// The frame the stand-in puts round every window: a 24-pixel caption, 4-pixel borders.
const QMargins Frame(4, 24, 4, 4);
// Two thirds of the 28 pixels of caption and frame above and below the client area: 280 twips,
// 19 pixels at 96 dpi.
const QPoint FrameOffset(19, 19);
// 330 twips.
const QPoint BesideOffset(22, 22);

// Stands for a reparenting window manager that frames a window only when told: until then the
// window has no frame; framing puts the frame where the window's corner was and moves the
// client area down and right by the frame's margins, as such a window manager does.
class FakeWindowManager
{
public:
    FakeWindowManager()
    {
        SetFrameMarginsSource([this](const QWidget *w) -> std::optional<QMargins> {
            if (m_framed.contains(w))
                return m_framed.value(w);
            return std::nullopt;
        });
    }
    ~FakeWindowManager() { SetFrameMarginsSource({}); }

    void frame(QWidget *w)
    {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible());
        // A window that is gone is forgotten: another may be made at its address.
        if (!m_framed.contains(w))
            QObject::connect(w, &QObject::destroyed, &m_context, [this, w] { m_framed.remove(w); });
        m_framed.insert(w, Frame);
        w->move(w->pos() + QPoint(Frame.left(), Frame.top()));
        QCoreApplication::processEvents();
    }

private:
    QObject m_context;
    QHash<const QWidget *, QMargins> m_framed;
};

class WindowPlacement : public MainFrmFixture
{
protected:
    ~WindowPlacement() override
    {
        samename::CloseWindow();
        zerolen::CloseWindow();
        dups::CloseWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A duplicate pair, an empty file and two files of one name.
    FixtureTree tree{"a/report.txt=same\nb/copy.txt=same\na/empty.log\n"
                     "a/notes.txt=first\nb/notes.txt=second notes\n"};

    QPoint corner(const QWidget *w) { return OuterRect(w).topLeft(); }

    FakeWindowManager wm;
};

TEST_F(WindowPlacement, TheMainWindowIsCentredByItsFrameOnceItHasOne)
{
    start({tree.root()});
    wm.frame(frm.get());
    const QRect screen = frm->screen()->geometry();
    const QRect outer = OuterRect(frm.get());
    EXPECT_EQ(outer.size(), frm->size().grownBy(Frame));
    EXPECT_LE(std::abs((outer.top() - screen.top()) - (screen.bottom() - outer.bottom())), 1);
    EXPECT_LE(std::abs((outer.left() - screen.left()) - (screen.right() - outer.right())), 1);
}

// Each results window opens offset from the window before it, except where that would cover the
// main window's run buttons: a window placed beside the main window keeps its offset from the
// main window's top, and its left edge goes that offset to the right of the run buttons (less
// where the screen ends first), so that Pause and Stop stay in sight. The windows placed beside
// a results window keep their offsets.
TEST_F(WindowPlacement, EachResultsWindowOpensOffsetFromTheFrameOfTheWindowBeforeItClearOfTheRunButtons)
{
    enum Which { Dup, Zero, Same };
    const struct
    {
        const char *name;
        bool dupWanted, zeroWanted;
        QList<Which> framingOrder; // the order in which the window manager frames them
    } cases[] = {
        {"in the order shown", true, true, {Dup, Zero, Same}},
        {"the last one first", true, true, {Same, Zero, Dup}},
        {"the reference last", true, true, {Dup, Same, Zero}},
        {"without zero-length", true, false, {Dup, Same}},
        {"without zero-length, reference last", true, false, {Same, Dup}},
        {"without duplicates", false, true, {Zero, Same}},
        {"same-name alone", false, false, {Same}},
    };
    start({tree.root()});
    wm.frame(frm.get());
    const QRect screen = frm->screen()->availableGeometry();
    // The corner of a window placed beside the main window with an offset of `d`.
    const auto besideMain = [&](QWidget *w, QPoint d) {
        const QRect buttons = frm->runButtonsArea();
        const QPoint at = corner(frm.get()) + d;
        const int left = std::min(buttons.right() + 1 + d.x(), screen.right() + 1 - OuterRect(w).width());
        return QPoint(std::max(left, buttons.right() + 1), at.y());
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        duplicatesCheckBox()->setChecked(c.dupWanted);
        zeroLengthCheckBox()->setChecked(c.zeroWanted);
        QTest::mouseClick(startButton(), Qt::LeftButton);
        QWidget *windows[] = {dups::Window(), zerolen::Window(), samename::Window()};
        ASSERT_EQ(windows[Dup] != nullptr, c.dupWanted);
        ASSERT_EQ(windows[Zero] != nullptr, c.zeroWanted);
        ASSERT_NE(windows[Same], nullptr);
        for (Which w : c.framingOrder)
            wm.frame(windows[w]);

        const QRect buttons = frm->runButtonsArea();
        ASSERT_FALSE(buttons.isEmpty());
        for (QWidget *w : windows)
            if (w)
                EXPECT_FALSE(OuterRect(w).intersects(buttons)) << w->objectName().toStdString();
        if (c.dupWanted)
            EXPECT_EQ(corner(windows[Dup]), besideMain(windows[Dup], FrameOffset));
        if (c.zeroWanted)
            EXPECT_EQ(corner(windows[Zero]), c.dupWanted ? corner(windows[Dup]) + BesideOffset
                                                          : besideMain(windows[Zero], BesideOffset));
        if (c.zeroWanted)
            EXPECT_EQ(corner(windows[Same]), corner(windows[Zero]) + FrameOffset);
        else if (c.dupWanted)
            EXPECT_EQ(corner(windows[Same]), corner(windows[Dup]) + FrameOffset);
        else
            EXPECT_EQ(corner(windows[Same]), besideMain(windows[Same], FrameOffset));
        // every window keeps its design size within its frame
        for (QWidget *w : windows)
            if (w)
                EXPECT_EQ(OuterRect(w).size(), w->size().grownBy(Frame));
    }
}

// Where a window would cover the buttons: to their right where the screen has room, else below
// them, else to their right all the same; a window clear of them stays.
TEST(Placement, AWindowThatWouldCoverTheRunButtonsGoesBesideThem)
{
    const QRect buttons(100, 300, 80, 60); // x 100-179, y 300-359
    const QRect screen(0, 0, 1000, 800);
    // clear of them already
    EXPECT_EQ(ClearOf(QRect(200, 100, 400, 300), buttons, screen, QPoint(19, 19)), QPoint(200, 100));
    // to their right, by the offset
    EXPECT_EQ(ClearOf(QRect(50, 120, 400, 300), buttons, screen, QPoint(19, 19)), QPoint(199, 120));
    // to their right, less the part the screen does not have
    EXPECT_EQ(ClearOf(QRect(50, 120, 810, 300), buttons, screen, QPoint(19, 19)), QPoint(190, 120));
    // no room to their right: below them
    EXPECT_EQ(ClearOf(QRect(50, 120, 900, 300), buttons, screen, QPoint(19, 19)), QPoint(50, 379));
    // below them, less the part the screen does not have
    EXPECT_EQ(ClearOf(QRect(50, 120, 900, 430), buttons, screen, QPoint(19, 19)), QPoint(50, 370));
    // room for neither: to their right all the same
    EXPECT_EQ(ClearOf(QRect(50, 120, 900, 700), buttons, screen, QPoint(19, 19)), QPoint(199, 120));
    // nothing to keep clear
    EXPECT_EQ(ClearOf(QRect(50, 120, 400, 300), QRect(), screen, QPoint(19, 19)), QPoint(50, 120));
}

TEST_F(WindowPlacement, SmartDeleteIsCentredOverTheFrameOfTheDuplicateWindow)
{
    start({tree.root()});
    wm.frame(frm.get());
    zeroLengthCheckBox()->setChecked(false);
    sameNameCheckBox()->setChecked(false);
    QTest::mouseClick(startButton(), Qt::LeftButton);
    auto *dup = qobject_cast<DupFrm *>(dups::Window());
    ASSERT_NE(dup, nullptr);
    wm.frame(dup);
    bool checked = false;
    SmartDelFrm::modalRunner = [&](SmartDelFrm &dialog) {
        dialog.show();
        wm.frame(&dialog);
        const QRect over = OuterRect(dup), box = OuterRect(&dialog);
        EXPECT_LE(std::abs((box.top() - over.top()) - (over.bottom() - box.bottom())), 1);
        EXPECT_LE(std::abs((box.left() - over.left()) - (over.right() - box.right())), 1);
        checked = true;
        dialog.reject();
    };
    Button(*dup, "smartDeleteButton")->click();
    SmartDelFrm::modalRunner = nullptr;
    EXPECT_TRUE(checked);
}

} // namespace
} // namespace tf::test
