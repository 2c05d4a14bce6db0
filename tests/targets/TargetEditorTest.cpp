// SPDX-License-Identifier: GPL-3.0-or-later
// The target editor panel of the main window: opening it on a line, writing the line back,
// adding and removing lines, the folder and file lists and the Add-spec button.
#include "app/MainFrmFixture.h"

#include "platform/LosslessText.h"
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

#include <sys/stat.h>

namespace tf::test {
namespace {

// Drives the target editor inside the main window with clicks, keys and text set in its boxes,
// then checks what arrives in the target list. A test calls start() with its roots, may replace
// the lines with setLines(), opens one with openOn(), changes the boxes and closes the editor with
// Done, Add, Remove or Cancel. The list is the state both sides share: the editor is filled from
// one of its lines, and the tests read the list again once the editor is closed.
class TargetEditorTest : public MainFrmFixture
{
protected:
    // The expected file lists and counts below depend on this tree: .hidden is there to be left
    // out, EMPTY to have no files, and top.bin to be the root's only file.
    FixtureTree d1{"WINDOWS/a.txt=1\nWINDOWS/b.doc=2\nWINDOWS/c.c=3\nWINDOWS/README=4\n"
                   "WINDOWS/.hidden=5\nWINDOWS/x.cpp=6\nEMPTY/\nTEMP/t.txt=7\ntop.bin=8\n"};
    FixtureTree d2{"y.txt=1\n"};

    TargetEditor *editor() const { return targetEditor(); }
    // The editor's controls, by their object names (TargetEditor.h).
    template <class T = QPushButton>
    T *field(const char *name) const
    {
        return Control<T>(*editor(), QLatin1String(name));
    }
    QLineEdit *specsEdit() const { return field<QLineEdit>("specsEdit"); }
    QLineEdit *pathEdit() const { return field<QLineEdit>("pathEdit"); }
    QCheckBox *subfoldersCheckBox() const { return field<QCheckBox>("subfoldersCheckBox"); }
    QCheckBox *keepCheckBox() const { return field<QCheckBox>("keepCheckBox"); }
    FolderTree *folderTree() const { return field<FolderTree>("folderTree"); }
    QListWidget *folderContents() const { return field<QListWidget>("folderContents"); }
    QPushButton *resetSpecsButton() const { return field("resetSpecsButton"); }
    QPushButton *removeButton() const { return field("removeButton"); }
    QPushButton *replacePathButton() const { return field("replacePathButton"); }
    QPushButton *addSpecButton() const { return field("addSpecButton"); }
    QPushButton *doneButton() const { return field("doneButton"); }
    QPushButton *addLineButton() const { return field("addLineButton"); }
    QPushButton *cancelButton() const { return field("cancelButton"); }

    // Makes the line with this text the current and only selected line and opens the editor.
    void openOn(const QString &text)
    {
        // The text must match exactly one line, so a test cannot open a line that occurs twice. A
        // failed ASSERT leaves only this helper; the calling test goes on.
        const QList<QListWidgetItem *> items = targetList()->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << text.toStdString();
        targetList()->setCurrentItem(items.constFirst());
        ASSERT_TRUE(modifyButton()->isEnabled());
        QTest::mouseClick(modifyButton(), Qt::LeftButton);
        ASSERT_FALSE(editor()->isHidden());
    }
    QStringList lines() const
    {
        QStringList out;
        for (int i = 0; i < targetList()->count(); ++i)
            out.append(targetList()->item(i)->text());
        return out;
    }
    // Null if no line has exactly this text; the first one if several do.
    QListWidgetItem *line(const QString &text) const
    {
        const auto items = targetList()->findItems(text, Qt::MatchExactly);
        return items.isEmpty() ? nullptr : items.constFirst();
    }
    void selectFile(const QString &name)
    {
        const auto items = folderContents()->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        folderContents()->setCurrentItem(items.constFirst());
    }
    void clickTreeItem(const QString &path, bool twice)
    {
        QTreeWidgetItem *item = folderTree()->itemFor(path);
        ASSERT_NE(item, nullptr) << path.toStdString();
        // Qt lays out a tree's rows lazily. Without this pass the scrolling and the row rectangle
        // below could work from an old layout.
        folderTree()->doItemsLayout();
        folderTree()->scrollToItem(item);
        QWidget *vp = folderTree()->viewport();
        const QRect r = folderTree()->visualItemRect(item);
        // The point is 10 pixels into the row but kept inside the viewport. With a viewport 300
        // wide, a row starting at 480 gives 490, cut to 298, and one starting at -40 gives -30,
        // raised to 2.
        const QPoint p(qBound(2, r.left() + 10, vp->width() - 2), r.center().y());
        // Proves that the point hits the wanted row, so a click on a neighbour cannot pass for a
        // result.
        ASSERT_EQ(folderTree()->itemAt(p), item);
        QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, p);
        // The double click comes after a complete single click, as it does from a user, so
        // whatever a click does has already happened.
        if (twice) {
            QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, p);
            QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, p);
        }
    }
};

