// SPDX-License-Identifier: GPL-3.0-or-later
// What the program remembers from one start to the next: the target lines with their flags and
// selection, the three options, the results windows' sizes and the folder a list was last saved
// in, shown by closing the main window and starting a new one. Refresh still puts the drives
// back, and a settings file that cannot be read gives the defaults without a word.
#include "MainFrmFixture.h"

#include "run/SavedTargets.h"
#include "windows/dups/DupWindows.h"
#include "platform/Settings.h"
#include "windows/samename/SameWindows.h"
#include "run/SearchTarget.h"
#include "windows/targets/TargetItem.h"
#include "windows/zerolen/ZeroWindows.h"
#include "platform/LosslessText.h"
#include "windows/tree/TreeModel.h"
#include "windows/dups/DupFrm.h"
#include "windows/dups/SmartDelFrm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

namespace tf::test {
namespace {

// A line as text, to compare whole lists: "text|item data|selected".
QStringList described(const TargetList &lines)
{
    QStringList out;
    for (const SearchTarget &l : lines)
        out.append(QStringLiteral("%1|%2|%3").arg(l.text).arg(l.itemData).arg(l.selected ? 1 : 0));
    return out;
}

QString optionsOf(const MainFrm &f)
{
    QString out;
    out += QLatin1Char(Control<QCheckBox>(f, "zeroLengthCheckBox")->isChecked() ? 'Z' : '-');
    out += QLatin1Char(Control<QCheckBox>(f, "duplicatesCheckBox")->isChecked() ? 'D' : '-');
    out += QLatin1Char(Control<QCheckBox>(f, "sameNameCheckBox")->isChecked() ? 'S' : '-');
    return out;
}

class RememberedBetweenRuns : public MainFrmFixture
{
protected:
    // A duplicate pair, an empty file and two files of one name: every results window opens.
    FixtureTree files{"d/x.txt=same\ne/y.txt=same\nzero.txt\nd/n.txt=1\ne/n.txt=22\n"};

    // The main window closed and started again, as the program is at its next start.
    MainFrm &restart(const QStringList &drives)
    {
        frm.reset();
        return start(drives);
    }

    // A search over `files` that opens the three results windows.
    void runSearch()
    {
        QTest::mouseClick(startButton(), Qt::LeftButton);
        ASSERT_NE(dups::Window(), nullptr);
        ASSERT_NE(zerolen::Window(), nullptr);
        ASSERT_NE(samename::Window(), nullptr);
    }

