// SPDX-License-Identifier: GPL-3.0-or-later
// The same-name list file: its format, the Save dialog and the failures of writing it.
#include "windows/tree/TreeControl.h"
#include "windows/tree/TreeModel.h"
#include "windows/samename/SameFrm.h"
#include "platform/ListFileWriter.h"
#include "results/RunResults.h"
#include "results/ResultTexts.h"
#include "samename/SameNames.h"
#include "support/FixtureTree.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tf;
using tf::test::FixtureTree;
using tf::test::ScriptedDialogs;

namespace {

// A group as the analysis finds it: the name in upper case and the members' path bytes.
SameGroup group(const QString &name, const QStringList &paths, const QList<bool> &inDuplicates = {})
{
    // The two lists of a group run in parallel: each path adds one member and one flag, so flag i
    // belongs to member i.
    SameGroup g;
    g.shownName = name;
    for (const QString &p : paths) {
        FileRef f;
        f.path = QFile::encodeName(p);
        g.members.append(f);
        // The size before the append is the index of the member just added, and value() gives
        // false past the end. With {false, true} the second file alone is marked; with no flags
        // given none is.
        g.inDuplicates.append(inDuplicates.value(g.inDuplicates.size()));
    }
    return g;
}

// Two groups, of two and of three files.
void fill(RunResults &r)
{
    // One member is marked as a duplicate, yet the expected text has the same kind of line for
    // both: the mark must leave the list file unchanged.
    r.addSameGroup(group(QStringLiteral("A.TXT"), {QStringLiteral("/x/a.txt"), QStringLiteral("/y/A.TXT")},
                         {false, true}));
    r.addSameGroup(group(QStringLiteral("\u00C9T\u00C9"), {QStringLiteral("/x/\u00E9t\u00E9"),
                                                            QStringLiteral("/y/\u00C9T\u00C9"),
                                                            QStringLiteral("/z/\u00C9t\u00E9")}));
}

// The header counts files, not groups: 2 + 3 = 5. The escapes spell the UTF-8 bytes of the
// accented letters, and a character that is not a hex digit follows each run, so none is read as
// part of an escape.
const QByteArray TwoGroups = "Twinfold - List Of Same Name Files (5 of same name)\r\n"
                             "\r\n"
                             "\r\n"
                             "A.TXT - 2 of same name\r\n"
                             "\t/x/a.txt\r\n"
                             "\t/y/A.TXT\r\n"
                             "\r\n"
                             "\xC3\x89T\xC3\x89 - 3 of same name\r\n"
                             "\t/x/\xC3\xA9t\xC3\xA9\r\n"
                             "\t/y/\xC3\x89T\xC3\x89\r\n"
                             "\t/z/\xC3\x89t\xC3\xA9\r\n"
                             "\r\n"
                             "Twinfold - End Of List\r\n";

QByteArray contents(const QString &path)
{
    // A file that cannot be opened gives a marker instead of empty bytes, so a failed comparison
    // tells a missing file from an empty one.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Whether this process holds a descriptor open on the path.
bool holdsOpen(const QString &path)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // The entries are links to what each descriptor has open. The System filter is needed as well
    // as Files, because a link to a device such as /dev/full is not listed as a regular file.
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System))
        if (QFile::symLinkTarget(fds.filePath(fd)) == path)
            return true;
    return false;
}

class SameListFile : public ::testing::Test
{
protected:
    SameListFile()
    {
        // The results are filled and bound first, so that groups 0 and 1 exist when the window
        // lists them.
        fill(results);
        window.bindResults(results);
        for (int g = 0; g < 2; ++g)
            window.listGroup(g);
    }

    // Members are destroyed in reverse order, so the window goes first, while the results bound to
    // it and the scripted dialogs still exist.
    ScriptedDialogs dialogs;
    FixtureTree tree;
    RunResults results;
    SameFrm window;
};

} // namespace

TEST(SameListText, TwoGroupsOfTwoAndThreeFiles)
{
    RunResults r;
    fill(r);
    EXPECT_EQ(SameListText(r), TwoGroups);
}

TEST(SameListText, NoGroupsAndGroupedHeaderCount)
{
    RunResults r;
    EXPECT_EQ(SameListText(r), QByteArray("Twinfold - List Of Same Name Files (0 of same name)\r\n\r\n\r\n"
                                          "Twinfold - End Of List\r\n"));
    QStringList many;
    // 1234 members in a single group push the header count past a thousand, where it needs the
    // separator: 1,234.
    for (int i = 0; i < 1234; ++i)
        many.append(QStringLiteral("/d%1/A").arg(i));
    r.addSameGroup(group(QStringLiteral("A"), many));
    EXPECT_TRUE(SameListText(r).startsWith("Twinfold - List Of Same Name Files (1,234 of same name)\r\n"));
}