TEST_F(TargetEditorTest, OpensOnTheCurrentLineAndDoneWritesItBackUnchanged)
{
    start({d1.root()});
    const QString text = d1.root() + "/WINDOWS/*.TXT;*.DOC";
    // A line is given as its text, its item data and whether it is selected. Data 0 means without
    // sub-folders, which the unchecked box below confirms.
    setLines({{text, 0, true}});
    // The search is run first so that the progress text reads "Done & Ready"; only then can the
    // test see that opening the editor sets it back to "Not Started".
    QTest::mouseClick(startButton(), Qt::LeftButton);
    ASSERT_EQ(frm->progressText(), QStringLiteral("Done & Ready"));
    openOn(text);

    EXPECT_EQ(frm->progressText(), QStringLiteral("Not Started"));
    EXPECT_TRUE(mainScreen()->isHidden());
    EXPECT_FALSE(mainScreen()->isEnabled());
    EXPECT_TRUE(editor()->isEnabled());
    EXPECT_EQ(frm->defaultButton(), doneButton());
    EXPECT_EQ(specsEdit()->text(), QStringLiteral("*.TXT;*.DOC"));
    EXPECT_EQ(pathEdit()->text(), d1.path("WINDOWS"));
    EXPECT_FALSE(subfoldersCheckBox()->isChecked());
    EXPECT_EQ(folderTree()->openPath(), d1.path("WINDOWS"));
    // the normal files of the folder, the first one current
    QStringList files;
    for (int i = 0; i < folderContents()->count(); ++i)
        files.append(folderContents()->item(i)->text());
    // README between c.c and x.cpp shows an order that ignores case; by character code the capital
    // R would come first.
    EXPECT_EQ(files, (QStringList{"a.txt", "b.doc", "c.c", "README", "x.cpp"}));
    EXPECT_EQ(addSpecButton()->text(), QStringLiteral("Add *.TXT to &Specs"));
    // Enabled although the specs already hold *.TXT: the button depends on there being a current
    // file, not on whether its spec is new.
    EXPECT_TRUE(addSpecButton()->isEnabled());
    EXPECT_FALSE(removeButton()->isEnabled());

    QTest::mouseClick(doneButton(), Qt::LeftButton);
    EXPECT_TRUE(editor()->isHidden());
    EXPECT_FALSE(mainScreen()->isHidden());
    EXPECT_EQ(frm->defaultButton(), startButton());
    EXPECT_EQ(lines(), QStringList{text});
    // The line was set with 0, so the unchecked sub-folder box has to come back as 0 too.
    EXPECT_EQ(TargetItem::itemData(targetList()->item(0)), 0);
    EXPECT_TRUE(targetList()->item(0)->isSelected());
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
        // The case before has rewritten the line, so the starting line is put back for openOn() to
        // find.
        setLines({{r + "/*.*", 1, true}});
        openOn(r + "/*.*");
        specsEdit()->setText(c.specs);
        pathEdit()->setText(c.path);
        QTest::mouseClick(doneButton(), Qt::LeftButton);
        EXPECT_EQ(lines(), QStringList{c.expected});
        EXPECT_EQ(specsEdit()->text(), c.specsAfter);
    }
}

