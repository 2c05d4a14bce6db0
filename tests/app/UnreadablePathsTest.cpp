// SPDX-License-Identifier: GPL-3.0-or-later
// What a search could not read (a folder it could not enter, a file it could not open or read)
// is told in the main window once the run has ended: a button that counts the paths opens a
// window that lists each with its reason and saves the list. The faults come from the fault
// seam (the tests may run as root, who reads everything).
#include "MainFrmFixture.h"

#include "platform/ListFileWriter.h"
#include "windows/dups/DupWindows.h"
#include "windows/main/UnreadPathsWindow.h"
#include "windows/samename/SameWindows.h"
#include "windows/zerolen/ZeroWindows.h"

#include <QFile>
#include <QApplication>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cerrno>

namespace tf::test {
namespace {

class UnreadablePaths : public MainFrmFixture
{
protected:
    FixtureTree d{"a/one.txt=same\nb/one.txt=same\nlocked/inner.txt=x\nsecret.txt=hello\n"
                  "big1.bin#5000\nbig2.bin#5000\nempty.dat\n"};
    QByteArray bytes(const char *rel) const { return QFile::encodeName(d.path(QString::fromLatin1(rel))); }
    QPushButton *unreadableButton() const { return control("unreadableButton"); }

    // Starts a search over the tree with these analyses and lets it run to its end.
    void search(bool zeroLength, bool duplicates, bool sameName)
    {
        if (!frm)
            start({d.root()});
        zeroLengthCheckBox()->setChecked(zeroLength);
        duplicatesCheckBox()->setChecked(duplicates);
        sameNameCheckBox()->setChecked(sameName);
        QTest::mouseClick(startButton(), Qt::LeftButton);
        ASSERT_EQ(SearchState, StateIdle);
    }
    void TearDown() override
    {
        samename::CloseWindow();
        zerolen::CloseWindow();
        dups::CloseWindow();
        MainFrmFixture::TearDown();
    }
};

TEST_F(UnreadablePaths, TheMainWindowCountsWhatTheRunCouldNotReadAndItsWindowListsAndSavesIt)
{
    FileFaults::failOpen(bytes("locked"));     // a folder that cannot be entered
    FileFaults::failOpen(bytes("secret.txt")); // a file that cannot be opened
    FileFaults::failRead(bytes("big2.bin"));   // a file that cannot be read while compared
    start({d.root()});
    EXPECT_TRUE(unreadableButton()->isHidden());
    search(true, true, true);

    ASSERT_FALSE(unreadableButton()->isHidden());
    EXPECT_TRUE(unreadableButton()->isEnabled());
    EXPECT_EQ(unreadableButton()->text(), QStringLiteral("3 paths could not be read: &View List..."));
    // The button is seen whole, between the target list and the progress bar.
    EXPECT_LE(unreadableButton()->fontMetrics().horizontalAdvance(QStringLiteral("3 paths could not be read: View List...")),
              unreadableButton()->width());
    EXPECT_LE(targetList()->geometry().bottom(), unreadableButton()->geometry().top());
    EXPECT_LE(unreadableButton()->geometry().bottom(), progressBar()->geometry().top());

    QTest::mouseClick(unreadableButton(), Qt::LeftButton);
    UnreadPathsWindow *w = frm->unreadPathsWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Twinfold - Paths Not Read"));
    EXPECT_EQ(Control<QLabel>(*w, "unreadableCount")->text(), QStringLiteral("3 paths could not be read."));
    // Each path once, in the order the run met them, with its reason.
    ASSERT_EQ(w->rowCount(), 3);
    const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
    const QString io = QString::fromLocal8Bit(std::strerror(EIO));
    const QList<QPair<QString, QString>> expected = {
        {d.path(QStringLiteral("locked")), denied},
        {d.path(QStringLiteral("secret.txt")), denied},
        {d.path(QStringLiteral("big2.bin")), io},
    };
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(w->cellText(r, 0), expected[r].first) << r;
        EXPECT_EQ(w->cellText(r, 1), expected[r].second) << r;
    }

    // Saved: the frame of the list files, a line each with the path, a TAB and the reason.
    const QString saved = d.path(QStringLiteral("Paths Not Read.txt"));
    dialogs.saveAs(saved);
    Button(*w, "saveListButton")->click();
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray body;
    for (const auto &e : expected)
        body += QFile::encodeName(e.first) + '\t' + e.second.toUtf8() + "\r\n";
    EXPECT_EQ(f.readAll(), ListFileText(QStringLiteral("Twinfold - Paths Not Read - 3 paths could not be read."), body));

    // Escape closes the window; the notice stays until the next search.
    // (the window the key reaches is the active one, as on a desktop)
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    Control<QTreeWidget>(*w, "pathList")->setFocus();
    QTest::keyClick(Control<QTreeWidget>(*w, "pathList"), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frm->unreadPathsWindow(), nullptr);
    EXPECT_FALSE(unreadableButton()->isHidden());
}

// Every kind of search tells them: the zero-length search walks on its own; a path met by two
// walks of one search is told once. A search that reads everything hides the notice and closes
// the window of the search before.
TEST_F(UnreadablePaths, EveryKindOfSearchTellsThemAndANewSearchStartsAfresh)
{
    FileFaults::failOpen(bytes("locked"));
    FileFaults::failOpen(bytes("secret.txt"));
    const struct
    {
        const char *name;
        bool zeroLength, duplicates, sameName;
    } cases[] = {
        {"zero-length only", true, false, false},
        {"duplicates only", false, true, false},
        {"same-name only", false, false, true},
    };
    start({d.root()});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        search(c.zeroLength, c.duplicates, c.sameName);
        ASSERT_FALSE(unreadableButton()->isHidden());
        EXPECT_EQ(unreadableButton()->text(), QStringLiteral("2 paths could not be read: &View List..."));
        // (in the order the search's walk met them)
        QList<QByteArray> paths;
        for (const UnreadPath &p : frm->unreadPaths())
            paths.append(p.path);
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, (QList<QByteArray>{bytes("locked"), bytes("secret.txt")}));
    }
    unreadableButton()->click();
    ASSERT_NE(frm->unreadPathsWindow(), nullptr);

    FileFaults::clear();
    search(true, true, true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(unreadableButton()->isHidden());
    EXPECT_TRUE(frm->unreadPaths().isEmpty());
    EXPECT_EQ(frm->unreadPathsWindow(), nullptr);
}

// A path with a control byte in its name keeps its row whole in the window, in the quoted
// form a list file writes; one path is "1 path".
TEST_F(UnreadablePaths, APathWithAControlByteIsShownQuotedAndOnePathIsCountedAlone)
{
    const QByteArray odd = QFile::encodeName(d.root()) + "/tab\there.txt";
    {
        QFile f(QFile::decodeName(odd));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    FileFaults::failOpen(odd);
    search(false, true, false);
    EXPECT_EQ(unreadableButton()->text(), QStringLiteral("1 path could not be read: &View List..."));
    unreadableButton()->click();
    UnreadPathsWindow *w = frm->unreadPathsWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->rowCount(), 1);
    EXPECT_EQ(w->cellText(0, 0), QFile::decodeName(ListPathField(odd)));
    EXPECT_FALSE(w->cellText(0, 0).contains(QLatin1Char('\t')));
}

} // namespace
} // namespace tf::test
