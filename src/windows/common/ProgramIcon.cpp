// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/ProgramIcon.h"

#include <QApplication>

// The built-in pictures are a resource of this static library; a static library's resources
// are registered by name, outside any namespace.
static void registerBuiltInIcon()
{
    Q_INIT_RESOURCE(ProgramIcon);
}

namespace tf {

namespace {

QIcon builtInIcon()
{
    registerBuiltInIcon();
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/twinfold/icons/twinfold-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

QIcon ProgramIcon()
{
    return QIcon::fromTheme(ProgramIconName, builtInIcon());
}

void SetDesktopIdentity()
{
    QApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(ProgramIconName);
}

} // namespace tf