    static QPushButton *saveButton(QWidget *window)
    {
        return window ? window->findChild<QPushButton *>(QStringLiteral("saveListButton")) : nullptr;
    }
};

TEST_F(RememberedBetweenRuns, TheTargetsTheirFlagsSelectionAndTheOptionsComeBack)
{
    FixtureTree one{"a.txt=1\n"}, two{"b.txt=2\n"}, other{"c.txt=3\n"};
    const QString gone = two.path(QStringLiteral("gone"));
    start({one.root(), two.root()});
    setLines({{one.root() + "/*.TXT;*.DOC", 0, true},
              {two.root() + "/*.*", 1, false},
              {gone + "/*.*", 1, true}}); // a folder that does not exist is kept as it is
    duplicatesCheckBox()->setChecked(false);
    zeroLengthCheckBox()->setChecked(false);
    ASSERT_EQ(optionsOf(*frm), QStringLiteral("--S"));
    const QStringList lines = described(frm->targets());
    ASSERT_EQ(lines.size(), 3);

    // Other drives now: the list is the one shown before, not theirs.
    restart({other.root()});
    EXPECT_EQ(described(frm->targets()), lines);
    EXPECT_EQ(optionsOf(*frm), QStringLiteral("--S"));
    // The buttons follow the restored selection (two of three lines).
    EXPECT_TRUE(selectAllButton()->isEnabled());
    EXPECT_TRUE(deselectAllButton()->isEnabled());
    EXPECT_TRUE(startButton()->isEnabled());
    EXPECT_FALSE(modifyButton()->isEnabled());
    EXPECT_TRUE(refreshOrPauseButton()->isEnabled());
    EXPECT_EQ(frm->progressText(), QStringLiteral("Not Started"));
    EXPECT_EQ(SearchState, StateIdle);

    // A change made after the start is remembered as well.
    targetList()->item(1)->setSelected(true);
    zeroLengthCheckBox()->setChecked(true);
    const QStringList changed = described(frm->targets());
    restart({other.root()});
    EXPECT_EQ(described(frm->targets()), changed);
    EXPECT_EQ(optionsOf(*frm), QStringLiteral("Z-S"));
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

// The photo library's Keep tick: after a restart its line is still a reference, and Smart
// Delete, told to keep the newest copy, marks none of its older files.
TEST_F(RememberedBetweenRuns, TheKeepTickComesBackAndSmartDeleteNeverMarksThoseFiles)
{
    FixtureTree tree{"work/p.jpg=aa\nphotos/p.jpg=aa\nphotos/q.jpg=bbb\nwork/q.jpg=bbb\n"};
    for (const char *old : {"photos/p.jpg", "photos/q.jpg"})
        tree.setTime(QLatin1String(old), 1500000000);
    for (const char *newer : {"work/p.jpg", "work/q.jpg"})
        tree.setTime(QLatin1String(newer), 1600000000);
    const QString work = tree.path(QStringLiteral("work/*.*"));
    const QString photos = tree.path(QStringLiteral("photos/*.*"));
    start({tree.root()});
    frm->targetListControl().clear();
    frm->targetListControl().addLine(work, 1, true);
    frm->targetListControl().addLine(photos, 1, true, /*reference=*/true);

    restart({tree.root()});
    const TargetList lines = frm->targets();
    ASSERT_EQ(lines.size(), 2);
    for (const SearchTarget &l : lines)
        EXPECT_EQ(l.reference, l.text == photos) << l.text.toStdString();
    for (int i = 0; i < targetList()->count(); ++i)
        EXPECT_EQ(TargetItem::isReference(targetList()->item(i)), targetList()->item(i)->text() == photos);

    QTest::mouseClick(startButton(), Qt::LeftButton);
    auto *dup = qobject_cast<DupFrm *>(dups::Window());
    ASSERT_NE(dup, nullptr);
    SmartDelFrm::modalRunner = [](SmartDelFrm &d) {
        FolderOption(d, 1)->click(); // every group
        KeepOption(d, 0)->click();  // keep the newest
        Button(d, "okButton")->click();
    };
    Button(*dup, "smartDeleteButton")->click();
    SmartDelFrm::modalRunner = nullptr;
    QStringList marked;
    const TreeModel &t = dup->results().part(0);
    for (int i = 1; i <= t.nodeCount(); ++i)
        if (t.parentPosition(i) != 0 && dup->marks().contains(t.pathRef(i)))
            marked.append(QFile::decodeName(t.path(i)).mid(tree.root().size() + 1));
    marked.sort();
    EXPECT_EQ(marked, QStringList({QStringLiteral("work/p.jpg"), QStringLiteral("work/q.jpg")}));
}

// A line whose folder's name is not UTF-8 comes back with its exact bytes, and is searched.
TEST_F(RememberedBetweenRuns, ALineWhoseFolderIsNotUtf8ComesBackByItsBytes)
{
    FixtureTree tree;
    tree.writeBytes("d\xe9p/x.txt", "same");
    tree.writeBytes("d\xe9p/y.txt", "same");
    const QString line = LosslessText(tree.pathBytes("d\xe9p")) + QStringLiteral("/*.*");
    start({tree.root()});
    setLines({{line, 1, true}});

    restart({tree.root()});
    ASSERT_EQ(frm->targets().size(), 1);
    EXPECT_EQ(LosslessBytes(frm->targets()[0].text), tree.pathBytes("d\xe9p/*.*"));
    zeroLengthCheckBox()->setChecked(false);
    sameNameCheckBox()->setChecked(false);
    QTest::mouseClick(startButton(), Qt::LeftButton);
    auto *dup = qobject_cast<DupFrm *>(dups::Window());
    ASSERT_NE(dup, nullptr);
    QList<QByteArray> paths;
    const TreeModel &t = dup->results().part(0);
    for (int i = 1; i <= t.nodeCount(); ++i)
        if (t.parentPosition(i) != 0)
            paths.append(t.path(i));
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, QList<QByteArray>({tree.pathBytes("d\xe9p/x.txt"), tree.pathBytes("d\xe9p/y.txt")}));
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(RememberedBetweenRuns, RefreshPutsTheDrivesBackAndTheNextStartShowsThem)
{
    FixtureTree one{"a.txt=1\n"}, two{"b.txt=2\n"};
    start({one.root()});
    setLines({{one.root() + "/sub/*.DOC", 0, false}});
    sameNameCheckBox()->setChecked(false);
    restart({two.root()});
    ASSERT_EQ(described(frm->targets()), QStringList{one.root() + "/sub/*.DOC|0|0"});

    dialogs.answer(Answer::Yes); // replace the user's line
    QTest::mouseClick(refreshOrPauseButton(), Qt::LeftButton);
    const QStringList drives{DefaultTargetText(two.root()) + "|1|1"};
    EXPECT_EQ(described(frm->targets()), drives);
    EXPECT_EQ(optionsOf(*frm), QStringLiteral("ZDS"));

    restart({one.root()});
    EXPECT_EQ(described(frm->targets()), drives);
    EXPECT_EQ(optionsOf(*frm), QStringLiteral("ZDS"));
}

// Smart Delete opens with the options last chosen with OK, in the same run of the program and
// the next; Cancel changes nothing, and a remembered value of another form gives the defaults.
TEST_F(RememberedBetweenRuns, SmartDeleteOpensWithTheOptionsLastChosen)
{
    struct Step
    {
        const char *what;
        bool restart;        // the program started again first
        int folders, keep;   // the options the dialog opens with (FolderOption, KeepOption)
        int chooseFolders, chooseKeep;
        bool ok;             // OK, else Cancel
    };
    const Step steps[] = {
        {"the first time: the defaults", false, 0, 0, 1, 1, true},
        {"again in this run", false, 1, 1, 0, 2, false},
        {"after a Cancel", false, 1, 1, 0, 2, true},
        {"at the next start", true, 0, 2, 1, 0, true},
        {"the newest chosen", true, 1, 0, 1, 0, true},
    };
    start({files.root()});
    runSearch();
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.restart) {
            restart({files.root()});
            runSearch();
        }
        int folders = -1, keep = -1;
        SmartDelFrm::modalRunner = [&](SmartDelFrm &d) {
            for (int o = 0; o < 2; ++o)
                if (FolderOption(d, o)->isChecked())
                    folders = o;
            for (int o = 0; o < 3; ++o)
                if (KeepOption(d, o)->isChecked())
                    keep = o;
            FolderOption(d, step.chooseFolders)->click();
            KeepOption(d, step.chooseKeep)->click();
            Button(d, step.ok ? "okButton" : "cancelButton")->click();
        };
        Button(*dups::Window(), "smartDeleteButton")->click();
        SmartDelFrm::modalRunner = nullptr;
        EXPECT_EQ(folders, step.folders);
        EXPECT_EQ(keep, step.keep);
    }

