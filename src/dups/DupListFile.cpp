// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/DupListFile.h"

#include "app/NumberForms.h"
#include "dups/DupResults.h"

namespace tf {

QByteArray DupListText(const DupResults &results)
{
    const QByteArray crlf("\r\n");
    QByteArray out;
    out += QStringLiteral("Twinfold - List Of Duplicate Files (%1 duplicates)")
               .arg(GroupedForm0(results.DupTotal))
               .toUtf8();
    out += crlf;
    out += crlf;
    for (int p = 0; p <= results.DupPartCount; ++p) {
        const TreeModel &t = results.part(p);
        for (int i = 1; i <= t.nodeCount(); ++i) {
            if (t.childrenCount(i) > 0) {
                out += crlf;
                out += t.text(i).toUtf8();
            } else {
                out += '\t';
                out += t.text(i).toUtf8();
            }
            out += crlf;
        }
    }
    out += crlf;
    out += "Twinfold - End Of List";
    out += crlf;
    return out;
}

ListFileResult WriteDupList(const QString &fileName, const DupResults &results)
{
    return WriteListFile(fileName, DupListText(results));
}

} // namespace tf
