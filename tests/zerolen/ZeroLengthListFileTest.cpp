// SPDX-License-Identifier: GPL-3.0-or-later
#include "ZeroTestSupport.h"

#include "support/FixtureTree.h"
#include "support/ScriptedDialogs.h"
#include "platform/ListFileWriter.h"
#include "results/ResultTexts.h"

#include <QDir>
#include <QFileInfo>

using namespace tf;
using namespace tf::test;

namespace {

// Reads without the Text flag, so CR LF pairs come back as they are on disk. The marker returned
// on failure differs from an empty array, so a list that was never created can't pass for an empty
// one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Answers and file names are queued in the dialogs before a click, because the click runs the
// whole save, boxes included, before it returns.
class ZeroLengthListFile : public ZeroWindowTest
{
protected:
    FakeMainWindow main;
    ScriptedDialogs dialogs;
    // Kept apart from the fixture trees, so that a saved list never lands among the files being
    // listed.
    QTemporaryDir out;
};

} // namespace

TEST(ZeroListText, HeaderCountsTheRowsAndEveryLineEndsInCrLf)
{
    // One row takes the singular "file"; the next case needs the plural.
    EXPECT_EQ(ZeroListText({QByteArray("/a/b.txt")}),
              QByteArray("Twinfold - List Of Zero Length Files (1 file)\r\n\r\n"
                         "/a/b.txt\r\n"
                         "\r\nTwinfold - End Of List\r\n"));
    // The name holds U+00E9 twice, and each one must come out as the two UTF-8 bytes C3 A9. The
    // space inside the folder name stays unquoted.
    EXPECT_EQ(ZeroListText({QByteArray("/a/b.txt"), QStringLiteral("/x/y z/\u00e9t\u00e9").toUtf8()}),
              QByteArray("Twinfold - List Of Zero Length Files (2 files)\r\n\r\n"
                         "/a/b.txt\r\n"
                         "/x/y z/\xc3\xa9t\xc3\xa9\r\n"
                         "\r\nTwinfold - End Of List\r\n"));
    QList<QByteArray> many;
    QByteArray body;
    // 1234 rows are enough to need the thousands separator, so the header must read "1,234 files".
    // The expected body grows in the same loop and so pins the order of the rows too.
    for (int i = 0; i < 1234; ++i) {
        many.append("/d/f" + QByteArray::number(i));
        body += "/d/f" + QByteArray::number(i) + "\r\n";
    }
    EXPECT_EQ(ZeroListText(many),
              "Twinfold - List Of Zero Length Files (1,234 files)\r\n\r\n" + body
                  + "\r\nTwinfold - End Of List\r\n");
}

TEST_F(ZeroLengthListFile, SavesTheRowsAsTheyStandAfterADeletion)
{
    TrashHome home;
    FixtureTree tree(QStringLiteral("e1\ne2\ne3\nsub/e4\ne5"));
    ZeroLenFrm *w = listed(main, tree, {QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e3"),
                                  QStringLiteral("sub/e4"), QStringLiteral("e5")});
    ASSERT_NE(w, nullptr);
    // Rows count from 0, so this picks e1 and e3 and leaves e2, sub/e4 and e5.
    select({0, 2});
    dialogs.answer(Answer::Yes);
    Button(*w, "deleteSelectedButton")->click();
    ASSERT_EQ(w->rowCount(), 3);

    const QString file = out.filePath(QStringLiteral("list.txt"));
    dialogs.saveAs(file);
    Button(*w, "saveListButton")->click();

    // The header counts the 3 rows left, not the 5 files first recorded, and the paths keep their
    // order with no gap where rows went.
    EXPECT_EQ(readAll(file),
              "Twinfold - List Of Zero Length Files (3 files)\r\n\r\n"
                  + QFile::encodeName(tree.path(QStringLiteral("e2"))) + "\r\n"
                  + QFile::encodeName(tree.path(QStringLiteral("sub/e4"))) + "\r\n"
                  + QFile::encodeName(tree.path(QStringLiteral("e5"))) + "\r\n"
                  + "\r\nTwinfold - End Of List\r\n");
    ASSERT_EQ(dialogs.saveRequests().size(), 1);
    const SaveRequest &r = dialogs.saveRequests()[0];
    EXPECT_EQ(r.title, QStringLiteral("Save List of Zero Length Files"));
    EXPECT_TRUE(r.filter.startsWith(QStringLiteral("Text Files(*.txt);;")));
    EXPECT_EQ(r.defaultSuffix, QStringLiteral("txt"));
    EXPECT_TRUE(r.confirmOverwrite);
    // Nothing has been saved yet in this test, so the dialog starts from the home folder and the
    // default name.
    EXPECT_EQ(r.folder, QDir::homePath());
    EXPECT_EQ(r.initialName, QDir::homePath() + QStringLiteral("/Zero-Length Files.txt"));
}

