// SPDX-License-Identifier: GPL-3.0-or-later
// A saved list opened again, from the command line's call or dropped on the main window: the
// results window of its kind lists the files still there, a message counts those left out and
// names them in its details, and a file that is no list opens nothing. A duplicate list is
// compared again byte for byte by the duplicate pass: a file rewritten at the same length with
// its time put back is no longer shown as a duplicate.
#include "MainFrmFixture.h"

#include "results/ResultTexts.h"
#include "results/RunResults.h"
#include "windows/tree/TreeControl.h"
#include "windows/dups/DupFrm.h"
#include "windows/dups/DupWindows.h"
#include "windows/dups/SmartDelFrm.h"
#include "windows/samename/SameFrm.h"
#include "windows/samename/SameWindows.h"
#include "windows/zerolen/ZeroLenFrm.h"
#include "windows/zerolen/ZeroWindows.h"
#include "support/TrashHome.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

namespace tf::test {
namespace {

class ReopenList : public MainFrmFixture
{
protected:
    void TearDown() override
    {
        SmartDelFrm::modalRunner = nullptr;
        MainFrmFixture::TearDown();
    }

    FixtureTree d{"a/name.txt=hello\nb/name.txt=hello\nc/copy.bin=hello\nz1/empty.dat\nz2/empty.dat\n"
                  "a/solo.txt=1234567\nb/solo.txt=7654321\n"};

    DupFrm *dup() { return qobject_cast<DupFrm *>(dups::Window()); }
    ZeroLenFrm *zero() { return qobject_cast<ZeroLenFrm *>(zerolen::Window()); }
    SameFrm *same() { return qobject_cast<SameFrm *>(samename::Window()); }

    QString rel(const QByteArray &path) const { return QFile::decodeName(path).mid(d.root().size() + 1); }
    // A tree as lines: a group's text, "  " and the path of each file below the root.
    QStringList lines(const TreeModel &t) const
    {
        QStringList out;
        for (int i = 1; i <= t.nodeCount(); ++i)
            out.append(t.parentPosition(i) == 0 ? t.text(i) : QStringLiteral("  ") + rel(t.path(i)));
        return out;
    }
    QStringList zeroRows()
    {
        QStringList out;
        for (int i = 0; i < zero()->rowCount(); ++i)
            out.append(rel(zero()->rowPath(i)));
        return out;
    }
    QString lastMessage() const
    {
        return dialogs.messages().isEmpty() ? QString() : dialogs.messages().last().text;
    }
    // The last message's details, each path below the root.
    QString lastDetails() const
    {
        QString details = dialogs.messages().isEmpty() ? QString() : dialogs.messages().last().details;
        return details.replace(d.root() + QLatin1Char('/'), QString());
    }
    void write(const QString &name, const QByteArray &text)
    {
        QFile f(d.path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Drops the files on the main window as a file manager would, all in one drag; gives
    // whether the drag was accepted.
    bool drop(const QStringList &files)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &file : files)
            urls.append(QUrl::fromLocalFile(file));
        data.setUrls(urls);
        const QPoint at = frm->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frm.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frm.get(), &dropped);
        return true;
    }
    bool drop(const QString &file) { return drop(QStringList{file}); }
    // A same-name list of a/solo.txt and b/solo.txt, written as NAME.
    void writeSameList(const QString &name)
    {
        RunResults run;
        SameGroup g;
        g.shownName = QStringLiteral("SOLO.TXT");
        g.foundName = "solo.txt";
        for (const char *p : {"a/solo.txt", "b/solo.txt"}) {
            FileRef f;
            f.path = QFile::encodeName(d.path(QString::fromUtf8(p)));
            g.members.append(f);
            g.inDuplicates.append(false);
        }
        run.addSameGroup(g);
        write(name, SameListText(run));
    }
};

// The duplicate list saved after a run, one of its files deleted, opened by a new main window
// (another day): the rest are listed, the message counts the one.
TEST_F(ReopenList, SavedDuplicateListReopenedWithOneFileGone)
{
    start({d.root()});
    QTest::mouseClick(startButton(), Qt::LeftButton);
    ASSERT_NE(dup(), nullptr);
    const QString list = d.path(QStringLiteral("Duplicate Files.txt"));
    dialogs.saveAs(list);
    Button(*dup(), "saveListButton")->click();
    ASSERT_TRUE(QFile::exists(list));
    // The window lists the group as the run did (in its order), less the file deleted.
    QStringList expected = lines(dup()->results().part(0));
    ASSERT_EQ(expected.size(), 4);
    expected.removeAll(QStringLiteral("  c/copy.bin"));
    expected[0] = QStringLiteral("5 bytes - 2 duplicates");
    frm.reset();
    ResetRun();
    ASSERT_TRUE(QFile::remove(d.path(QStringLiteral("c/copy.bin"))));

    start({d.root()});
    const qsizetype before = dialogs.messages().size();
    ASSERT_TRUE(frm->openList(list));
    ASSERT_NE(dup(), nullptr);
    EXPECT_TRUE(dup()->isVisible());
    EXPECT_EQ(lines(dup()->results().part(0)), expected);
    ASSERT_EQ(dialogs.messages().size(), before + 1);
    EXPECT_EQ(lastMessage(), QStringLiteral("1 of the 3 listed files was left out: gone, no longer a regular file, "
                                            "or changed in size since the list was saved."));
    EXPECT_TRUE(Button(*dup(), "smartDeleteButton")->isEnabled());
    EXPECT_TRUE(dup()->windowTitle().startsWith(QStringLiteral("Twinfold - Duplicate Files - 1 group")))
        << dup()->windowTitle().toStdString();
    // What is saved again is the list as it stands.
    const QString again = d.path(QStringLiteral("again.txt"));
    dialogs.saveAs(again);
    Button(*dup(), "saveListButton")->click();
    QFile f(again);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), DupListText(dup()->results().data()));
}

