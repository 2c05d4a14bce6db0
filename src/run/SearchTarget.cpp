// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/SearchTarget.h"

namespace tf {

QString DefaultTargetText(const QString &mountPoint)
{
    QString folder = mountPoint;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("*.*");
}

} // namespace tf
