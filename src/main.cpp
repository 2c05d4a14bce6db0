// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainFrm.h"
#include "platform/QtDialogs.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Twinfold"));
    tf::QtDialogs dialogs;
    tf::SetDialogs(&dialogs);
    tf::MainFrm mainFrm;
    mainFrm.startUp();
    const int rc = app.exec();
    tf::SetDialogs(nullptr);
    return rc;
}
