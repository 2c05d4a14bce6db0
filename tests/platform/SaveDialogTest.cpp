// SPDX-License-Identifier: GPL-3.0-or-later
// The Save dialog as a person sees it (Qt's file dialog, shown without waiting for it) for the
// request of the Save command: it opens in the folder a list was last saved in with the
// window's name offered, and a name typed without an extension gets ".txt".
#include "platform/ListFileWriter.h"
#include "windows/common/QtDialogs.h"
#include "platform/Settings.h"
#include "support/FixtureTree.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace tf::test {
namespace {

// The request the Save command of a window makes when a list was last saved in `folder`.
SaveRequest requestIn(const QString &folder)
{
    Settings::setLastListFolder(folder);
    ScriptedDialogs dialogs; // answers Cancel
    QString lastName;
    SaveListAs(QStringLiteral("Save List of Duplicate Files"), QStringLiteral("Duplicate Files.txt"), lastName,
               [] { return QByteArray(); });
    EXPECT_EQ(dialogs.saveRequests().size(), 1);
    return dialogs.saveRequests().value(0);
}

TEST(SaveDialog, OpensInTheFolderWithTheNameOffered)
{
    FixtureTree tree{"lists/older.txt=x\n"};
    const QString folder = tree.path(QStringLiteral("lists"));
    const auto dialog = NewSaveDialog(requestIn(folder));
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save List of Duplicate Files"));
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder).canonicalPath());
    const auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Duplicate Files.txt"));
}

TEST(SaveDialog, ANameTypedWithoutAnExtensionGetsTxt)
{
    FixtureTree tree{"lists/\n"};
    const QString folder = tree.path(QStringLiteral("lists"));
    struct Case { const char *typed, *chosen; };
    const Case cases[] = {
        {"dups", "dups.txt"},
        {"dups.log", "dups.log"},
        {"Dups.TXT", "Dups.TXT"},
        {"Duplicate Files.txt", "Duplicate Files.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const auto dialog = NewSaveDialog(requestIn(folder));
        dialog->show();
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromUtf8(c.typed));
        static_cast<QDialog *>(dialog.get())->accept(); // what Enter in the name field does
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        ASSERT_EQ(dialog->selectedFiles().size(), 1);
        EXPECT_EQ(QFileInfo(dialog->selectedFiles().constFirst()).fileName(), QString::fromUtf8(c.chosen));
        EXPECT_EQ(QFileInfo(dialog->selectedFiles().constFirst()).dir().canonicalPath(), QDir(folder).canonicalPath());
    }
}

} // namespace
} // namespace tf::test
