// SPDX-License-Identifier: GPL-3.0-or-later
// The three results windows of one run show one result set: a file trashed from one window
// leaves the other two and the lists they save, a file renamed in the same-name window shows
// its new path in the duplicate and zero-length windows and their lists.
#include "MainFrmFixture.h"

#include "windows/dups/DupFrm.h"
#include "windows/dups/DupWindows.h"
#include "windows/tree/TreeControl.h"
#include "windows/samename/SameFrm.h"
#include "windows/samename/SameWindows.h"
#include "support/TrashHome.h"
#include "windows/zerolen/ZeroLenFrm.h"
#include "windows/zerolen/ZeroWindows.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <algorithm>

namespace tf::test {
namespace {

class ResultWindows : public MainFrmFixture
{
protected:
    // Three files of equal contents (two of them share a name), two empty files of one name,
    // and two different files of one name.
    TrashHome home;
    FixtureTree d{"a/name.txt=hello\nb/name.txt=hello\nc/copy.bin=hello\nz1/empty.dat\nz2/empty.dat\n"
                  "a/solo.txt=1234567\nb/solo.txt=7654321\n"};

    // A run with all three analyses over the tree; every window is open afterwards.
    void run()
    {
        start({d.root()});
        QTest::mouseClick(startButton(), Qt::LeftButton);
        ASSERT_NE(dup(), nullptr);
        ASSERT_NE(zero(), nullptr);
        ASSERT_NE(same(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(same()));
    }

    DupFrm *dup() { return qobject_cast<DupFrm *>(dups::Window()); }
    ZeroLenFrm *zero() { return qobject_cast<ZeroLenFrm *>(zerolen::Window()); }
    SameFrm *same() { return qobject_cast<SameFrm *>(samename::Window()); }

    QString rel(const QString &path) const { return path.mid(d.root().size() + 1); }

    // A tree as lines: a group's text, "  " and the path of each file below the root.
    QStringList lines(const TreeModel &t) const
    {
        QStringList out;
        for (int i = 1; i <= t.nodeCount(); ++i)
            out.append(t.parentPosition(i) == 0 ? t.text(i) : QStringLiteral("  ") + rel(QFile::decodeName(t.path(i))));
        return out;
    }
    QStringList zeroRows()
    {
        QStringList out;
        for (int i = 0; i < zero()->rowCount(); ++i)
            out.append(rel(QFile::decodeName(zero()->rowPath(i))) + QLatin1Char('|')
                       + zero()->cellText(i, 0) + QLatin1Char('|')
                       + zero()->cellText(i, 1).mid(d.root().size() + 1));
        return out;
    }

    // What a window's Save writes, with the root taken out of the paths.
    QByteArray saved(QPushButton *save)
    {
        const QString name = d.path(QStringLiteral("saved.txt"));
        QFile::remove(name);
        dialogs.saveAs(name);
        save->click();
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            return "(not saved)";
        return f.readAll().replace(QFile::encodeName(d.root()) + '/', "");
    }

    int nodeOf(const TreeModel &t, const QString &name) const
    {
        for (int i = 1; i <= t.nodeCount(); ++i)
            if (t.path(i) == QFile::encodeName(d.path(name)))
                return i;
        return 0;
    }

    // Marks the file in the duplicate window and deletes it from there.
    void deleteFromDuplicateWindow(const QString &name)
    {
        TreeModel &t = dup()->results().part(0);
        const int pos = nodeOf(t, name);
        ASSERT_GT(pos, 0) << name.toStdString();
        dup()->results().data().marks().mark(*dup()->results().fileOfNode(0, pos));
        dup()->updateDeleteButton();
        dialogs.answer(Answer::Yes);
        Button(*dup(), "deleteMarkedButton")->click();
        ASSERT_FALSE(QFile::exists(d.path(name)));
    }

    void deleteFromZeroLengthWindow(const QString &name)
    {
        for (int i = 0; i < zero()->rowCount(); ++i)
            zero()->setRowSelected(i, zero()->rowPath(i) == QFile::encodeName(d.path(name)));
        dialogs.answer(Answer::Yes);
        zero()->deleteSelected();
        ASSERT_FALSE(QFile::exists(d.path(name)));
    }

    // Renames the file in the same-name window by editing its name (`typed` in its own folder).
    void renameInSameNameWindow(const QString &name, const QString &typed)
    {
        TreeModel &t = Control<TreeControl>(*same(), "groupTree")->nodes();
        const int pos = nodeOf(t, name);
        ASSERT_GT(pos, 0) << name.toStdString();
        t.select(pos);
        same()->startRename();
        QLineEdit *editor = nullptr;
        for (QLineEdit *e : Control<TreeControl>(*same(), "groupTree")->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible())
                editor = e;
        ASSERT_NE(editor, nullptr);
        editor->setText(typed.mid(typed.lastIndexOf(QLatin1Char('/')) + 1));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        ASSERT_TRUE(QFile::exists(d.path(typed)));
    }

    // Lines with each run of file lines sorted: the order of a group's files follows the sorts
    // by more than what the files share.
    static QList<QByteArray> sortedWithinGroups(QList<QByteArray> lines, const QByteArray &filePrefix)
    {
        qsizetype i = 0;
        while (i < lines.size()) {
            qsizetype e = i;
            while (e < lines.size() && lines[e].startsWith(filePrefix))
                ++e;
            std::sort(lines.begin() + i, lines.begin() + e);
            i = e + 1;
        }
        return lines;
    }
    static QStringList sortedWithinGroups(const QStringList &lines)
    {
        QList<QByteArray> bytes;
        for (const QString &l : lines)
            bytes.append(l.toUtf8());
        QStringList out;
        for (const QByteArray &b : sortedWithinGroups(bytes, "  "))
            out.append(QString::fromUtf8(b));
        return out;
    }
    QStringList dupLines() { return sortedWithinGroups(lines(dup()->results().part(0))); }
    QStringList sameLines() { return sortedWithinGroups(lines(Control<TreeControl>(*same(), "groupTree")->nodes())); }
    // A saved list with each group's paths sorted.
    QByteArray savedSorted(QPushButton *save) { return sortedWithinGroups(saved(save).split('\n'), "\t").join('\n'); }
};

} // namespace

TEST_F(ResultWindows, AFileTrashedFromOneWindowLeavesTheOtherWindowsAndTheirLists)
{
    run();
    ASSERT_EQ(dupLines(),
              (QStringList{"5 bytes - 3 duplicates", "  a/name.txt", "  b/name.txt", "  c/copy.bin"}));
    ASSERT_EQ(sameLines(), (QStringList{"EMPTY.DAT - 2 of same name", "  z1/empty.dat", "  z2/empty.dat",
                                        "NAME.TXT - 2 of same name", "  a/name.txt", "  b/name.txt",
                                        "SOLO.TXT - 2 of same name", "  a/solo.txt", "  b/solo.txt"}));

    // From the duplicate window: the group counts the two files left, the same-name group of
    // the file keeps its other file under the bare name.
    deleteFromDuplicateWindow(QStringLiteral("a/name.txt"));
    EXPECT_EQ(dupLines(),
              (QStringList{"5 bytes - 2 duplicates", "  b/name.txt", "  c/copy.bin"}));
    EXPECT_EQ(sameLines(), (QStringList{"EMPTY.DAT - 2 of same name", "  z1/empty.dat", "  z2/empty.dat",
                                        "NAME.TXT", "  b/name.txt",
                                        "SOLO.TXT - 2 of same name", "  a/solo.txt", "  b/solo.txt"}));
    EXPECT_EQ(zeroRows(), (QStringList{"z1/empty.dat|empty.dat|z1/", "z2/empty.dat|empty.dat|z2/"}));

    // From the zero-length window.
    deleteFromZeroLengthWindow(QStringLiteral("z1/empty.dat"));
    EXPECT_EQ(zeroRows(), (QStringList{"z2/empty.dat|empty.dat|z2/"}));
    EXPECT_EQ(sameLines(), (QStringList{"EMPTY.DAT", "  z2/empty.dat", "NAME.TXT", "  b/name.txt",
                                        "SOLO.TXT - 2 of same name", "  a/solo.txt", "  b/solo.txt"}));
    EXPECT_EQ(dupLines(),
              (QStringList{"5 bytes - 2 duplicates", "  b/name.txt", "  c/copy.bin"}));

    // Every list saved now names only files that exist, and its header counts its paths.
    QPushButton *saveDups = Button(*dup(), "saveListButton"), *saveZero = Button(*zero(), "saveListButton"),
                *saveSame = Button(*same(), "saveListButton");
    EXPECT_EQ(savedSorted(saveDups), "Twinfold - List Of Duplicate Files (2 duplicates)\r\n\r\n"
                                     "\r\n5 bytes - 2 duplicates\r\n\tb/name.txt\r\n\tc/copy.bin\r\n"
                                     "\r\nTwinfold - End Of List\r\n");
    EXPECT_EQ(saved(saveZero), "Twinfold - List Of Zero Length Files (1 file)\r\n\r\n"
                               "z2/empty.dat\r\n"
                               "\r\nTwinfold - End Of List\r\n");
    EXPECT_EQ(savedSorted(saveSame), "Twinfold - List Of Same Name Files (4 of same name)\r\n\r\n"
                                     "\r\nEMPTY.DAT\r\n\tz2/empty.dat\r\n"
                                     "\r\nNAME.TXT\r\n\tb/name.txt\r\n"
                                     "\r\nSOLO.TXT - 2 of same name\r\n\ta/solo.txt\r\n\tb/solo.txt\r\n"
                                     "\r\nTwinfold - End Of List\r\n");
}

TEST_F(ResultWindows, AFileRenamedInTheSameNameWindowShowsItsNewPathInTheOtherWindowsAndTheirLists)
{
    run();
    const struct
    {
        const char *name;
        const char *typed;
    } cases[] = {
        {"b/name.txt", "b/renamed.txt"},    // in a duplicate group
        {"z1/empty.dat", "z1/renamed.dat"}, // in the zero-length list
    };
    for (const auto &c : cases)
        renameInSameNameWindow(QString::fromLatin1(c.name), QString::fromLatin1(c.typed));

    EXPECT_EQ(dupLines(),
              (QStringList{"5 bytes - 3 duplicates", "  a/name.txt", "  b/renamed.txt", "  c/copy.bin"}));
    EXPECT_EQ(dup()->results().part(0).text(nodeOf(dup()->results().part(0), QStringLiteral("b/renamed.txt"))),
              d.path(QStringLiteral("b/renamed.txt")));
    EXPECT_EQ(savedSorted(Button(*dup(), "saveListButton")), "Twinfold - List Of Duplicate Files (3 duplicates)\r\n\r\n"
                                       "\r\n5 bytes - 3 duplicates\r\n\ta/name.txt\r\n\tb/renamed.txt\r\n\tc/copy.bin\r\n"
                                       "\r\nTwinfold - End Of List\r\n");
    EXPECT_EQ(zeroRows(), (QStringList{"z1/renamed.dat|renamed.dat|z1/", "z2/empty.dat|empty.dat|z2/"}));
    EXPECT_EQ(saved(Button(*zero(), "saveListButton")), "Twinfold - List Of Zero Length Files (2 files)\r\n\r\n"
                                                        "z1/renamed.dat\r\nz2/empty.dat\r\n"
                                                        "\r\nTwinfold - End Of List\r\n");

    // A file renamed and then trashed from the duplicate window leaves the same-name window by
    // its new path.
    deleteFromDuplicateWindow(QStringLiteral("b/renamed.txt"));
    EXPECT_EQ(sameLines(), (QStringList{"EMPTY.DAT - 2 of same name", "  z1/renamed.dat", "  z2/empty.dat",
                                        "NAME.TXT", "  a/name.txt",
                                        "SOLO.TXT - 2 of same name", "  a/solo.txt", "  b/solo.txt"}));
}

} // namespace tf::test
