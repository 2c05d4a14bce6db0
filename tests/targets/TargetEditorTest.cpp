// SPDX-License-Identifier: GPL-3.0-or-later
// The target editor panel of the main window: opening it on a line, writing the line back,
// adding and removing lines, the folder and file lists and the Add-spec button.
#include "app/MainFrmFixture.h"

#include "run/Paths.h"
#include "windows/targets/FolderTree.h"
#include "windows/targets/TargetItem.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMap>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

namespace tf::test {
namespace {

// Drives the editor through the main window with simulated clicks and keys, and checks the outcome
// mainly in the target list, DriveSelList. A test calls start() with its root folders, sets
// particular lines with setLines() where it needs them, opens the editor with openOn(), changes
// the fields and closes it with one of its buttons or keys. Expected texts are built from the
// roots of the FixtureTree members, which differ from run to run. A failed ASSERT inside a helper
// leaves only that helper, and the test body goes on after it.
class TargetEditorTest : public MainFrmFixture
{
protected:
    // The tests count on this content: WINDOWS has five normal files and a hidden one, EMPTY has
    // none, TEMP has one, and top.bin is the only file in the root itself.
    FixtureTree d1{"WINDOWS/a.txt=1\nWINDOWS/b.doc=2\nWINDOWS/c.c=3\nWINDOWS/README=4\n"
                   "WINDOWS/.hidden=5\nWINDOWS/x.cpp=6\nEMPTY/\nTEMP/t.txt=7\ntop.bin=8\n"};
    FixtureTree d2{"y.txt=1\n"};

    TargetEditor *editor() const { return frm->DriveSetup; }

    // Makes the line with this text the current and only selected line and opens the editor.
    void openOn(const QString &text)
    {
        // The text must occur exactly once in the list; a duplicate line fails here as well as a
        // missing one.
        const QList<QListWidgetItem *> items = frm->DriveSelList->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << text.toStdString();
        frm->DriveSelList->setCurrentItem(items.constFirst());
        // A click on a disabled button does nothing, so this check shows a wrong selection as the
        // cause before the editor is found hidden.
        ASSERT_TRUE(frm->ModifyBut->isEnabled());
        QTest::mouseClick(frm->ModifyBut, Qt::LeftButton);
        ASSERT_FALSE(editor()->isHidden());
    }
    // The texts in list order, so a comparison with them checks the sorting and the number of
    // lines as well.
    QStringList lines() const
    {
        QStringList out;
        for (int i = 0; i < frm->DriveSelList->count(); ++i)
            out.append(frm->DriveSelList->item(i)->text());
        return out;
    }
    // Null when no line has this text. The tests use the result without a check, so the text must
    // be in the list.
    QListWidgetItem *line(const QString &text) const
    {
        const auto items = frm->DriveSelList->findItems(text, Qt::MatchExactly);
        return items.isEmpty() ? nullptr : items.constFirst();
    }
    void selectFile(const QString &name)
    {
        const auto items = editor()->DirFiles->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        editor()->DirFiles->setCurrentItem(items.constFirst());
    }
    void clickTreeItem(const QString &path, bool twice)
    {
        QTreeWidgetItem *item = editor()->NewDirList->itemFor(path);
        ASSERT_NE(item, nullptr) << path.toStdString();
        // The item's rectangle is read below, so the layout has to be up to date and the row
        // scrolled into view first.
        editor()->NewDirList->doItemsLayout();
        editor()->NewDirList->scrollToItem(item);
        QWidget *vp = editor()->NewDirList->viewport();
        const QRect r = editor()->NewDirList->visualItemRect(item);
        // Ten pixels into the row, but kept inside the viewport when the row starts outside it: in
        // a view 200 wide, a left edge of 300 gives 310, held to 198, and a left edge of -40 gives
        // -30, raised to 2.
        const QPoint p(qBound(2, r.left() + 10, vp->width() - 2), r.center().y());
        // Makes sure the point hits this row, so that a later failure is about the click and not
        // about its position.
        ASSERT_EQ(editor()->NewDirList->itemAt(p), item);
        QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, p);
        if (twice) {
            // The press and release above are the first click of the pair, so the tree sees the
            // single click before the double one.
            QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, p);
            QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, p);
        }
    }
};

