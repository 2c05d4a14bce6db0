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

TEST_F(WindowPlacement, EachResultsWindowOpensOffsetFromTheFrameOfTheWindowBeforeIt)
{
    enum Which { Dup, Zero, Same };
    const struct
    {
        const char *name;
        bool zeroWanted;
        QList<Which> framingOrder; // the order in which the window manager frames them
    } cases[] = {
        {"in the order shown", true, {Dup, Zero, Same}},
        {"the last one first", true, {Same, Zero, Dup}},
        {"the reference last", true, {Dup, Same, Zero}},
        {"without zero-length", false, {Dup, Same}},
        {"without zero-length, reference last", false, {Same, Dup}},
    };
    start({tree.root()});
    wm.frame(frm.get());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zeroLengthCheckBox()->setChecked(c.zeroWanted);
        QTest::mouseClick(startButton(), Qt::LeftButton);
        QWidget *windows[] = {dups::Window(), zerolen::Window(), samename::Window()};
        ASSERT_NE(windows[Dup], nullptr);
        ASSERT_NE(windows[Same], nullptr);
        ASSERT_EQ(windows[Zero] != nullptr, c.zeroWanted);
        for (Which w : c.framingOrder)
            wm.frame(windows[w]);

        EXPECT_EQ(corner(windows[Dup]), corner(frm.get()) + FrameOffset);
        if (c.zeroWanted) {
            EXPECT_EQ(corner(windows[Zero]), corner(windows[Dup]) + BesideOffset);
            EXPECT_EQ(corner(windows[Same]), corner(windows[Zero]) + FrameOffset);
        } else {
            EXPECT_EQ(corner(windows[Same]), corner(windows[Dup]) + FrameOffset);
        }
        // every window keeps its design size within its frame
        for (QWidget *w : windows)
            if (w)
                EXPECT_EQ(OuterRect(w).size(), w->size().grownBy(Frame));
    }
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
