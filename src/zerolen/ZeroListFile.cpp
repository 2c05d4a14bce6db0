// SPDX-License-Identifier: GPL-3.0-or-later
#include "zerolen/ZeroListFile.h"

#include "app/NumberForms.h"

#include <QFile>

namespace tf {

QByteArray ZeroListText(const QStringList &fullPaths)
{
    const qsizetype n = fullPaths.size();
    const QString count = GroupedForm0(n) + QStringLiteral(" file") + (n > 1 ? QStringLiteral("s") : QString());
    QByteArray out;
    out += (QStringLiteral("Twinfold - List Of Zero Length Files (") + count + QStringLiteral(")")).toUtf8();
    out += "\r\n\r\n";
    for (const QString &path : fullPaths) {
        out += QFile::encodeName(path);
        out += "\r\n";
    }
    out += "\r\nTwinfold - End Of List\r\n";
    return out;
}


} // namespace tf
