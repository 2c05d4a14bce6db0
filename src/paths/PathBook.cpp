// SPDX-License-Identifier: GPL-3.0-or-later
#include "paths/PathBook.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>
#include <limits>

namespace tf {

quint32 PathBook::addFolder(QByteArrayView folderPath, FolderIdentity identity)
{
    Folder f;
    f.identity = identity;
    f.pathAt = m_folderBytes.size();
    f.namesFrom = m_names.size();
    f.pathLength = quint64(folderPath.size());
    m_folderBytes.insert(m_folderBytes.end(), folderPath.begin(), folderPath.end());
    m_folders.push_back(f);
    return quint32(m_folders.size() - 1);
}

PathPlace PathBook::addName(quint32 folder, QByteArrayView name)
{
    constexpr qsizetype longest = std::numeric_limits<quint16>::max();
    if (name.size() > longest) {
        // No file system lists a name this long; should one, the excess goes into a folder of
        // its own, so the path still reads back whole.
        QByteArray head = folderPath(folder).toByteArray();
        head += name.first(name.size() - longest);
        folder = addFolder(head); // not a folder of its own: no identity
        name = name.last(longest);
    }
    // A place counts from its folder's first name in 32 bits; beyond that the folder is
    // entered again.
    if (m_names.size() - m_folders[folder].namesFrom > std::numeric_limits<quint32>::max() - quint64(longest)) {
        const QByteArray path = folderPath(folder).toByteArray();
        folder = addFolder(path, m_folders[folder].identity);
    }
    PathPlace p;
    p.folder = folder;
    p.nameAt = quint32(m_names.size() - m_folders[folder].namesFrom);
    p.nameLength = quint16(name.size());
    m_names.insert(m_names.end(), name.begin(), name.end());
    return p;
}

PathPlace PathBook::add(QByteArrayView path, FolderIdentity identity)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArrayView folder = path.first(slash + 1);
    quint32 f;
    if (!m_folders.empty() && folderPath(quint32(m_folders.size() - 1)) == folder
        && m_folders.back().identity == identity)
        f = quint32(m_folders.size() - 1);
    else
        f = addFolder(folder, identity);
    return addName(f, path.sliced(slash + 1));
}

void PathBook::reserve(qsizetype folders, qsizetype folderBytes, qsizetype nameBytes)
{
    m_folders.reserve(m_folders.size() + size_t(std::max<qsizetype>(folders, 0)));
    m_folderBytes.reserve(m_folderBytes.size() + size_t(std::max<qsizetype>(folderBytes, 0)));
    m_names.reserve(m_names.size() + size_t(std::max<qsizetype>(nameBytes, 0)));
}

PathRef::PathRef(const QByteArray &path) : PathRef(path, FolderIdentity{}) {}

PathRef::PathRef(const QByteArray &path, FolderIdentity folderIdentity)
{
    if (path.isEmpty())
        return;
    m_book = new PathBook;
    const PathPlace p = m_book->add(path, folderIdentity);
    m_folder = p.folder;
    m_nameAt = p.nameAt;
    m_nameLength = p.nameLength;
}

QByteArray PathRef::bytes() const
{
    QByteArray out;
    formInto(out);
    return out;
}

void PathRef::formInto(QByteArray &out) const
{
    const QByteArrayView f = folder();
    const QByteArrayView n = name();
    if (f.isEmpty() && n.isEmpty()) {
        out.resize(0);
        return;
    }
    out.resize(f.size() + n.size());
    char *at = out.data();
    if (!f.isEmpty())
        std::memcpy(at, f.data(), size_t(f.size()));
    if (!n.isEmpty())
        std::memcpy(at + f.size(), n.data(), size_t(n.size()));
}

bool PathRef::equals(QByteArrayView path) const
{
    const QByteArrayView f = folder();
    const QByteArrayView n = name();
    return f.size() + n.size() == path.size() && path.first(f.size()) == f && path.sliced(f.size()) == n;
}

namespace {

// Walks a path given as two parts byte by byte.
struct Parts
{
    QByteArrayView a, b;
    qsizetype size() const { return a.size() + b.size(); }
    // The bytes from `at` on that lie in one part: their start and count.
    QByteArrayView from(qsizetype at) const { return at < a.size() ? a.sliced(at) : b.sliced(at - a.size()); }
};

} // namespace

int PathRef::compare(const PathRef &o) const
{
    const Parts x{folder(), name()};
    const Parts y{o.folder(), o.name()};
    qsizetype at = 0;
    const qsizetype common = std::min(x.size(), y.size());
    while (at < common) {
        const QByteArrayView px = x.from(at);
        const QByteArrayView py = y.from(at);
        const qsizetype n = std::min({px.size(), py.size(), common - at});
        if (n > 0) {
            if (const int c = std::memcmp(px.data(), py.data(), size_t(n)))
                return c;
        }
        at += n;
    }
    return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

namespace {

// Qt's hash of a short run of bytes loads whole 16-byte words around it; a name in the book
// lies among other names, so it is hashed from a zeroed copy with room on both sides.
size_t hashOf(QByteArrayView bytes, size_t seed)
{
    constexpr qsizetype room = 16, most = 128;
    if (bytes.size() > most)
        return qHashBits(bytes.data(), size_t(bytes.size()), seed);
    char copy[room + most + room] = {};
    if (!bytes.isEmpty())
        std::memcpy(copy + room, bytes.data(), size_t(bytes.size()));
    return qHashBits(copy + room, size_t(bytes.size()), seed);
}

} // namespace

size_t qHash(const PathRef &path, size_t seed) noexcept
{
    // The hash of the bytes after the whole path's last '/': the name part as stored, wherever
    // the book put the split (it splits at the last '/' for every name a folder can hold).
    const QByteArrayView name = path.name();
    const QByteArrayView folder = path.folder();
    if (!name.contains('/') && (folder.isEmpty() || folder.endsWith('/')))
        return hashOf(name, seed);
    const QByteArray whole = path.bytes();
    return hashOf(QByteArrayView(whole).sliced(whole.lastIndexOf('/') + 1), seed);
}

} // namespace tf
