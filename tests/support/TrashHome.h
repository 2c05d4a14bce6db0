// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace tf::test {

// A home of its own for the test: HOME and XDG_DATA_HOME point into a temporary folder, and the
// data folder does not exist yet (the trash operation has to create it).
class TrashHome
{
public:
    TrashHome()
        : m_oldHome(qgetenv("HOME")), m_oldData(qgetenv("XDG_DATA_HOME")),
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

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome, m_oldData;
    bool m_hadData;
};

} // namespace tf::test