TEST_F(TargetEditorTest, RemoveIsOfferedOnlyWithAnotherLineOnTheSameFileSystem)
{
    start({d1.root(), d2.root()});
    struct Case { QStringList lines; bool removable; };
    // In the first pair each line is the only one of its root, so neither may be removed. In the
    // second both lie under d1, so either may go while the other stays.
    const Case cases[] = {
        {{d1.root() + "/*.*", d2.root() + "/*.*"}, false},
        {{d1.root() + "/*.*", d1.root() + "/TEMP/*.*"}, true},
    };
    for (const Case &c : cases) {
        for (const QString &opened : c.lines) {
            setLines({{c.lines[0], 1, false}, {c.lines[1], 1, false}});
            line(opened)->setSelected(true);
            openOn(opened);
            EXPECT_EQ(removeButton()->isEnabled(), c.removable) << opened.toStdString();
            // Opening the editor hides and disables the main screen. Cancel brings it back, and
            // with it the Modify button that the next openOn() needs.
            QTest::mouseClick(cancelButton(), Qt::LeftButton);
        }
    }
}

TEST_F(TargetEditorTest, TheAddSpecButtonAddsTheExtensionOfTheCurrentFile)
{
    start({d1.root()});
    setLines({{d1.root() + "/WINDOWS/*.*", 1, true}});
    openOn(d1.root() + "/WINDOWS/*.*");
    // An empty setSpecs leaves the box as the step before left it, so the steps build on one
    // another and their order matters.
    struct Step { QString setSpecs; QString file; QString caption; QString specsAfter; };
    // The first step starts from the line's own *.*, which the new spec replaces instead of
    // joining. The third adds to the "*.TXT" left by the second and gives "*.TXT;*.DOC". README
    // has no extension, so its whole name is used as one.
    const Step steps[] = {
        {"", "a.txt", "Add *.TXT to &Specs", "*.TXT"},
        {"", "a.txt", "Add *.TXT to &Specs", "*.TXT"},          // already there
        {"", "b.doc", "Add *.DOC to &Specs", "*.TXT;*.DOC"},
        {"*.CPP", "c.c", "Add *.C to &Specs", "*.CPP"},         // *.C lies inside *.CPP
        {"", "README", "Add *.README to &Specs", "*.CPP;*.README"},
    };
    for (const Step &s : steps) {
        if (!s.setSpecs.isEmpty())
            specsEdit()->setText(s.setSpecs);
        selectFile(s.file);
        EXPECT_EQ(addSpecButton()->text(), s.caption);
        QTest::mouseClick(addSpecButton(), Qt::LeftButton);
        EXPECT_EQ(specsEdit()->text(), s.specsAfter) << s.file.toStdString();
    }
    // a double click on a file does the same
    specsEdit()->setText(QStringLiteral("*.*"));
    selectFile(QStringLiteral("x.cpp"));
    // The signal is emitted by hand, so this checks what is connected to it and not the mouse
    // handling. The *.* set above is replaced again.
    emit folderContents()->itemDoubleClicked(folderContents()->currentItem());
    EXPECT_EQ(specsEdit()->text(), QStringLiteral("*.CPP"));

    // a folder without files leaves nothing to add
    clickTreeItem(d1.path("EMPTY"), true);
    EXPECT_EQ(folderTree()->openPath(), d1.path("EMPTY"));
    EXPECT_EQ(folderContents()->count(), 0);
    EXPECT_FALSE(addSpecButton()->isEnabled());
}

TEST_F(TargetEditorTest, SpecsAreUpperCasedAsTheyAreTypedOrPasted)
{
    start({d1.root()});
    // Without setLines() the list holds the default line that start() made for the root, and
    // openOn() finds it by its text.
    openOn(DefaultTargetText(d1.root()));
    QLineEdit *specs = specsEdit();
    // The box holds the opened line's *.*, which the typed keys would otherwise be added to.
    specs->clear();
    QTest::keyClicks(specs, QStringLiteral("*.txt;a?"));
    EXPECT_EQ(specs->text(), QStringLiteral("*.TXT;A?"));
    QApplication::clipboard()->setText(QStringLiteral(";*.doc"));
    // Moves the cursor to the end without selecting, so the paste is appended. Pasted text arrives
    // without key presses, so it needs its own check for upper case.
    specs->end(false);
    specs->paste();
    EXPECT_EQ(specs->text(), QStringLiteral("*.TXT;A?;*.DOC"));
}

