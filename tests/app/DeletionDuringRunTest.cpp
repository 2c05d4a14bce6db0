// SPDX-License-Identifier: GPL-3.0-or-later
// Deletions in the duplicate and zero-length windows while the same-name analysis of the same
// run still works: they change neither the run state nor the table the analysis reads.
#include "MainFrmFixture.h"

#include "windows/dups/DupFrm.h"
#include "windows/dups/DupWindows.h"
#include "windows/dups/SmartDelFrm.h"
#include "windows/tree/TreeControl.h"
#include "windows/tree/TreeModel.h"
#include "windows/samename/SameFrm.h"
#include "windows/samename/SameWindows.h"
#include "support/TrashHome.h"
#include "windows/zerolen/ZeroLenFrm.h"
#include "windows/zerolen/ZeroWindows.h"

#include <QFileInfo>
#include <functional>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

namespace tf::test {
namespace {

class DeletionDuringRun : public MainFrmFixture
{
protected:
    void TearDown() override
    {
        SmartDelFrm::modalRunner = nullptr;
        MainFrmFixture::TearDown();
    }

    // A duplicate pair and two empty files of names of their own, two pairs of same-name files
    // whose names sort first and last, and 120 files of other names: the same-name analysis
    // yields once part-way, before it reaches the last pair.
    static QString description()
    {
        QString d = QStringLiteral("d1/dupA.bin=pair\nd2/dupB.bin=pair\n"
                                   "z/zeroA.txt\nz/zeroB.txt\n"
                                   "x/aa_same.txt=abc\ny/aa_same.txt=abd\n"
                                   "x/zz_same.txt=one\ny/zz_same.txt=two\n");
        for (int i = 0; i < 120; ++i)
            d += QStringLiteral("f/f%1.txt=%1\n").arg(i, 3, 10, QLatin1Char('0'));
        return d;
    }

    // The file texts of the same-name window's tree, without the root, sorted.
    QStringList sameNameFiles(const FixtureTree &tree) const
    {
        QStringList out;
        auto *w = qobject_cast<SameFrm *>(samename::Window());
        if (!w)
            return out;
        const TreeModel &t = w->nodes();
        for (int i = 1; i <= t.nodeCount(); ++i)
            if (t.parentPosition(i) != 0)
                out.append(t.text(i).mid(tree.root().size() + 1));
        out.sort();
        return out;
    }

    // At the yield of the same-name analysis part-way through its list: Smart Delete and Delete
    // Selected in the duplicate window, then a deletion in the zero-length window, the
    // questions answered Yes. Then `after` runs, once.
    void deleteDuringTheSameNameAnalysis(const std::function<void()> &after)
    {
        frm->onYield = [this, after](int) {
            // The duplicate pass writes "Searching, " too; the same-name window shows whose it is.
            if (deleted || !samename::Window() || !frm->progressText().startsWith(QStringLiteral("Searching, ")))
                return;
            deleted = true;
            auto *dup = qobject_cast<DupFrm *>(dups::Window());
            ZeroLenFrm *zero = ZeroLenFrm::current();
            ASSERT_NE(dup, nullptr);
            ASSERT_NE(zero, nullptr);

            // Smart Delete over every group, keeping the newest file, then Delete Selected.
            SmartDelFrm::modalRunner = [](SmartDelFrm &s) {
                FolderOption(s, 1)->click();
                Button(s, "okButton")->click();
            };
            ASSERT_TRUE(Button(*dup, "smartDeleteButton")->isEnabled());
            QTest::mouseClick(Button(*dup, "smartDeleteButton"), Qt::LeftButton); // its message: Ok
            ASSERT_EQ(dup->marks().size(), 1);
            dialogs.answer(Answer::Yes); // the trash's confirmation
            QTest::mouseClick(Button(*dup, "deleteMarkedButton"), Qt::LeftButton);
            EXPECT_EQ(home.trashed().size(), 1);

            // One row of the zero-length window.
            ASSERT_EQ(zero->rowCount(), 2);
            zero->setRowSelected(0, true);
            dialogs.answer(Answer::Yes);
            zero->deleteSelected();
            EXPECT_EQ(home.trashed().size(), 2);
            after();
        };
    }

    TrashHome home;
    bool deleted = false;
};

TEST_F(DeletionDuringRun, TheSameNameAnalysisKeepsItsStateAndListsEveryPair)
{
    FixtureTree d{description()};
    start({d.root()});
    QList<qint16> states; // at every yield from the deletions on
    deleteDuringTheSameNameAnalysis([&] {
        states.append(SearchState);
        frm->onYield = [&](int) { states.append(SearchState); };
    });
    QTest::mouseClick(startButton(), Qt::LeftButton);

    ASSERT_TRUE(deleted);
    // Running until the run itself ends; idle only then.
    for (qint16 s : states)
        EXPECT_EQ(s, StateRunning);
    EXPECT_EQ(SearchState, StateIdle);
    EXPECT_EQ(frm->progressText(), QStringLiteral("Done & Ready"));
    // Every real pair is listed, the one whose name sorts last included.
    const QStringList same = sameNameFiles(d);
    EXPECT_EQ(same, (QStringList{"x/aa_same.txt", "x/zz_same.txt", "y/aa_same.txt", "y/zz_same.txt"}))
        << same.join(QLatin1Char(' ')).toStdString();
    // The deletions did what they were asked: one of the duplicates and one empty file are gone.
    EXPECT_EQ(QFileInfo::exists(d.path("d1/dupA.bin")) + QFileInfo::exists(d.path("d2/dupB.bin")), 1);
    EXPECT_EQ(QFileInfo::exists(d.path("z/zeroA.txt")) + QFileInfo::exists(d.path("z/zeroB.txt")), 1);
}

TEST_F(DeletionDuringRun, ClosingTheMainWindowAfterwardsStillAsks)
{
    FixtureTree d{description()};
    start({d.root()});
    bool refused = false;
    qsizetype asked = -1;
    deleteDuringTheSameNameAnalysis([&] {
        // The close box during the analysis asks; No leaves the run going.
        dialogs.answer(Answer::No);
        asked = dialogs.messages().size();
        refused = !frm->closeRequest(MainFrm::CloseOrigin::User);
    });
    QTest::mouseClick(startButton(), Qt::LeftButton);

    ASSERT_TRUE(deleted);
    EXPECT_TRUE(refused);
    ASSERT_EQ(dialogs.messages().size(), asked + 1);
    EXPECT_EQ(dialogs.messages().last().text, QStringLiteral("Stop Analyzing and Exit Twinfold?"));
    EXPECT_EQ(frm->progressText(), QStringLiteral("Done & Ready"));
    EXPECT_EQ(SearchState, StateIdle);
}


} // namespace
} // namespace tf::test