// A zero-length list dropped on the main window: one file gone meanwhile, one no longer empty.
TEST_F(ReopenList, DroppedZeroLengthListOpensItsWindow)
{
    start({d.root()});
    write(QStringLiteral("zero.txt"),
          ZeroListText({QFile::encodeName(d.path(QStringLiteral("z1/empty.dat"))),
                        QFile::encodeName(d.path(QStringLiteral("z2/empty.dat"))),
                        QFile::encodeName(d.path(QStringLiteral("gone.dat")))}));
    d.write(QStringLiteral("z2/empty.dat"), "now full");
    ASSERT_TRUE(drop(d.path(QStringLiteral("zero.txt"))));
    ASSERT_NE(zero(), nullptr);
    EXPECT_EQ(zeroRows(), QStringList{"z1/empty.dat"});
    EXPECT_EQ(lastMessage(), QStringLiteral("2 of the 3 listed files were left out: gone, no longer a regular file, "
                                            "or no longer empty since the list was saved."));
}

// A same-name list dropped with every file still there: the window opens, no message.
TEST_F(ReopenList, DroppedSameNameListOpensItsWindowWithoutAMessage)
{
    start({d.root()});
    writeSameList(QStringLiteral("same.txt"));
    ASSERT_TRUE(drop(d.path(QStringLiteral("same.txt"))));
    ASSERT_NE(same(), nullptr);
    EXPECT_EQ(lines(Control<TreeControl>(*same(), "groupTree")->nodes()),
              (QStringList{"SOLO.TXT - 2 of same name", "  a/solo.txt", "  b/solo.txt"}));
    EXPECT_TRUE(dialogs.messages().isEmpty()) << lastMessage().toStdString();
}