TEST_F(TargetEditorTest, AddSortsTheNewLineInSelectedAndKeepsTheOtherMarks)
{
    start({d1.root()});
    const QString r = d1.root();
    // /a and /z leave a gap for /m, and one is marked and the other not, so the checks can tell a
    // kept mark from one set or cleared for all lines.
    setLines({{r + "/a/*.*", 1, true}, {r + "/z/*.*", 1, false}});
    openOn(r + "/a/*.*");
    pathEdit()->setText(r + "/m");
    subfoldersCheckBox()->setChecked(false);
    QTest::mouseClick(addLineButton(), Qt::LeftButton);

    // Add leaves the opened line /a as it was and writes a second line from the boxes, sorted
    // between the two.
    EXPECT_EQ(lines(), (QStringList{r + "/a/*.*", r + "/m/*.*", r + "/z/*.*"}));
    EXPECT_TRUE(line(r + "/a/*.*")->isSelected());
    EXPECT_TRUE(line(r + "/m/*.*")->isSelected());
    EXPECT_FALSE(line(r + "/z/*.*")->isSelected());
    EXPECT_EQ(targetList()->currentItem(), line(r + "/m/*.*"));
    // The opened line had 1; the 0 comes from the box cleared before Add.
    EXPECT_EQ(TargetItem::itemData(line(r + "/m/*.*")), 0);
    EXPECT_FALSE(modifyButton()->isEnabled()); // two lines selected now
    EXPECT_TRUE(startButton()->isEnabled());
    EXPECT_TRUE(editor()->isHidden());
}

TEST_F(TargetEditorTest, TheKeepBoxMakesAReferenceLineWithALockThatTheRunReceives)
{
    start({d1.root()});
    const QString r = d1.root();
    setLines({{r + "/a/*.*", 1, true}});
    openOn(r + "/a/*.*");
    EXPECT_FALSE(keepCheckBox()->isChecked());
    EXPECT_TRUE(keepCheckBox()->isVisible());
    // beside the sub-folder box, on its row, not over it
    EXPECT_EQ(keepCheckBox()->y(), subfoldersCheckBox()->y());
    EXPECT_GE(keepCheckBox()->x(), subfoldersCheckBox()->geometry().right());
    keepCheckBox()->setChecked(true);
    QTest::mouseClick(doneButton(), Qt::LeftButton);
    EXPECT_TRUE(TargetItem::isReference(line(r + "/a/*.*")));
    // The icon is what the user sees of the flag, so the two are checked together here and for the
    // unflagged line below.
    EXPECT_FALSE(line(r + "/a/*.*")->icon().isNull());

    // Add takes the box too; the editor shows each line's own flag
    openOn(r + "/a/*.*");
    // Opening has to read the flag back from the line. The box is then cleared for /m, which must
    // not touch the flag already stored on /a.
    EXPECT_TRUE(keepCheckBox()->isChecked());
    pathEdit()->setText(r + "/m");
    keepCheckBox()->setChecked(false);
    QTest::mouseClick(addLineButton(), Qt::LeftButton);
    EXPECT_FALSE(TargetItem::isReference(line(r + "/m/*.*")));
    EXPECT_TRUE(line(r + "/m/*.*")->icon().isNull());

    // The targets come in the list's order: the first is /a, saved with the box checked, and the
    // second is /m, added with it cleared.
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
    QMap<QChar, QString> seen;
    const auto widgets = editor()->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        QString text;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        else if (auto *l = qobject_cast<QLabel *>(w))
            text = l->text();
        // isVisibleTo() asks whether the widget would show if the editor did. Widgets hidden on
        // their own are skipped, since their keys cannot clash.
        if (!w->isVisibleTo(editor()))
            continue;
        // The key is the character after the first '&', so "Add *.TXT to &Specs" claims S. A text
        // without '&', or with one only at its very end, claims none.
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (amp < 0 || amp + 1 >= text.size())
            continue;
        // Accelerators ignore case, so "&s" and "&S" have to count as the same key.
        const QChar key = text[amp + 1].toUpper();
        EXPECT_FALSE(seen.contains(key)) << text.toStdString() << " and " << seen.value(key).toStdString();
        seen.insert(key, text);
    }
    // Keeps the test from passing when the loop found nothing: at least the K must have been
    // claimed by a visible text.
    EXPECT_TRUE(seen.contains(QLatin1Char('K')));
}