TEST_F(ZeroLengthListFile, ReplacesAnExistingFileAndRemembersTheName)
{
    FixtureTree tree(QStringLiteral("only"));
    ZeroLenFrm *w = listed(main, tree, {QStringLiteral("only")});
    ASSERT_NE(w, nullptr);
    const QString file = out.filePath(QStringLiteral("old.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Longer than the list that replaces it, so a save that did not truncate the file would
        // leave a tail of x behind and fail the comparison.
        f.write(QByteArray(4000, 'x'));
    }
    dialogs.saveAs(file);
    Button(*w, "saveListButton")->click();
    EXPECT_EQ(readAll(file), "Twinfold - List Of Zero Length Files (1 file)\r\n\r\n"
                                 + QFile::encodeName(tree.path(QStringLiteral("only")))
                                 + "\r\n\r\nTwinfold - End Of List\r\n");

    // Cancel the second time: nothing written, the dialog opened with the last name.
    Button(*w, "saveListButton")->click();
    // No name was queued for the second click, which the scripted dialog takes as a cancel; the
    // request itself is still counted.
    ASSERT_EQ(dialogs.saveRequests().size(), 2);
    EXPECT_EQ(dialogs.saveRequests()[1].initialName, file);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(ZeroLengthListFile, AFileThatCannotBeCreatedOffersRetry)
{
    FixtureTree tree(QStringLiteral("only"));
    ZeroLenFrm *w = listed(main, tree, {QStringLiteral("only")});
    ASSERT_NE(w, nullptr);
    // The parent folder does not exist, so creating the file fails whatever rights the user
    // running the test has.
    const QString bad = out.filePath(QStringLiteral("no such folder/list.txt"));
    const QString good = out.filePath(QStringLiteral("list.txt"));
    // One click uses up all three in turn: the bad name, Retry in the error box, then the good
    // name in the dialog that opens again.
    dialogs.saveAs(bad);
    dialogs.answer(Answer::Retry);
    dialogs.saveAs(good);

    Button(*w, "saveListButton")->click();

    ASSERT_EQ(dialogs.messages().size(), 1);
    const auto &m = dialogs.messages()[0];
    EXPECT_EQ(m.text, QStringLiteral("Unable to create file"));
    EXPECT_EQ(m.title, QStringLiteral("Save"));
    EXPECT_EQ(m.buttons, Buttons::RetryCancel);
    EXPECT_EQ(m.icon, Icon::Critical);
    ASSERT_EQ(dialogs.saveRequests().size(), 2);
    // The retry offers the name that failed, so the user can correct it instead of typing it anew.
    EXPECT_EQ(dialogs.saveRequests()[1].initialName, bad);
    EXPECT_TRUE(readAll(good).startsWith("Twinfold - List Of Zero Length Files (1 file)\r\n"));

    // Cancel in the box ends without another dialog.
    dialogs.saveAs(bad);
    Button(*w, "saveListButton")->click();
    // One more box and one more request than before, 2 and 3 in all: the cancelled box does not
    // lead back to the save dialog.
    EXPECT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(dialogs.saveRequests().size(), 3);
}

TEST_F(ZeroLengthListFile, AFailedWriteIsReported)
{
    // This Linux device can be opened for writing but refuses the data as if the disk were full,
    // which separates a failed write from a failed creation.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    FixtureTree tree(QStringLiteral("only"));
    ZeroLenFrm *w = listed(main, tree, {QStringLiteral("only")});
    ASSERT_NE(w, nullptr);
    dialogs.saveAs(QStringLiteral("/dev/full"));

    Button(*w, "saveListButton")->click();

    ASSERT_EQ(dialogs.messages().size(), 1);
    const auto &m = dialogs.messages()[0];
    EXPECT_EQ(m.text, QStringLiteral("Unable to write the whole list to /dev/full; the file may be incomplete."));
    EXPECT_EQ(m.title, QStringLiteral("Save"));
    // Unlike a failed creation, a failed write offers no Retry.
    EXPECT_EQ(m.buttons, Buttons::Ok);
    // The writer alone must report the failure even for one short row, which may sit in a buffer
    // and fail only when it is flushed.
    EXPECT_EQ(WriteListFile(QStringLiteral("/dev/full"), ZeroListText({QByteArray("/x")})), ListFileResult::NotWritten);
}
