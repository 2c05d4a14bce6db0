// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/main/MainFrm.h"
#include "platform/Drives.h"
#include "platform/LosslessText.h"
#include "windows/common/ProgramIcon.h"
#include "windows/common/QtDialogs.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("twinfold"));
    QApplication::setApplicationName(QStringLiteral("Twinfold"));
    tf::SetDesktopIdentity();

    // Test seam for the real-window test and the screenshots: TWINFOLD_TEST_DRIVES, a
    // ':'-separated list of folders, is listed as the drives instead of the machine's file
    // systems, so a run searches a small fixture tree only. Beyond it, only the freedesktop
    // folders are read from the environment (the trash, the settings file).
    const QString testDrives = qEnvironmentVariable("TWINFOLD_TEST_DRIVES");
    if (!testDrives.isEmpty())
        tf::Drives::setOverride(testDrives.split(QLatin1Char(':'), Qt::SkipEmptyParts));

    tf::QtDialogs dialogs;
    tf::SetDialogs(&dialogs);
    tf::MainFrm mainFrm;
    mainFrm.startUp();
    // `twinfold FILE...`: each saved list opens its results window once the program is up.
    // The names are taken as their bytes (LosslessText), so a list in a folder whose name is
    // not UTF-8 opens too.
    const QStringList lists = tf::LosslessArguments(argc, argv);
    if (!lists.isEmpty())
        QTimer::singleShot(0, &mainFrm, [&mainFrm, lists] {
            for (const QString &list : lists)
                mainFrm.openList(list);
        });
    const int rc = app.exec();
    tf::SetDialogs(nullptr);
    return rc;
}