TEST_F(TargetEditorTest, OpensOnTheCurrentLineAndDoneWritesItBackUnchanged)
{
    start({d1.root()});
    const QString text = d1.root() + "/WINDOWS/*.TXT;*.DOC";
    setLines({{text, 0, true}});
    // A finished search leaves "Done & Ready" on show, so the change to "Not Started" on opening
    // the editor can be seen.
    QTest::mouseClick(frm->StartBut, Qt::LeftButton);
    ASSERT_EQ(frm->progressText(), QStringLiteral("Done & Ready"));
    openOn(text);

    EXPECT_EQ(frm->progressText(), QStringLiteral("Not Started"));
    EXPECT_TRUE(frm->MainScr->isHidden());
    EXPECT_FALSE(frm->MainScr->isEnabled());
    EXPECT_TRUE(editor()->isEnabled());
    EXPECT_EQ(frm->defaultButton(), editor()->DoneBut);
    EXPECT_EQ(editor()->SpecList->text(), QStringLiteral("*.TXT;*.DOC"));
    EXPECT_EQ(editor()->NewPath->text(), d1.path("WINDOWS"));
    // The line was set with the data 0, which goes with an unchecked sub-folder box.
    EXPECT_FALSE(editor()->SubDirChk->isChecked());
    EXPECT_EQ(editor()->NewDirList->openPath(), d1.path("WINDOWS"));
    // the normal files of the folder, the first one current
    QStringList files;
    for (int i = 0; i < editor()->DirFiles->count(); ++i)
        files.append(editor()->DirFiles->item(i)->text());
    // README stands between c.c and x.cpp, so the order ignores case, and .hidden is left out.
    EXPECT_EQ(files, (QStringList{"a.txt", "b.doc", "c.c", "README", "x.cpp"}));
    EXPECT_EQ(editor()->AddSpecBut->text(), QStringLiteral("Add *.TXT to &Specs"));
    EXPECT_TRUE(editor()->AddSpecBut->isEnabled());
    // This is the only line in the list, so it cannot be removed.
    EXPECT_FALSE(editor()->RemoveBut->isEnabled());

    QTest::mouseClick(editor()->DoneBut, Qt::LeftButton);
    EXPECT_TRUE(editor()->isHidden());
    EXPECT_FALSE(frm->MainScr->isHidden());
    EXPECT_EQ(frm->defaultButton(), frm->StartBut);
    EXPECT_EQ(lines(), QStringList{text});
    EXPECT_EQ(TargetItem::itemData(frm->DriveSelList->item(0)), 0);
    EXPECT_TRUE(frm->DriveSelList->item(0)->isSelected());
}

TEST_F(TargetEditorTest, BuildsTheLineFromTrimmedSpecsAndThePathAsTyped)
{
    start({d1.root()});
    struct Case { QString specs, path, expected, specsAfter; };
    const QString r = d1.root();
    const Case cases[] = {
        {"   ", r + "/DATA", r + "/DATA/*.*", "*.*"},
        {"", r + "/DATA/", r + "/DATA/*.*", "*.*"},
        {" *.TXT ", " " + r + "/DATA ", " " + r + "/DATA /*.TXT", "*.TXT"},
        {"*.A; *.B", r + "/DATA/", r + "/DATA/*.A; *.B", "*.A; *.B"},
        {"*.*", "", "/*.*", "*.*"},
    };
    for (const Case &c : cases) {
        // Done rewrote the line in the round before, so each case starts again from the same one.
        setLines({{r + "/*.*", 1, true}});
        openOn(r + "/*.*");
        editor()->SpecList->setText(c.specs);
        editor()->NewPath->setText(c.path);
        QTest::mouseClick(editor()->DoneBut, Qt::LeftButton);
        EXPECT_EQ(lines(), QStringList{c.expected});
        // The field is read after the editor has closed and shows the specs as Done tidied them.
        EXPECT_EQ(editor()->SpecList->text(), c.specsAfter);
    }
}

