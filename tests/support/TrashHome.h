// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace tf::test {

// A home of its own for the test: HOME and XDG_DATA_HOME point into a temporary folder (in the
// system's temporary folder, or in `under`), and the data folder does not exist yet (the trash
// operation has to create it).
class TrashHome
{
public:
    explicit TrashHome(const QString &under = QString())
        : m_dir((under.isEmpty() ? QDir::tempPath() : under) + QStringLiteral("/home-XXXXXX")),
          m_oldHome(qgetenv("HOME")), m_oldData(qgetenv("XDG_DATA_HOME")),
          m_hadData(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    }
    ~TrashHome()
    {
        qputenv("HOME", m_oldHome);
        if (m_hadData)
            qputenv("XDG_DATA_HOME", m_oldData);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    QString dataHome() const { return m_dir.path() + QStringLiteral("/data"); }
    // The home trash folder.
    QString trash() const { return dataHome() + QStringLiteral("/Trash"); }
    QStringList trashed() const
    {
        return QDir(dataHome() + QStringLiteral("/Trash/files"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
    QStringList infos() const
    {
        return QDir(dataHome() + QStringLiteral("/Trash/info"))
            .entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // The original path the trash recorded for a name in its files folder.
    QString trashedFrom(const QString &name) const
    {
        QFile f(dataHome() + QStringLiteral("/Trash/info/") + name + QStringLiteral(".trashinfo"));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("Path="))
                return QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(5)));
        return QString();
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome, m_oldData;
    bool m_hadData;
};

} // namespace tf::test