TEST_F(TargetEditorTest, DoneMovesTheChangedLineToItsPlaceWithItsMark)
{
    start({d1.root()});
    const QString r = d1.root();
    setLines({{r + "/a/*.*", 1, true}, {r + "/m/*.*", 1, false}});
    openOn(r + "/a/*.*");
    pathEdit()->setText(r + "/z");
    QTest::mouseClick(doneButton(), Qt::LeftButton);
    // Done replaces the opened line where Add would keep it: /a is gone, and as /z it now sorts
    // behind /m and takes its mark along.
    EXPECT_EQ(lines(), (QStringList{r + "/m/*.*", r + "/z/*.*"}));
    EXPECT_TRUE(line(r + "/z/*.*")->isSelected());
    EXPECT_FALSE(line(r + "/m/*.*")->isSelected());
    EXPECT_TRUE(modifyButton()->isEnabled());
}

TEST_F(TargetEditorTest, RemoveLeavesTheMainScreensButtonsMatchingTheSelection)
{
    start({d1.root()});
    const QString r = d1.root();
    // The second line lies under the same root, so Remove is offered, and it is unselected, so
    // nothing is selected once the first has gone.
    setLines({{r + "/*.*", 1, true}, {r + "/TEMP/*.*", 1, false}});
    openOn(r + "/*.*");
    ASSERT_TRUE(removeButton()->isEnabled());
    QTest::mouseClick(removeButton(), Qt::LeftButton);
    EXPECT_EQ(lines(), QStringList{r + "/TEMP/*.*"});
    // Qt makes a remaining line current when the current one is removed. That must not mark it for
    // the search.
    EXPECT_FALSE(targetList()->item(0)->isSelected());
    // With no line selected there is nothing to search, deselect or modify, but one line is still
    // left to select.
    EXPECT_FALSE(startButton()->isEnabled());
    EXPECT_FALSE(deselectAllButton()->isEnabled());
    EXPECT_FALSE(modifyButton()->isEnabled());
    EXPECT_TRUE(selectAllButton()->isEnabled());
    EXPECT_TRUE(editor()->isHidden());
    EXPECT_FALSE(mainScreen()->isHidden());
}

TEST_F(TargetEditorTest, AFolderThatNoLongerExistsOpensItsNearestParentAndKeepsItsPath)
{
    start({d1.root()});
    const QString text = d1.root() + "/gone/deeper/*.TXT";
    setLines({{text, 1, true}});
    openOn(text);
    EXPECT_EQ(pathEdit()->text(), d1.root() + "/gone/deeper");
    // Neither "gone" nor "deeper" exists, so the tree goes up two levels to the root.
    EXPECT_EQ(folderTree()->openPath(), d1.root());
    EXPECT_EQ(folderContents()->count(), 1); // top.bin
    // Done builds the line from the path box and not from the folder open in the tree; otherwise
    // the line would now name the root.
    QTest::mouseClick(doneButton(), Qt::LeftButton);
    EXPECT_EQ(lines(), QStringList{text});
}