TEST_F(TargetEditorTest, RemoveIsOfferedOnlyWithAnotherLineOnTheSameFileSystem)
{
    // The two roots passed to start() count as two file systems in this test, so a line of the
    // other root does not make Remove available.
    start({d1.root(), d2.root()});
    struct Case { QStringList lines; bool removable; };
    const Case cases[] = {
        {{d1.root() + "/*.*", d2.root() + "/*.*"}, false},
        {{d1.root() + "/*.*", d1.root() + "/TEMP/*.*"}, true},
    };
    for (const Case &c : cases) {
        // Both lines of a pair are opened in turn, since the answer must not depend on which of
        // them comes first.
        for (const QString &opened : c.lines) {
            setLines({{c.lines[0], 1, false}, {c.lines[1], 1, false}});
            line(opened)->setSelected(true);
            openOn(opened);
            EXPECT_EQ(editor()->RemoveBut->isEnabled(), c.removable) << opened.toStdString();
            QTest::mouseClick(editor()->CancelBut, Qt::LeftButton);
        }
    }
}

TEST_F(TargetEditorTest, TheAddSpecButtonAddsTheExtensionOfTheCurrentFile)
{
    start({d1.root()});
    setLines({{d1.root() + "/WINDOWS/*.*", 1, true}});
    openOn(d1.root() + "/WINDOWS/*.*");
    // An empty setSpecs keeps the specs left by the step before, so the order of the steps
    // matters.
    struct Step { QString setSpecs; QString file; QString caption; QString specsAfter; };
    // The first spec added replaces the lone *.*, and later ones follow after a ';'. README has no
    // dot, so its whole name serves as the extension.
    const Step steps[] = {
        {"", "a.txt", "Add *.TXT to &Specs", "*.TXT"},
        {"", "a.txt", "Add *.TXT to &Specs", "*.TXT"},          // already there
        {"", "b.doc", "Add *.DOC to &Specs", "*.TXT;*.DOC"},
        {"*.CPP", "c.c", "Add *.C to &Specs", "*.CPP"},         // *.C lies inside *.CPP
        {"", "README", "Add *.README to &Specs", "*.CPP;*.README"},
    };
    for (const Step &s : steps) {
        if (!s.setSpecs.isEmpty())
            editor()->SpecList->setText(s.setSpecs);
        selectFile(s.file);
        EXPECT_EQ(editor()->AddSpecBut->text(), s.caption);
        QTest::mouseClick(editor()->AddSpecBut, Qt::LeftButton);
        EXPECT_EQ(editor()->SpecList->text(), s.specsAfter) << s.file.toStdString();
    }
    // a double click on a file does the same
    editor()->SpecList->setText(QStringLiteral("*.*"));
    selectFile(QStringLiteral("x.cpp"));
    // The signal is sent directly, so this covers what the editor does with it and not the mouse
    // handling of the list.
    emit editor()->DirFiles->itemDoubleClicked(editor()->DirFiles->currentItem());
    EXPECT_EQ(editor()->SpecList->text(), QStringLiteral("*.CPP"));

    // a folder without files leaves nothing to add
    clickTreeItem(d1.path("EMPTY"), true);
    EXPECT_EQ(editor()->NewDirList->openPath(), d1.path("EMPTY"));
    EXPECT_EQ(editor()->DirFiles->count(), 0);
    EXPECT_FALSE(editor()->AddSpecBut->isEnabled());
}

