// SPDX-License-Identifier: GPL-3.0-or-later
// The same-name list file: its format, the Save dialog and the failures of writing it.
#include "dups/TreeControl.h"
#include "dups/TreeModel.h"
#include "samename/SameFrm.h"
#include "platform/ListFileWriter.h"
#include "samename/SameList.h"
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

// A file node as the analysis adds it: the path's bytes, and their display form as its text.
void file(TreeModel &t, const QString &key, const QString &path, const QString &picture)
{
    t.addChild(key, path, picture, QFile::encodeName(path));
}

// Two groups, of two and of three files.
void fill(TreeModel &t)
{
    t.addTopLevel(QStringLiteral("P1"), QStringLiteral("A.TXT - 2 of same name"), QStringLiteral("closed"));
    file(t, QStringLiteral("P1"), QStringLiteral("/x/a.txt"), QStringLiteral("leaf"));
    file(t, QStringLiteral("P1"), QStringLiteral("/y/A.TXT"), QStringLiteral("dup"));
    t.addTopLevel(QStringLiteral("P3"), QStringLiteral("\u00C9T\u00C9 - 3 of same name"), QStringLiteral("closed"));
    file(t, QStringLiteral("P3"), QStringLiteral("/x/\u00E9t\u00E9"), QStringLiteral("leaf"));
    file(t, QStringLiteral("P3"), QStringLiteral("/y/\u00C9T\u00C9"), QStringLiteral("leaf"));
    file(t, QStringLiteral("P3"), QStringLiteral("/z/\u00C9t\u00E9"), QStringLiteral("leaf"));
}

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
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Whether this process holds a descriptor open on the path.
bool holdsOpen(const QString &path)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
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
        fill(window.SameList->nodes());
        SameTotal = 5;
    }
    ~SameListFile() override { SameTotal = 0; }

    ScriptedDialogs dialogs;
    FixtureTree tree;
    SameFrm window;
};

} // namespace

TEST(SameListText, TwoGroupsOfTwoAndThreeFiles)
{
    TreeModel t;
    fill(t);
    EXPECT_EQ(SameListText(t, 5), TwoGroups);
}

TEST(SameListText, EmptyTreeAndGroupedHeaderCount)
{
    TreeModel t;
    EXPECT_EQ(SameListText(t, 0), QByteArray("Twinfold - List Of Same Name Files (0 of same name)\r\n\r\n\r\n"
                                             "Twinfold - End Of List\r\n"));
    EXPECT_TRUE(SameListText(t, 1234567).startsWith("Twinfold - List Of Same Name Files (1,234,567 of same name)\r\n"));
}

TEST_F(SameListFile, SaveWritesTheListUnderTheNameChosen)
{
    const QString name = tree.path(QStringLiteral("list.txt"));
    tree.write(QStringLiteral("list.txt"), QByteArray(5000, 'x')); // an older, longer file
    dialogs.saveAs(name);
    window.SaveAsBut_Click();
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
    window.SaveAsBut_Click();
    ASSERT_EQ(dialogs.saveRequests().size(), 2);
    EXPECT_EQ(dialogs.saveRequests().last().initialName, name);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(SameListFile, UnableToCreateOffersRetryWithTheLastName)
{
    const QString bad = tree.path(QStringLiteral("no/such/folder/list.txt"));
    const QString good = tree.path(QStringLiteral("list.txt"));
    dialogs.saveAs(bad);
    dialogs.answer(Answer::Retry);
    dialogs.saveAs(good);
    window.SaveAsBut_Click();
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
    window.SaveAsBut_Click();
    EXPECT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(dialogs.saveRequests().size(), 3);
}

TEST_F(SameListFile, FailedWriteIsReportedAfterTheFileIsClosed)
{
    const QString full = QStringLiteral("/dev/full");
    if (!QFile::exists(full))
        GTEST_SKIP() << "no /dev/full here";
    EXPECT_EQ(WriteListFile(full, SameListText(window.SameList->nodes(), 5)), ListFileResult::NotWritten);
    {
        QFile probe(full);
        ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
        ASSERT_TRUE(holdsOpen(full)); // the probe itself sees an open file
    }

    bool openDuringMessage = true;
    dialogs.onMessage = [&](const ScriptedDialogs::Message &) { openDuringMessage = holdsOpen(full); };
    dialogs.saveAs(full);
    window.SaveAsBut_Click();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().first().title, QStringLiteral("Save"));
    EXPECT_EQ(dialogs.messages().first().icon, Icon::Critical);
    EXPECT_FALSE(openDuringMessage);
    EXPECT_EQ(dialogs.saveRequests().size(), 1); // no retry: the file was created
}
