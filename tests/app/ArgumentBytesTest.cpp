// SPDX-License-Identifier: GPL-3.0-or-later
// `twinfold LIST`: the program's arguments are taken as their bytes, so a saved list in a folder
// whose name is not UTF-8 (or with such a name itself) opens its window as any other list does.
#include "MainFrmFixture.h"

#include "platform/LosslessText.h"
#include "windows/tree/TreeModel.h"
#include "windows/dups/DupFrm.h"
#include "windows/dups/DupWindows.h"

#include <QFile>

#include <algorithm>

namespace tf::test {
namespace {

class ArgumentBytes : public MainFrmFixture
{
};

TEST_F(ArgumentBytes, AListInAFolderWhoseNameIsNotUtf8OpensFromTheCommandLine)
{
    FixtureTree tree;
    tree.writeBytes("a/name.txt", "hello");
    tree.writeBytes("b/name.txt", "hello");
    const QByteArray list = "Twinfold - List Of Duplicate Files (2 duplicates)\r\n\r\n\r\n5 bytes - 2 duplicates\r\n\t"
                            + tree.pathBytes("a/name.txt") + "\r\n\t" + tree.pathBytes("b/name.txt")
                            + "\r\n\r\nTwinfold - End Of List\r\n";
    const QByteArray places[] = {"l\xe9sts/dups.txt", "lists/d\xfcps.txt"};
    for (const QByteArray &place : places) {
        SCOPED_TRACE(place.constData());
        tree.writeBytes(place, list);
        start({tree.root()});
        // argv as the program is given it: the program's name, then the list's bytes.
        const QByteArray path = tree.pathBytes(place);
        const char *argv[] = {"twinfold", path.constData()};
        const QStringList lists = LosslessArguments(2, argv);
        ASSERT_EQ(lists.size(), 1);
        EXPECT_TRUE(frm->openList(lists[0]));
        auto *dup = qobject_cast<DupFrm *>(dups::Window());
        ASSERT_NE(dup, nullptr);
        QList<QByteArray> paths;
        const TreeModel &t = dup->results().part(0);
        for (int i = 1; i <= t.nodeCount(); ++i)
            if (t.parentPosition(i) != 0)
                paths.append(t.path(i));
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, QList<QByteArray>({tree.pathBytes("a/name.txt"), tree.pathBytes("b/name.txt")}));
        EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().value(0).text.toStdString();
        frm.reset();
        ResetRun();
    }
}

} // namespace
} // namespace tf::test