TEST_F(TargetEditorTest, SpecsAreUpperCasedAsTheyAreTypedOrPasted)
{
    start({d1.root()});
    openOn(DefaultTargetText(d1.root()));
    QLineEdit *specs = editor()->SpecList;
    specs->clear();
    QTest::keyClicks(specs, QStringLiteral("*.txt;a?"));
    EXPECT_EQ(specs->text(), QStringLiteral("*.TXT;A?"));
    QApplication::clipboard()->setText(QStringLiteral(";*.doc"));
    // Moves the cursor to the end without selecting, so the paste adds to the text instead of
    // replacing it.
    specs->end(false);
    specs->paste();
    EXPECT_EQ(specs->text(), QStringLiteral("*.TXT;A?;*.DOC"));
}

TEST_F(TargetEditorTest, AddSortsTheNewLineInSelectedAndKeepsTheOtherMarks)
{
    start({d1.root()});
    const QString r = d1.root();
    setLines({{r + "/a/*.*", 1, true}, {r + "/z/*.*", 1, false}});
    openOn(r + "/a/*.*");
    // Add builds a new line from the fields and leaves the opened one as it is; "/m" belongs
    // between the two existing lines.
    editor()->NewPath->setText(r + "/m");
    editor()->SubDirChk->setChecked(false);
    QTest::mouseClick(editor()->AddDirBut, Qt::LeftButton);

    EXPECT_EQ(lines(), (QStringList{r + "/a/*.*", r + "/m/*.*", r + "/z/*.*"}));
    EXPECT_TRUE(line(r + "/a/*.*")->isSelected());
    EXPECT_TRUE(line(r + "/m/*.*")->isSelected());
    EXPECT_FALSE(line(r + "/z/*.*")->isSelected());
    EXPECT_EQ(frm->DriveSelList->currentItem(), line(r + "/m/*.*"));
    // The new line takes its data from the unchecked sub-folder box, not the 1 of the line the
    // editor was opened on.
    EXPECT_EQ(TargetItem::itemData(line(r + "/m/*.*")), 0);
    EXPECT_FALSE(frm->ModifyBut->isEnabled()); // two lines selected now
    EXPECT_TRUE(frm->StartBut->isEnabled());
    EXPECT_TRUE(editor()->isHidden());
}

TEST_F(TargetEditorTest, TheKeepBoxMakesAReferenceLineWithALockThatTheRunReceives)
{
    start({d1.root()});
    const QString r = d1.root();
    setLines({{r + "/a/*.*", 1, true}});
    openOn(r + "/a/*.*");
    EXPECT_FALSE(editor()->KeepChk->isChecked());
    // isVisible() is true only when every parent up to the window is shown too.
    EXPECT_TRUE(editor()->KeepChk->isVisible());
    // beside the sub-folder box, on its row, not over it
    EXPECT_EQ(editor()->KeepChk->y(), editor()->SubDirChk->y());
    EXPECT_GE(editor()->KeepChk->x(), editor()->SubDirChk->geometry().right());
    editor()->KeepChk->setChecked(true);
    QTest::mouseClick(editor()->DoneBut, Qt::LeftButton);
    EXPECT_TRUE(TargetItem::isReference(line(r + "/a/*.*")));
    // The lock is the line's icon; a line without the flag has a null icon.
    EXPECT_FALSE(line(r + "/a/*.*")->icon().isNull());

    // Add takes the box too; the editor shows each line's own flag
    openOn(r + "/a/*.*");
    EXPECT_TRUE(editor()->KeepChk->isChecked());
    // The box is cleared for the new line only; the opened line has to keep its flag.
    editor()->NewPath->setText(r + "/m");
    editor()->KeepChk->setChecked(false);
    QTest::mouseClick(editor()->AddDirBut, Qt::LeftButton);
    EXPECT_FALSE(TargetItem::isReference(line(r + "/m/*.*")));
    EXPECT_TRUE(line(r + "/m/*.*")->icon().isNull());

    // The targets come in list order, "/a" with the flag and then "/m" without it.
    const TargetList targets = frm->targets();
    ASSERT_EQ(targets.size(), 2);
    EXPECT_TRUE(targets[0].reference);
    EXPECT_FALSE(targets[1].reference);
}