// Whatever the kind of list, the message says why its kind leaves files out, and its details
// name each file left out with its own reason, the lone file of a group left out too.
TEST_F(ReopenList, TheMessageNamesEveryFileLeftOutForEveryKindOfList)
{
    const QByteArray soloToo = QFile::encodeName(d.path(QStringLiteral("b/solo.txt")));
    const QByteArray z1 = QFile::encodeName(d.path(QStringLiteral("z1/empty.dat")));
    const QByteArray z2 = QFile::encodeName(d.path(QStringLiteral("z2/empty.dat")));
    const QByteArray name = QFile::encodeName(d.path(QStringLiteral("a/name.txt")));
    const QByteArray nameToo = QFile::encodeName(d.path(QStringLiteral("b/name.txt")));
    const QByteArray copy = QFile::encodeName(d.path(QStringLiteral("c/copy.bin")));
    const struct
    {
        const char *kind;
        std::function<void()> writeAndChange; // writes list.txt, then changes the tree
        const char *text, *details;
    } cases[] = {
        {"duplicates",
         [&] {
             RunResults run;
             const int g = run.addDupGroup(5);
             for (const QByteArray &p : {name, nameToo, copy}) {
                 FileRef f;
                 f.path = p;
                 f.size = 5;
                 run.addDupMember(g, f);
             }
             write(QStringLiteral("list.txt"), DupListText(run));
             ASSERT_TRUE(QFile::remove(d.path(QStringLiteral("c/copy.bin"))));
             d.write(QStringLiteral("b/name.txt"), "hello, world");
         },
         "2 of the 3 listed files were left out: gone, no longer a regular file, or changed in size since "
         "the list was saved. 1 group was left out with fewer than two files.",
         "b/name.txt: it changed in size\nc/copy.bin: it is gone, or no longer a regular file\n"
         "a/name.txt: it is the only file of its group left"},
        {"zero-length",
         [&] {
             write(QStringLiteral("list.txt"), ZeroListText({z1, z2, z1 + "-gone"}));
             d.write(QStringLiteral("z2/empty.dat"), "now full");
         },
         "2 of the 3 listed files were left out: gone, no longer a regular file, or no longer empty since "
         "the list was saved.",
         "z2/empty.dat: it is no longer empty\nz1/empty.dat-gone: it is gone, or no longer a regular file"},
        {"same-name",
         [&] {
             writeSameList(QStringLiteral("list.txt"));
             ASSERT_TRUE(QFile::remove(QFile::decodeName(soloToo)));
         },
         "1 of the 2 listed files was left out: gone, no longer a regular file, or named twice in one group. "
         "1 group was left out with fewer than two files.",
         "b/solo.txt: it is gone, or no longer a regular file\na/solo.txt: it is the only file of its group left"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // (each case changes files of its own)
        start({d.root()});
        c.writeAndChange();
        const qsizetype before = dialogs.messages().size();
        ASSERT_TRUE(drop(d.path(QStringLiteral("list.txt"))));
        ASSERT_EQ(dialogs.messages().size(), before + 1);
        EXPECT_EQ(lastMessage(), QString::fromUtf8(c.text));
        EXPECT_EQ(lastDetails(), QString::fromUtf8(c.details));
        frm.reset();
        ResetRun();
    }
}

// Several files dropped together open in turn, each as if dropped alone: a zero-length list
// and a same-name list each open their window, and a file among them that is no list gets
// its message without keeping the others from opening.
TEST_F(ReopenList, SeveralDroppedFilesOpenEachInTurn)
{
    start({d.root()});
    write(QStringLiteral("zero.txt"), ZeroListText({QFile::encodeName(d.path(QStringLiteral("z1/empty.dat")))}));
    write(QStringLiteral("notes.txt"), "Things to do\r\n\r\nclean up\r\n");
    writeSameList(QStringLiteral("same.txt"));
    ASSERT_TRUE(drop({d.path(QStringLiteral("zero.txt")), d.path(QStringLiteral("notes.txt")),
                      d.path(QStringLiteral("same.txt"))}));
    ASSERT_NE(zero(), nullptr);
    EXPECT_TRUE(zero()->isVisible());
    EXPECT_EQ(zeroRows(), QStringList{"z1/empty.dat"});
    ASSERT_NE(same(), nullptr);
    EXPECT_TRUE(same()->isVisible());
    EXPECT_EQ(lines(Control<TreeControl>(*same(), "groupTree")->nodes()),
              (QStringList{"SOLO.TXT - 2 of same name", "  a/solo.txt", "  b/solo.txt"}));
    EXPECT_EQ(dup(), nullptr);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().first().text,
              QStringLiteral("The file is not a Twinfold list of duplicate, zero-length or same-name files."));
}