TEST_F(TargetEditorTest, AClickHighlightsAFolderADoubleClickOpensItAndReplaceTakesIt)
{
    start({d1.root()});
    openOn(DefaultTargetText(d1.root()));
    EXPECT_EQ(folderTree()->openPath(), d1.root());
    EXPECT_EQ(pathEdit()->text(), d1.root());

    clickTreeItem(d1.path("TEMP"), false);
    EXPECT_EQ(folderTree()->openPath(), d1.root()); // a click opens nothing
    // The file list follows the highlighted folder, even though the tree still has the root open.
    ASSERT_EQ(folderContents()->count(), 1);
    EXPECT_EQ(folderContents()->item(0)->text(), QStringLiteral("t.txt"));
    QTest::mouseClick(replacePathButton(), Qt::LeftButton);
    // Replace takes the highlighted folder, not the open one, and ends it with a slash. Done adds
    // no second slash to such a path.
    EXPECT_EQ(pathEdit()->text(), d1.path("TEMP") + "/");

    clickTreeItem(d1.path("WINDOWS"), true);
    EXPECT_EQ(folderTree()->openPath(), d1.path("WINDOWS"));
    EXPECT_EQ(folderContents()->count(), 5);
}

// A folder whose name is not UTF-8 is listed, opened and taken by its bytes: the line it makes
// searches that folder (its row shows the name as the system shows such names).
TEST_F(TargetEditorTest, AFolderWhoseNameIsNotUtf8IsOpenedAndTakenByItsBytes)
{
    // The byte e9 alone at the end of a name is not valid UTF-8. The folder is made with mkdir()
    // so that exactly these bytes reach the file system.
    const QByteArray odd = d1.rootBytes() + "/caf\xe9";
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    d1.write(QStringLiteral("caf\u00e9-ok/x.txt"), "x"); // a neighbour with the UTF-8 name alike
    // An ordinary UTF-8 decoding would put a replacement character for the byte and lose it. This
    // text can be turned back into the same bytes, as the checks with LosslessBytes() show.
    const QString oddText = LosslessText(odd);
    start({d1.root()});
    openOn(DefaultTargetText(d1.root()));

    QTreeWidgetItem *item = folderTree()->itemFor(oddText);
    ASSERT_NE(item, nullptr);
    // Only the row's caption uses the system's decoding; the item is still found by the lossless
    // text.
    EXPECT_EQ(item->text(0), QFile::decodeName("caf\xe9"));
    clickTreeItem(oddText, true);
    EXPECT_EQ(folderTree()->openPath(), oddText);
    QTest::mouseClick(replacePathButton(), Qt::LeftButton);
    EXPECT_EQ(LosslessBytes(pathEdit()->text()), odd + "/");
    QTest::mouseClick(doneButton(), Qt::LeftButton);
    ASSERT_EQ(targetList()->count(), 1);
    EXPECT_EQ(LosslessBytes(FolderPart(targetList()->item(0)->text())), odd + "/");
}

TEST_F(TargetEditorTest, EnterPressesDoneAndEscapePressesCancel)
{
    start({d1.root()});
    const QString text = DefaultTargetText(d1.root());
    openOn(text);
    specsEdit()->setText(QStringLiteral("*.TXT"));
    // The key goes to the specs box and not to a button, so this also shows that Escape works
    // while a text is being edited.
    QTest::keyClick(specsEdit(), Qt::Key_Escape);
    EXPECT_TRUE(editor()->isHidden());
    EXPECT_EQ(lines(), QStringList{text}); // Cancel changes nothing

    openOn(text);
    // Set again, because opening fills the box from the line, which Cancel left at *.*.
    specsEdit()->setText(QStringLiteral("*.TXT"));
    QTest::keyClick(specsEdit(), Qt::Key_Return);
    EXPECT_TRUE(editor()->isHidden());
    EXPECT_EQ(lines(), QStringList{d1.root() + "/*.TXT"});
}

// Enter presses the button that has the focus, and the default button only elsewhere.
TEST_F(TargetEditorTest, EnterOnAFocusedButtonPressesThatButton)
{
    start({d1.root()});
    const QString text = DefaultTargetText(d1.root());
    openOn(text);
    specsEdit()->setText(QStringLiteral("*.TXT"));
    cancelButton()->setFocus();
    // Done is the editor's default button, so if Enter went there instead, the line would now end
    // in *.TXT.
    QTest::keyClick(cancelButton(), Qt::Key_Return);
    EXPECT_TRUE(editor()->isHidden());
    EXPECT_EQ(lines(), QStringList{text}); // Cancel, not Done

    // Deselect All is enabled only while a line is selected, so one is selected before its button
    // gets the focus. On this screen Start is the default button that must not be pressed.
    targetList()->item(0)->setSelected(true);
    deselectAllButton()->setFocus();
    QTest::keyClick(deselectAllButton(), Qt::Key_Return);
    EXPECT_TRUE(targetList()->selectedItems().isEmpty()); // Deselect All pressed
    EXPECT_EQ(SearchState, StateIdle);                          // and no search started
    EXPECT_NE(frm->progressText(), QStringLiteral("Done & Ready"));
}