TEST_F(TargetEditorTest, EveryAcceleratorOfTheEditorIsItsOwn)
{
    start({d1.root()});
    setLines({{d1.root() + "/WINDOWS/*.*", 1, true}});
    openOn(d1.root() + "/WINDOWS/*.*");
    // Maps each accelerator, in upper case, to the text that uses it, so a clash can name both
    // texts.
    QMap<QChar, QString> seen;
    const auto widgets = editor()->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        QString text;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        else if (auto *l = qobject_cast<QLabel *>(w))
            text = l->text();
        // Hidden widgets take no part; visibility is judged relative to the editor, whatever the
        // state of the window around it.
        if (!w->isVisibleTo(editor()))
            continue;
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (amp < 0 || amp + 1 >= text.size())
            continue;
        // The letter after the first '&' counts: "Add *.TXT to &Specs" gives 'S'.
        const QChar key = text[amp + 1].toUpper();
        EXPECT_FALSE(seen.contains(key)) << text.toStdString() << " and " << seen.value(key).toStdString();
        seen.insert(key, text);
    }
    // Without this the test would also pass if the loop had found no accelerator at all.
    EXPECT_TRUE(seen.contains(QLatin1Char('K')));
}

TEST_F(TargetEditorTest, DoneMovesTheChangedLineToItsPlaceWithItsMark)
{
    start({d1.root()});
    const QString r = d1.root();
    // "/a" becomes "/z" below and so has to move behind "/m", taking its selection along while
    // "/m" stays unselected.
    setLines({{r + "/a/*.*", 1, true}, {r + "/m/*.*", 1, false}});
    openOn(r + "/a/*.*");
    editor()->NewPath->setText(r + "/z");
    QTest::mouseClick(editor()->DoneBut, Qt::LeftButton);
    EXPECT_EQ(lines(), (QStringList{r + "/m/*.*", r + "/z/*.*"}));
    EXPECT_TRUE(line(r + "/z/*.*")->isSelected());
    EXPECT_FALSE(line(r + "/m/*.*")->isSelected());
    // Still exactly one selected line, which is what Modify needs.
    EXPECT_TRUE(frm->ModifyBut->isEnabled());
}

TEST_F(TargetEditorTest, RemoveLeavesTheMainScreensButtonsMatchingTheSelection)
{
    start({d1.root()});
    const QString r = d1.root();
    // Only the line to be removed is selected. Once it is gone nothing is, so Start, Deselect All
    // and Modify must go off while Select All stays on.
    setLines({{r + "/*.*", 1, true}, {r + "/TEMP/*.*", 1, false}});
    openOn(r + "/*.*");
    ASSERT_TRUE(editor()->RemoveBut->isEnabled());
    QTest::mouseClick(editor()->RemoveBut, Qt::LeftButton);
    EXPECT_EQ(lines(), QStringList{r + "/TEMP/*.*"});
    EXPECT_FALSE(frm->DriveSelList->item(0)->isSelected());
    EXPECT_FALSE(frm->StartBut->isEnabled());
    EXPECT_FALSE(frm->DesAllBut->isEnabled());
    EXPECT_FALSE(frm->ModifyBut->isEnabled());
    EXPECT_TRUE(frm->SelAllBut->isEnabled());
    EXPECT_TRUE(editor()->isHidden());
    EXPECT_FALSE(frm->MainScr->isHidden());
}