// A file that is no list, one that is missing, and any list while a run is under way: a
// message, and no window opens.
TEST_F(ReopenList, NoListOpensNothing)
{
    start({d.root()});
    write(QStringLiteral("notes.txt"), "Things to do\r\n\r\nclean up\r\n");
    ASSERT_TRUE(drop(d.path(QStringLiteral("notes.txt"))));
    EXPECT_EQ(lastMessage(),
              QStringLiteral("The file is not a Twinfold list of duplicate, zero-length or same-name files."));
    EXPECT_FALSE(frm->openList(d.path(QStringLiteral("missing.txt"))));
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Cannot read the list '"))) << lastMessage().toStdString();

    write(QStringLiteral("zero.txt"), ZeroListText({QFile::encodeName(d.path(QStringLiteral("z1/empty.dat")))}));
    ASSERT_TRUE(BeginRun());
    EXPECT_FALSE(drop(d.path(QStringLiteral("zero.txt"))));
    EXPECT_FALSE(frm->openList(d.path(QStringLiteral("zero.txt"))));
    EXPECT_EQ(lastMessage(), QStringLiteral("A list cannot be opened while a run is under way."));
    EndRun();
    EXPECT_EQ(dup(), nullptr);
    EXPECT_EQ(zero(), nullptr);
    EXPECT_EQ(same(), nullptr);
}

// A duplicate list saved after a search of its own tree: a pair of 6,000 bytes, three files of
// 5,000 bytes and a pair of 5 bytes, in the folder "cmp".
class ReopenDuplicateList : public ReopenList
{
protected:
    ReopenDuplicateList()
    {
        d.add(QStringLiteral("cmp/a/p1.bin#6000\ncmp/b/p2.bin#6000\n"
                             "cmp/a/t1.bin#5000:3\ncmp/b/t2.bin#5000:3\ncmp/c/t3.bin#5000:3\n"
                             "cmp/c/x.txt=hello\ncmp/d/y.txt=hello\n"));
    }

    // Searches "cmp" (the fingerprint cache then knows the larger files), saves the duplicate
    // list and closes the program; gives the list and what the window showed.
    std::pair<QString, QStringList> saveSearchedList()
    {
        start({d.path(QStringLiteral("cmp"))});
        QTest::mouseClick(startButton(), Qt::LeftButton);
        const QString list = d.path(QStringLiteral("Duplicate Files.txt"));
        if (!dup())
            return {list, {}};
        const QStringList shown = lines(dup()->results().part(0));
        dialogs.saveAs(list);
        Button(*dup(), "saveListButton")->click();
        frm.reset();
        ResetRun();
        return {list, shown};
    }

    // Rewrites a file with other bytes of its length and puts its times back, as `touch -r`
    // from a copy of it would: only its status change time tells.
    void rewriteKeepingTimes(const QString &relative, const QByteArray &bytes)
    {
        const QByteArray path = QFile::encodeName(d.path(relative));
        struct stat before;
        ASSERT_EQ(::stat(path.constData(), &before), 0);
        ASSERT_EQ(qint64(before.st_size), bytes.size());
        d.write(relative, bytes);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        struct stat after;
        ASSERT_EQ(::stat(path.constData(), &after), 0);
        ASSERT_EQ(after.st_size, before.st_size);
        ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }

    // The window's lines with those of the files named taken out (and their group's, when it
    // is left with fewer than two).
    static QStringList without(const QStringList &shown, const QStringList &files)
    {
        QList<QStringList> groups;
        for (const QString &l : shown) {
            if (!l.startsWith(QStringLiteral("  ")))
                groups.append(QStringList{l});
            else if (!files.contains(l.mid(2)))
                groups.last().append(l);
        }
        QStringList out;
        for (QStringList &g : groups) {
            if (g.size() < 3)
                continue;
            g[0] = g[0].left(g[0].indexOf(QStringLiteral(" - "))) + QStringLiteral(" - %1 duplicates").arg(g.size() - 1);
            out += g;
        }
        return out;
    }

