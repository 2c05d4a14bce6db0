// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <utility>

namespace tf {

// A path as the file table keeps it: the exact bytes the file system names it by (for a valid
// UTF-8 name these take half the room of the program's 16-bit text). A table of a million
// files holds a million of them. It reads back as text wherever text is wanted.
class StoredPath
{
public:
    StoredPath() = default;
    explicit StoredPath(const QString &path) : m_encoded(exact(path)) {}
    StoredPath &operator=(const QString &path)
    {
        m_encoded = exact(path);
        return *this;
    }
    // The exact bytes of a path, as the file system names it (the walks build them so).
    explicit StoredPath(QByteArray path) : m_encoded(exact(std::move(path))) {}
    StoredPath &operator=(QByteArray path)
    {
        m_encoded = exact(std::move(path));
        return *this;
    }

    QString toString() const { return QFile::decodeName(m_encoded); }
    operator QString() const { return toString(); }

    const QByteArray &encoded() const { return m_encoded; }
    bool isEmpty() const { return m_encoded.isEmpty(); }
    bool operator==(const StoredPath &other) const { return m_encoded == other.m_encoded; }

private:
    // The encoding is made in room for the worst case; the copy kept takes only what it needs
    // (shrinking it in place would leave a hole beside every record).
    static QByteArray exact(const QString &path)
    {
        const QByteArray worstCase = QFile::encodeName(path);
        return QByteArray(worstCase.constData(), worstCase.size());
    }
    static QByteArray exact(QByteArray &&path)
    {
        if (path.capacity() == path.size())
            return std::move(path);
        return QByteArray(path.constData(), path.size());
    }

    QByteArray m_encoded;
};

} // namespace tf