TEST_F(TargetEditorTest, AFolderThatNoLongerExistsOpensItsNearestParentAndKeepsItsPath)
{
    start({d1.root()});
    const QString text = d1.root() + "/gone/deeper/*.TXT";
    setLines({{text, 1, true}});
    openOn(text);
    EXPECT_EQ(editor()->NewPath->text(), d1.root() + "/gone/deeper");
    // Neither "gone/deeper" nor "gone" exists, so the tree climbs two levels to the root.
    EXPECT_EQ(editor()->NewDirList->openPath(), d1.root());
    EXPECT_EQ(editor()->DirFiles->count(), 1); // top.bin
    QTest::mouseClick(editor()->DoneBut, Qt::LeftButton);
    // Done builds the line from the path field and not from the folder open in the tree, so the
    // missing folder is kept.
    EXPECT_EQ(lines(), QStringList{text});
}

TEST_F(TargetEditorTest, AClickHighlightsAFolderADoubleClickOpensItAndReplaceTakesIt)
{
    start({d1.root()});
    openOn(DefaultTargetText(d1.root()));
    EXPECT_EQ(editor()->NewDirList->openPath(), d1.root());
    EXPECT_EQ(editor()->NewPath->text(), d1.root());

    clickTreeItem(d1.path("TEMP"), false);
    EXPECT_EQ(editor()->NewDirList->openPath(), d1.root()); // a click opens nothing
    // The file list follows the highlighted folder even though the open folder stays the same.
    ASSERT_EQ(editor()->DirFiles->count(), 1);
    EXPECT_EQ(editor()->DirFiles->item(0)->text(), QStringLiteral("t.txt"));
    QTest::mouseClick(editor()->ReplaceBut, Qt::LeftButton);
    // Replace takes the highlighted folder, not the open one, and ends it with '/'.
    EXPECT_EQ(editor()->NewPath->text(), d1.path("TEMP") + "/");

    clickTreeItem(d1.path("WINDOWS"), true);
    EXPECT_EQ(editor()->NewDirList->openPath(), d1.path("WINDOWS"));
    EXPECT_EQ(editor()->DirFiles->count(), 5);
}

TEST_F(TargetEditorTest, EnterPressesDoneAndEscapePressesCancel)
{
    start({d1.root()});
    const QString text = DefaultTargetText(d1.root());
    openOn(text);
    // The specs are changed first, so that an Escape taken for Done would show up in the line.
    editor()->SpecList->setText(QStringLiteral("*.TXT"));
    QTest::keyClick(editor()->SpecList, Qt::Key_Escape);
    EXPECT_TRUE(editor()->isHidden());
    EXPECT_EQ(lines(), QStringList{text}); // Cancel changes nothing

    openOn(text);
    editor()->SpecList->setText(QStringLiteral("*.TXT"));
    // The key goes to the text field, so Enter has to reach Done as the default button.
    QTest::keyClick(editor()->SpecList, Qt::Key_Return);
    EXPECT_TRUE(editor()->isHidden());
    EXPECT_EQ(lines(), QStringList{d1.root() + "/*.TXT"});
}

// Enter presses the button that has the focus, and the default button only elsewhere.
TEST_F(TargetEditorTest, EnterOnAFocusedButtonPressesThatButton)
{
    start({d1.root()});
    const QString text = DefaultTargetText(d1.root());
    openOn(text);
    // Done would write this change into the line, so an unchanged line proves that Cancel was
    // pressed.
    editor()->SpecList->setText(QStringLiteral("*.TXT"));
    editor()->CancelBut->setFocus();
    QTest::keyClick(editor()->CancelBut, Qt::Key_Return);
    EXPECT_TRUE(editor()->isHidden());
    EXPECT_EQ(lines(), QStringList{text}); // Cancel, not Done

    // Deselect All needs a selected line to have any effect. Start is the default button here, so
    // an Enter that went astray would begin a search.
    frm->DriveSelList->item(0)->setSelected(true);
    frm->DesAllBut->setFocus();
    QTest::keyClick(frm->DesAllBut, Qt::Key_Return);
    EXPECT_TRUE(frm->DriveSelList->selectedItems().isEmpty()); // Deselect All pressed
    EXPECT_EQ(SearchState, StateIdle);                          // and no search started
    EXPECT_NE(frm->progressText(), QStringLiteral("Done & Ready"));
}

