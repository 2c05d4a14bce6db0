// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ListFileWriter.h"

#include <QFile>

namespace tf {

ListFileResult WriteListFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return ListFileResult::NotCreated;
    bool whole = file.write(bytes) == bytes.size();
    whole = file.flush() && whole;
    file.close();
    whole = whole && file.error() == QFileDevice::NoError;
    return whole ? ListFileResult::Written : ListFileResult::NotWritten;
}

} // namespace tf