// Typed specs become upper case; a folder part typed before a '/' keeps its case.
TEST_F(TargetEditorTest, TypedFolderPartsKeepTheirCase)
{
    start({d1.root()});
    openOn(DefaultTargetText(d1.root()));
    specsEdit()->clear();
    // The specs are judged part by part: "sub/" is a folder and keeps its case, "*.txt" after it
    // becomes "*.TXT", and "Read*" has no slash and becomes "READ*". The keys come one at a time,
    // so "sub" must still have its typed case when the '/' arrives.
    QTest::keyClicks(specsEdit(), QStringLiteral("sub/*.txt;Read*"));
    EXPECT_EQ(specsEdit()->text(), QStringLiteral("sub/*.TXT;READ*"));
    QTest::mouseClick(doneButton(), Qt::LeftButton);
    EXPECT_EQ(lines(), QStringList{d1.root() + "/sub/*.TXT;READ*"});
}

TEST_F(TargetEditorTest, ADoubleClickOnALineOpensTheEditor)
{
    start({d1.root(), d2.root()});
    QListWidget *list = targetList();
    // The second line is clicked, so an editor that merely opened the first one would fail the
    // path check.
    const QPoint p = list->visualItemRect(list->item(1)).center();
    QWidget *vp = list->viewport();
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_FALSE(editor()->isHidden());
    EXPECT_EQ(specsEdit()->text(), QStringLiteral("*.*"));
    // FolderPart() ends in a slash that the path box does not show, so it is cut off before
    // comparing.
    EXPECT_EQ(pathEdit()->text(), FolderPart(list->item(1)->text()).chopped(1));
    EXPECT_TRUE(subfoldersCheckBox()->isChecked());
}

TEST_F(TargetEditorTest, ADeepFolderIsScrolledToVerticallyAndTheNamesStartAtTheLeft)
{
    // Twelve levels of long names: the open folder lies far to the right and far down.
    QString deep;
    for (int level = 1; level <= 12; ++level)
        deep += QStringLiteral("level %1 of a deep tree/").arg(level);
    FixtureTree tree(deep + "x.txt=1\n");
    // Thirty more folders, "sibling 00" to "sibling 29", make the tree longer and give the
    // vertical bar room to move. They sort after "level 1", so they lie below the deep branch.
    for (int k = 0; k < 30; ++k)
        tree.add(QStringLiteral("sibling %1/").arg(k, 2, 10, QLatin1Char('0')));
    start({tree.root()});
    // The last slash is cut off here because the line's text adds its own before *.*.
    const QString folder = tree.root() + "/" + deep.chopped(1);
    setLines({{folder + "/*.*", 1, true}});
    frm->show();
    openOn(folder + "/*.*");
    FolderTree *list = folderTree();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    // Lets pending layout and scrolling finish before positions are read.
    QCoreApplication::processEvents();

    QTreeWidgetItem *open = list->itemFor(folder);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(list->currentItem(), open);
    EXPECT_GT(list->horizontalScrollBar()->maximum(), 0); // the names are wider than the list
    // Scrolling a Qt tree to an item can also move it sideways, which would hide where the names
    // begin. The check above makes this 0 mean something, as there is room to scroll.
    EXPECT_EQ(list->horizontalScrollBar()->value(), 0);
    // the open folder's row is on show, with the scroll bar moved down to it
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    const QRect row = list->visualItemRect(open);
    // The rectangle is relative to the viewport, so both checks together mean that the whole row
    // is in view. In a viewport 200 high, a row from 180 to 199 passes and one from 190 to 209
    // does not.
    EXPECT_GE(row.top(), 0);
    EXPECT_LE(row.bottom(), list->viewport()->height());
}

} // namespace
} // namespace tf::test