// Typed specs become upper case; a folder part typed before a '/' keeps its case.
TEST_F(TargetEditorTest, TypedFolderPartsKeepTheirCase)
{
    start({d1.root()});
    openOn(DefaultTargetText(d1.root()));
    editor()->SpecList->clear();
    // Each spec between ';' is treated by itself: "sub/" keeps its case, while "*.txt" and "Read*"
    // are raised. The '/' is typed after "sub", so the letters must still stand as typed once it
    // arrives.
    QTest::keyClicks(editor()->SpecList, QStringLiteral("sub/*.txt;Read*"));
    EXPECT_EQ(editor()->SpecList->text(), QStringLiteral("sub/*.TXT;READ*"));
    QTest::mouseClick(editor()->DoneBut, Qt::LeftButton);
    // The folder part of the specs simply follows the path, which makes it a sub-folder of the
    // root.
    EXPECT_EQ(lines(), QStringList{d1.root() + "/sub/*.TXT;READ*"});
}

TEST_F(TargetEditorTest, ADoubleClickOnALineOpensTheEditor)
{
    start({d1.root(), d2.root()});
    QListWidget *list = frm->DriveSelList;
    // The second line is used, so the editor must open on the line clicked and not just on the
    // first.
    const QPoint p = list->visualItemRect(list->item(1)).center();
    QWidget *vp = list->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_FALSE(editor()->isHidden());
    EXPECT_EQ(editor()->SpecList->text(), QStringLiteral("*.*"));
    // FolderPart() keeps the final '/', which the path field does not show, so one character is
    // cut off.
    EXPECT_EQ(editor()->NewPath->text(), FolderPart(list->item(1)->text()).chopped(1));
    EXPECT_TRUE(editor()->SubDirChk->isChecked());
}

TEST_F(TargetEditorTest, ADeepFolderIsScrolledToVerticallyAndTheNamesStartAtTheLeft)
{
    // Twelve levels of long names: the open folder lies far to the right and far down.
    QString deep;
    for (int level = 1; level <= 12; ++level)
        deep += QStringLiteral("level %1 of a deep tree/").arg(level);
    FixtureTree tree(deep + "x.txt=1\n");
    // The numbers are padded to two digits, "sibling 00" to "sibling 29". These rows make the list
    // longer, which gives the vertical scroll bar room to move.
    for (int k = 0; k < 30; ++k)
        tree.add(QStringLiteral("sibling %1/").arg(k, 2, 10, QLatin1Char('0')));
    start({tree.root()});
    // The '/' at the end of deep is cut off, because the line adds its own before the specs.
    const QString folder = tree.root() + "/" + deep.chopped(1);
    setLines({{folder + "/*.*", 1, true}});
    frm->show();
    openOn(folder + "/*.*");
    FolderTree *list = editor()->NewDirList;
    // Scroll ranges and row positions depend on the real window size, so they are read only after
    // the window is on screen and its pending events are handled.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    QCoreApplication::processEvents();

    QTreeWidgetItem *open = list->itemFor(folder);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(list->currentItem(), open);
    // Without this the next check would prove nothing, as a bar with no range is at 0 anyway.
    EXPECT_GT(list->horizontalScrollBar()->maximum(), 0); // the names are wider than the list
    EXPECT_EQ(list->horizontalScrollBar()->value(), 0);
    // the open folder's row is on show, with the scroll bar moved down to it
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    const QRect row = list->visualItemRect(open);
    // The rectangle is in viewport coordinates, so the two checks together demand that the whole
    // height of the row is visible.
    EXPECT_GE(row.top(), 0);
    EXPECT_LE(row.bottom(), list->viewport()->height());
}

} // namespace
} // namespace tf::test