TEST_F(SameListFile, SaveWritesTheListUnderTheNameChosen)
{
    const QString name = tree.path(QStringLiteral("list.txt"));
    // If the save overwrote the start without truncating, the rest of the 5000 bytes would stay
    // behind the list and the comparison would fail.
    tree.write(QStringLiteral("list.txt"), QByteArray(5000, 'x')); // an older, longer file
    dialogs.saveAs(name);
    window.saveList();
    EXPECT_EQ(contents(name), TwoGroups);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    ASSERT_EQ(dialogs.saveRequests().size(), 1);
    const SaveRequest &r = dialogs.saveRequests().first();
    EXPECT_EQ(r.title, QStringLiteral("Save List of Same Name Files"));
    EXPECT_EQ(r.filter, QStringLiteral("Text Files(*.txt);;All Files(*)"));
    EXPECT_EQ(r.defaultSuffix, QStringLiteral("txt"));
    EXPECT_TRUE(r.confirmOverwrite);
    EXPECT_EQ(r.folder, QDir::homePath());
    EXPECT_EQ(r.initialName, QDir::homePath() + QStringLiteral("/Same-Name Files.txt"));

    // the next Save offers the last name; Cancel writes nothing and says nothing
    window.saveList();
    ASSERT_EQ(dialogs.saveRequests().size(), 2);
    EXPECT_EQ(dialogs.saveRequests().last().initialName, name);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(SameListFile, UnableToCreateOffersRetryWithTheLastName)
{
    // The parent folders do not exist, so creating the file fails before anything is written.
    const QString bad = tree.path(QStringLiteral("no/such/folder/list.txt"));
    const QString good = tree.path(QStringLiteral("list.txt"));
    dialogs.saveAs(bad);
    // The script follows the order of the dialogs: a bad name, Retry in the message, then a good
    // name in the second Save dialog.
    dialogs.answer(Answer::Retry);
    dialogs.saveAs(good);
    window.saveList();
    ASSERT_EQ(dialogs.messages().size(), 1);
    const auto &m = dialogs.messages().first();
    EXPECT_EQ(m.text, QStringLiteral("Unable to create file"));
    EXPECT_EQ(m.title, QStringLiteral("Save"));
    EXPECT_EQ(m.buttons, Buttons::RetryCancel);
    EXPECT_EQ(m.icon, Icon::Critical);
    ASSERT_EQ(dialogs.saveRequests().size(), 2);
    EXPECT_EQ(dialogs.saveRequests().last().initialName, bad);
    EXPECT_EQ(contents(good), TwoGroups);

    // Cancel in the message ends it
    dialogs.saveAs(bad);
    dialogs.answer(Answer::Cancel);
    window.saveList();
    EXPECT_EQ(dialogs.messages().size(), 2);
    // The counts run on from the first save: 2 requests plus 1. A retry after Cancel would have
    // made a fourth.
    EXPECT_EQ(dialogs.saveRequests().size(), 3);
}

TEST_F(SameListFile, FailedWriteIsReportedAfterTheFileIsClosed)
{
    // Linux lets this device be opened for writing but fails the writes as if the disk were full,
    // which separates a failed write from a failed creation.
    const QString full = QStringLiteral("/dev/full");
    if (!QFile::exists(full))
        GTEST_SKIP() << "no /dev/full here";
    EXPECT_EQ(WriteListFile(full, SameListText(window.results())), ListFileResult::NotWritten);
    {
        // The inner scope closes the probe before the save; left open, it would make holdsOpen()
        // true during the message whatever the window did.
        QFile probe(full);
        ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
        ASSERT_TRUE(holdsOpen(full)); // the probe itself sees an open file
    }

    // Starting from true makes the check below fail if the message is not shown and the callback
    // does not run.
    bool openDuringMessage = true;
    dialogs.onMessage = [&](const ScriptedDialogs::Message &) { openDuringMessage = holdsOpen(full); };
    dialogs.saveAs(full);
    window.saveList();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().first().title, QStringLiteral("Save"));
    EXPECT_EQ(dialogs.messages().first().icon, Icon::Critical);
    EXPECT_FALSE(openDuringMessage);
    EXPECT_EQ(dialogs.saveRequests().size(), 1); // no retry: the file was created
}
