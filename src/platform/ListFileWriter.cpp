// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ListFileWriter.h"

#include "platform/Dialogs.h"

#include <QFile>

namespace tf {

QByteArray ListFileText(const QString &header, const QByteArray &body)
{
    QByteArray out;
    AppendListLine(out, header);
    AppendListLine(out, QString());
    out += body;
    AppendListLine(out, QString());
    AppendListLine(out, QStringLiteral("Twinfold - End Of List"));
    return out;
}

void AppendListLine(QByteArray &body, const QString &text)
{
    body += QFile::encodeName(text);
    body += "\r\n";
}

void AppendListPath(QByteArray &body, const QByteArray &prefix, const QByteArray &path)
{
    body += prefix;
    body += path;
    body += "\r\n";
}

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

bool SaveListAs(const QString &title, QString &lastName, const std::function<QByteArray()> &text,
                const std::function<void(bool)> &busy)
{
    for (;;) {
        SaveRequest request;
        request.title = title;
        request.filter = QStringLiteral("Text Files(*.txt);;All Files(*)");
        request.defaultSuffix = QStringLiteral("TXT");
        request.initialName = lastName;
        request.confirmOverwrite = true;
        const std::optional<QString> name = Dialogs().saveFileName(request);
        if (!name)
            return false;
        lastName = *name;

        if (busy)
            busy(true);
        const ListFileResult written = WriteListFile(*name, text());
        if (busy)
            busy(false);
        switch (written) {
        case ListFileResult::Written:
            return true;
        case ListFileResult::NotCreated:
            if (Dialogs().message(QStringLiteral("Unable to create file"), QStringLiteral("Save"),
                                  Buttons::RetryCancel, Icon::Critical) == Answer::Retry)
                continue;
            return false;
        case ListFileResult::NotWritten:
            Dialogs().message(QStringLiteral("Unable to write the whole list to %1; the file may be incomplete.")
                                  .arg(*name),
                              QStringLiteral("Save"), Buttons::Ok, Icon::Critical);
            return false;
        }
        return false;
    }
}

} // namespace tf