    // A value of another form: the defaults.
    Settings::open()->setValue(QStringLiteral("SmartDelete/Keep"), QStringLiteral("largest"));
    int keep = -1, folders = -1;
    SmartDelFrm::modalRunner = [&](SmartDelFrm &d) {
        folders = FolderOption(d, 0)->isChecked() ? 0 : 1;
        keep = KeepOption(d, 0)->isChecked() ? 0 : KeepOption(d, 1)->isChecked() ? 1 : 2;
        Button(d, "cancelButton")->click();
    };
    Button(*dups::Window(), "smartDeleteButton")->click();
    SmartDelFrm::modalRunner = nullptr;
    EXPECT_EQ(folders, 0);
    EXPECT_EQ(keep, 0);
}

TEST_F(RememberedBetweenRuns, TheResultsWindowsOpenAtTheSizesTheyLastHad)
{
    start({files.root()});
    runSearch();
    const QSize designDup = dups::Window()->size();
    const QSize dupSize(designDup.width() + 61, designDup.height() + 47);
    const QSize zeroSize(zerolen::Window()->width() - 33, zerolen::Window()->height() + 29);
    const QSize sameSize(samename::Window()->width() + 17, samename::Window()->height() - 11);
    dups::Window()->resize(dupSize);
    zerolen::Window()->resize(zeroSize);
    samename::Window()->resize(sameSize);
    // The same-name window is closed by the user; the other two go down with the main window.
    samename::Window()->close();

    restart({files.root()});
    runSearch();
    EXPECT_EQ(dups::Window()->size(), dupSize);
    EXPECT_EQ(zerolen::Window()->size(), zeroSize);
    EXPECT_EQ(samename::Window()->size(), sameSize);

    // Refresh leaves the sizes alone.
    QTest::mouseClick(refreshOrPauseButton(), Qt::LeftButton);
    restart({files.root()});
    runSearch();
    EXPECT_EQ(dups::Window()->size(), dupSize);
}

TEST_F(RememberedBetweenRuns, TheSaveDialogOpensInTheFolderOfTheLastListWithEachWindowsName)
{
    FixtureTree lists{"keep/\n"};
    const QString folder = lists.path(QStringLiteral("keep"));
    start({files.root()});
    runSearch();

    // Nothing saved yet: the home folder.
    dialogs.saveAs(folder + QStringLiteral("/dups.txt"));
    saveButton(dups::Window())->click();
    ASSERT_EQ(dialogs.saveRequests().size(), 1);
    EXPECT_EQ(dialogs.saveRequests()[0].folder, QDir::homePath());
    EXPECT_EQ(dialogs.saveRequests()[0].initialName, QDir::homePath() + QStringLiteral("/Duplicate Files.txt"));
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/dups.txt")));

    // Another window offers its own name in that folder (cancelled: nothing written).
    saveButton(zerolen::Window())->click();
    ASSERT_EQ(dialogs.saveRequests().size(), 2);
    EXPECT_EQ(dialogs.saveRequests()[1].folder, folder);
    EXPECT_EQ(dialogs.saveRequests()[1].initialName, folder + QStringLiteral("/Zero-Length Files.txt"));

    // At the next start too.
    restart({files.root()});
    runSearch();
    struct Case { QWidget *window; QString name; };
    const Case cases[] = {{dups::Window(), QStringLiteral("Duplicate Files.txt")},
                          {zerolen::Window(), QStringLiteral("Zero-Length Files.txt")},
                          {samename::Window(), QStringLiteral("Same-Name Files.txt")}};
    for (const Case &c : cases) {
        saveButton(c.window)->click();
        EXPECT_EQ(dialogs.saveRequests().last().folder, folder) << c.name.toStdString();
        EXPECT_EQ(dialogs.saveRequests().last().initialName, folder + QLatin1Char('/') + c.name);
    }

    // A folder that is gone: the home folder again.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    saveButton(samename::Window())->click();
    EXPECT_EQ(dialogs.saveRequests().last().folder, QDir::homePath());
    EXPECT_EQ(dialogs.saveRequests().last().initialName, QDir::homePath() + QStringLiteral("/Same-Name Files.txt"));
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(RememberedBetweenRuns, ASettingsFileThatCannotBeReadGivesTheDefaultsWithoutAWord)
{
    struct Case
    {
        const char *what;
        std::function<void(const QString &file)> make;
        bool writable; // whether the file is repaired by the next write
    };
    const auto write = [](const QByteArray &bytes) {
        return [bytes](const QString &file) {
            QDir().mkpath(QFileInfo(file).path());
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
    };
    const Case cases[] = {
        {"not an INI file", write("[Targets\nsize=1\n1\\Text=/x/*.*\n\x01\x02"), true},
        {"no usable line", write("[Targets]\nsize=2\n1\\Text=no folder\n2\\Selected=perhaps\n"), true},
        {"a folder at its path", [](const QString &file) { QDir().mkpath(file); }, false},
        {"a file in place of its folder",
         [](const QString &file) {
             QFile f(QFileInfo(file).path());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         false},
    };
    FixtureTree one{"a.txt=1\n"};
    const QStringList drives{DefaultTargetText(one.root()) + "|1|1"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = Settings::filePath();
        QFile::remove(file);
        QDir(QFileInfo(file).path()).removeRecursively();
        QFile::remove(QFileInfo(file).path());
        c.make(file);

        restart({one.root()});
        EXPECT_EQ(described(frm->targets()), drives);
        EXPECT_EQ(optionsOf(*frm), QStringLiteral("ZDS"));
        // Changes and a search go on as ever.
        sameNameCheckBox()->setChecked(false);
        frm->writeSettings();
        QTest::mouseClick(startButton(), Qt::LeftButton);
        EXPECT_EQ(frm->progressText(), QStringLiteral("Done & Ready"));
        EXPECT_TRUE(dialogs.messages().isEmpty());
        const std::optional<SavedTargets> saved = LoadSavedTargets();
        EXPECT_EQ(saved.has_value(), c.writable);
        if (saved) {
            EXPECT_EQ(described(saved->lines), drives);
        }
    }
}

} // namespace
} // namespace tf::test