    bool runEndedIdle() const
    {
        return SearchState == StateIdle && startButton()->text() == QStringLiteral("&Start Search")
               && startButton()->isEnabled() && refreshOrPauseButton()->isEnabled() && targetList()->isEnabled();
    }
};

struct Change
{
    const char *name;
    QStringList rewritten; // rewritten at the same length, times put back
    QStringList removed;
    QStringList unreadable; // their reads fail (the fault seam)
    QStringList notShown;  // the files no longer listed in the window
    QString message;       // empty: no message
    QString details;
};

void PrintTo(const Change &c, std::ostream *os)
{
    *os << c.name;
}

class ReopenedDuplicateListCases : public ReopenDuplicateList, public ::testing::WithParamInterface<Change>
{
};

TEST_P(ReopenedDuplicateListCases, ShowsOnlyTheGroupsThatAreStillDuplicates)
{
    const Change &c = GetParam();
    const auto [list, shown] = saveSearchedList();
    ASSERT_EQ(shown.size(), 10) << shown.join(QLatin1Char('|')).toStdString();
    // The pair's two lines come in the order the search listed them.
    QString details = c.details;
    QStringList pair;
    for (const QString &l : shown)
        if (l.endsWith(QStringLiteral(".bin")) && l.contains(QStringLiteral("/p")))
            pair.append(l.mid(2) + QStringLiteral(": its contents no longer equal those of any other listed file"));
    details.replace(QStringLiteral("PAIR"), pair.join(QLatin1Char('\n')));
    for (const QString &f : c.rewritten)
        rewriteKeepingTimes(f, FixtureTree::pattern(QFileInfo(d.path(f)).size(), 99));
    for (const QString &f : c.removed)
        ASSERT_TRUE(QFile::remove(d.path(f)));
    for (const QString &f : c.unreadable)
        FileFaults::failRead(d.path(f));

    start({d.root()});
    ASSERT_TRUE(frm->openList(list));
    ASSERT_NE(dup(), nullptr);
    EXPECT_EQ(lines(dup()->results().part(0)), without(shown, c.notShown));
    if (c.message.isEmpty()) {
        EXPECT_TRUE(dialogs.messages().isEmpty()) << lastMessage().toStdString();
    } else {
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_EQ(lastMessage(), c.message);
        // A line for each file left out: those looked at first, then those compared.
        EXPECT_EQ(lastDetails(), details);
    }
    EXPECT_TRUE(runEndedIdle());
    EXPECT_EQ(frm->progressText(), QStringLiteral("Done & Ready"));
    EXPECT_TRUE(Button(*dup(), "smartDeleteButton")->isEnabled());
    EXPECT_EQ(frm->runSequence().table().count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ReopenedDuplicateListCases,
    ::testing::Values(
        Change{"EveryGroupStillEqual", {}, {}, {}, {}, QString(), QString()},
        Change{"OneOfAPairRewritten", {"cmp/b/p2.bin"}, {}, {}, {"cmp/a/p1.bin", "cmp/b/p2.bin"},
               "2 of the 7 listed files were left out: compared again byte for byte, they are no longer duplicates of "
               "any other listed file.",
               "PAIR"},
        Change{"OneOfThreeRewritten", {"cmp/b/t2.bin"}, {}, {}, {"cmp/b/t2.bin"},
               "1 of the 7 listed files was left out: compared again byte for byte, it is no longer a duplicate of any "
               "other listed file.",
               "cmp/b/t2.bin: its contents no longer equal those of any other listed file"},
        Change{"OneGone", {}, {"cmp/c/x.txt"}, {}, {"cmp/c/x.txt", "cmp/d/y.txt"},
               "1 of the 7 listed files was left out: gone, no longer a regular file, or changed in size since the "
               "list was saved. 1 group was left out with fewer than two files.",
               "cmp/c/x.txt: it is gone, or no longer a regular file\n"
               "cmp/d/y.txt: it is the only file of its group left"},
        Change{"OneGoneAndOneRewritten", {"cmp/a/p1.bin"}, {"cmp/c/t3.bin"}, {}, {"cmp/a/p1.bin", "cmp/b/p2.bin", "cmp/c/t3.bin"},
               "1 of the 7 listed files was left out: gone, no longer a regular file, or changed in size since the "
               "list was saved. Compared again byte for byte, 2 more were left out: they are no longer duplicates of "
               "any other listed file.",
               "cmp/c/t3.bin: it is gone, or no longer a regular file\n"
               "PAIR"},
        Change{"OneOfThreeCannotBeRead", {}, {}, {"cmp/c/t3.bin"}, {"cmp/c/t3.bin"},
               "1 of the 7 listed files was left out: compared again byte for byte, it is no longer a duplicate of any "
               "other listed file.",
               "cmp/c/t3.bin: it could not be read: Input/output error"}),
    [](const ::testing::TestParamInfo<Change> &info) { return std::string(info.param.name); });

// The loss the comparison prevents: after a pair was told apart, Smart Delete and Delete
// Selected trash a copy of the pair that is still equal, and neither file of the other.
TEST_F(ReopenDuplicateList, SmartDeleteAfterwardsLeavesAPairThatIsNoLongerEqualAlone)
{
    TrashHome home;
    d.add(QStringLiteral("cmp/e/u.txt=world\ncmp/f/v.txt=world\n"));
    for (const char *f : {"cmp/a/t1.bin", "cmp/b/t2.bin", "cmp/c/t3.bin", "cmp/c/x.txt", "cmp/d/y.txt"})
        ASSERT_TRUE(QFile::remove(d.path(QString::fromUtf8(f))));
    const QString list = saveSearchedList().first;
    rewriteKeepingTimes(QStringLiteral("cmp/b/p2.bin"), FixtureTree::pattern(6000, 99));

    start({d.root()});
    ASSERT_TRUE(frm->openList(list));
    ASSERT_NE(dup(), nullptr);
    SmartDelFrm::modalRunner = [](SmartDelFrm &s) { Button(s, "okButton")->click(); };
    QTest::mouseClick(Button(*dup(), "smartDeleteButton"), Qt::LeftButton);
    ASSERT_EQ(dup()->marks().size(), 1);
    dialogs.answer(Answer::Yes); // the trash's confirmation
    QTest::mouseClick(Button(*dup(), "deleteMarkedButton"), Qt::LeftButton);
    ASSERT_EQ(home.trashed().size(), 1);
    EXPECT_TRUE(home.trashed().first().endsWith(QStringLiteral(".txt"))) << home.trashed().first().toStdString();
    EXPECT_EQ(d.readBytes("cmp/a/p1.bin"), FixtureTree::pattern(6000));
    EXPECT_EQ(d.readBytes("cmp/b/p2.bin"), FixtureTree::pattern(6000, 99));
}

// During the comparison the run is under way as during a search's duplicate pass: the main
// window's Stop and Pause are at hand, the targets locked, no other list opens; the duplicate
// window's Stop ends it with the groups found equal so far, and the message names the rest.
TEST_F(ReopenDuplicateList, StopDuringTheComparisonShowsOnlyWhatWasFoundEqual)
{
    const QString list = saveSearchedList().first;
    start({d.root()});
    bool stopped = false;
    int refused = 0;
    frm->onYield = [&](int) {
        if (stopped || !dup() || dup()->results().data().dupGroups().empty())
            return;
        stopped = true;
        EXPECT_EQ(SearchState, StateRunning);
        EXPECT_EQ(startButton()->text(), QStringLiteral("&Stop"));
        EXPECT_TRUE(startButton()->isEnabled());
        EXPECT_TRUE(refreshOrPauseButton()->isEnabled());
        EXPECT_FALSE(targetList()->isEnabled());
        EXPECT_FALSE(drop(list));
        EXPECT_FALSE(frm->openList(list));
        refused = int(dialogs.messages().size());
        ASSERT_EQ(Button(*dup(), "closeButton")->text(), QStringLiteral("&Stop"));
        Button(*dup(), "closeButton")->click();
    };
    ASSERT_TRUE(frm->openList(list));
    ASSERT_TRUE(stopped);
    ASSERT_EQ(refused, 1);
    EXPECT_EQ(dialogs.messages().first().text, QStringLiteral("A list cannot be opened while a run is under way."));
    ASSERT_NE(dup(), nullptr);
    QStringList files;
    for (const QString &l : lines(dup()->results().part(0)))
        if (l.startsWith(QStringLiteral("  ")))
            files.append(l.mid(2));
    EXPECT_EQ(files, (QStringList{"cmp/c/x.txt", "cmp/d/y.txt"}));
    EXPECT_EQ(Button(*dup(), "closeButton")->text(), QStringLiteral("&Close"));
    EXPECT_TRUE(runEndedIdle());
    EXPECT_TRUE(frm->progressText().startsWith(QStringLiteral("(canceled) "))) << frm->progressText().toStdString();
    ASSERT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(lastMessage(), QStringLiteral("The comparison was stopped: only the groups found equal so far are shown. "
                                            "5 of the 7 listed files are not shown."));
    const QString notFound = QStringLiteral(": it was not found equal to another listed file before the comparison was stopped");
    QStringList expected;
    for (const char *f : {"cmp/a/t1.bin", "cmp/b/t2.bin", "cmp/c/t3.bin", "cmp/a/p1.bin", "cmp/b/p2.bin"})
        expected.append(QString::fromUtf8(f) + notFound);
    QStringList details = lastDetails().split(QLatin1Char('\n'));
    details.sort();
    expected.sort();
    EXPECT_EQ(details, expected);
    EXPECT_EQ(frm->runSequence().table().count(), 0);
}

// Closing the program during the comparison ends it at once, and the lists of the command line
// after it open nothing, without a word.
TEST_F(ReopenDuplicateList, ClosingTheProgramDuringTheComparisonEndsIt)
{
    const QString list = saveSearchedList().first;
    start({d.root()});
    bool closed = false;
    frm->onYield = [&](int) {
        if (!closed && dup() && SearchState == StateRunning) {
            closed = true;
            frm->closeRequest(MainFrm::CloseOrigin::Other);
        }
    };
    EXPECT_FALSE(frm->openList(list));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(frm->programEnded());
    EXPECT_EQ(dup(), nullptr);
    EXPECT_FALSE(frm->openList(list));
    EXPECT_TRUE(dialogs.messages().isEmpty()) << lastMessage().toStdString();
}

// A list reopened while the windows show a search's results: the duplicate window shows the
// list compared again, the zero-length and same-name windows keep the search's results, and
// the next search shows its own.
TEST_F(ReopenDuplicateList, AListReopenedOverASearchsResultsReplacesOnlyTheDuplicates)
{
    const QString list = saveSearchedList().first;
    rewriteKeepingTimes(QStringLiteral("cmp/b/p2.bin"), FixtureTree::pattern(6000, 99));
    start({d.root()});
    setLines({{d.root() + QStringLiteral("/*.*"), 1, true}}); // the whole tree, not the last run's "cmp"
    QTest::mouseClick(startButton(), Qt::LeftButton);
    ASSERT_NE(dup(), nullptr);
    ASSERT_NE(zero(), nullptr);
    ASSERT_NE(same(), nullptr);
    const QStringList zeroBefore = zeroRows();
    const QStringList sameBefore = lines(Control<TreeControl>(*same(), "groupTree")->nodes());
    ASSERT_FALSE(zeroBefore.isEmpty());

    ASSERT_TRUE(frm->openList(list));
    ASSERT_NE(dup(), nullptr);
    QStringList groups;
    for (const QString &l : lines(dup()->results().part(0)))
        if (!l.startsWith(QStringLiteral("  ")))
            groups.append(l);
    EXPECT_EQ(groups, (QStringList{"5 bytes - 2 duplicates", "5,000 bytes - 3 duplicates"}));
    ASSERT_NE(zero(), nullptr);
    ASSERT_NE(same(), nullptr);
    EXPECT_EQ(zeroRows(), zeroBefore);
    EXPECT_EQ(lines(Control<TreeControl>(*same(), "groupTree")->nodes()), sameBefore);
    EXPECT_EQ(ResultsOfRun().zeroFiles().size(), zeroBefore.size());
    EXPECT_TRUE(runEndedIdle());

    QTest::mouseClick(startButton(), Qt::LeftButton);
    ASSERT_NE(dup(), nullptr);
    groups.clear();
    for (const QString &l : lines(dup()->results().part(0)))
        if (!l.startsWith(QStringLiteral("  ")))
            groups.append(l);
    EXPECT_EQ(groups, (QStringList{"5 bytes - 5 duplicates", "5,000 bytes - 3 duplicates"}));
    EXPECT_EQ(frm->progressText(), QStringLiteral("Done & Ready"));
}

// A list whose files are nearly all gone names the first 10,000 in the details and counts the
// rest.
TEST_F(ReopenList, TheDetailsNameTenThousandFilesAndCountTheRest)
{
    start({d.root()});
    QByteArray text = "Twinfold - List Of Duplicate Files (10002 duplicates)\r\n\r\n\r\n5 bytes - 10002 duplicates\r\n";
    for (int i = 0; i < 10002; ++i)
        text += "\t" + QFile::encodeName(d.path(QStringLiteral("gone/%1").arg(i))) + "\r\n";
    text += "\r\nTwinfold - End Of List\r\n";
    write(QStringLiteral("many.txt"), text);
    ASSERT_TRUE(frm->openList(d.path(QStringLiteral("many.txt"))));
    EXPECT_EQ(lastMessage(), QStringLiteral("10,002 of the 10,002 listed files were left out: gone, no longer a regular "
                                            "file, or changed in size since the list was saved. 1 group was left out with "
                                            "fewer than two files."));
    const QStringList details = lastDetails().split(QLatin1Char('\n'));
    ASSERT_EQ(details.size(), 10001);
    EXPECT_EQ(details.first(), QStringLiteral("gone/0: it is gone, or no longer a regular file"));
    EXPECT_EQ(details[9999], QStringLiteral("gone/9999: it is gone, or no longer a regular file"));
    EXPECT_EQ(details.last(), QStringLiteral("... and 2 more."));
    ASSERT_NE(dup(), nullptr);
    EXPECT_EQ(dup()->results().part(0).nodeCount(), 0);
}

// A list names no targets: its files lying under a Keep line of the main window are kept as
// after a search with that line, and Smart Delete never marks them.
TEST_F(ReopenDuplicateList, FilesUnderAKeepLineAreNeverMarked)
{
    d.add(QStringLiteral("cmp/e/u.txt=world\ncmp/f/v.txt=world\n"));
    d.setTime(QStringLiteral("cmp/e/u.txt"), 1500000000); // the older copy of the pair
    d.setTime(QStringLiteral("cmp/f/v.txt"), 1600000000);
    const QString list = saveSearchedList().first;

    start({d.root()});
    frm->targetListControl().addLine(d.path(QStringLiteral("cmp/e/*.*")), 1, false, /*reference=*/true);
    ASSERT_TRUE(frm->openList(list));
    ASSERT_NE(dup(), nullptr);
    SmartDelFrm::modalRunner = [](SmartDelFrm &s) {
        FolderOption(s, 1)->click(); // every group
        KeepOption(s, 0)->click();  // keep the newest
        Button(s, "okButton")->click();
    };
    QTest::mouseClick(Button(*dup(), "smartDeleteButton"), Qt::LeftButton);
    SmartDelFrm::modalRunner = nullptr;
    const TreeModel &t = dup()->results().part(0);
    QStringList marked;
    for (int i = 1; i <= t.nodeCount(); ++i)
        if (t.parentPosition(i) != 0 && dup()->marks().contains(t.pathRef(i)))
            marked.append(QFile::decodeName(t.path(i)).mid(d.root().size() + 1));
    EXPECT_FALSE(marked.contains(QStringLiteral("cmp/e/u.txt"))) << marked.join(u' ').toStdString();
    EXPECT_TRUE(marked.contains(QStringLiteral("cmp/f/v.txt"))) << marked.join(u' ').toStdString();
}

} // namespace
} // namespace tf::test

