// SPDX-License-Identifier: GPL-3.0-or-later
#include "zerolen/ZeroListFile.h"

#include "app/NumberForms.h"


namespace tf {

// Gathers the paths into one list body and gives it to ListFileText with a title that states their
// count. The title says "file" for 0 or 1 path and "files" from 2 on.
QByteArray ZeroListText(const QList<QByteArray> &fullPaths)
{
    const qsizetype n = fullPaths.size();
    QByteArray body;
    for (const QByteArray &path : fullPaths)
        AppendListPath(body, QByteArray(), path);
    return ListFileText(QStringLiteral("Twinfold - List Of Zero Length Files (") + GroupedForm0(n)
                            + QStringLiteral(" file") + (n > 1 ? QStringLiteral("s") : QString())
                            + QStringLiteral(")"),
                        body);
}


} // namespace tf
