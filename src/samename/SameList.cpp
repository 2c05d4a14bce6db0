// SPDX-License-Identifier: GPL-3.0-or-later
#include "samename/SameList.h"

#include "app/NumberForms.h"
#include "dups/TreeModel.h"

#include <QFile>

namespace tf {

namespace {

void line(QByteArray &out, const QString &text)
{
    out += text.toUtf8();
    out += "\r\n";
}

} // namespace

QByteArray SameListText(const TreeModel &tree, qint64 sameTotal)
{
    QByteArray out;
    line(out, QStringLiteral("Twinfold - List Of Same Name Files (") + GroupedForm0(sameTotal) +
                  QStringLiteral(" of same name)"));
    line(out, QString());
    for (int i = 1; i <= tree.nodeCount(); ++i) {
        if (tree.childrenCount(i) > 0) {
            line(out, QString());
            line(out, tree.text(i));
        } else {
            line(out, QLatin1Char('\t') + tree.text(i));
        }
    }
    line(out, QString());
    line(out, QStringLiteral("Twinfold - End Of List"));
    return out;
}


} // namespace tf
