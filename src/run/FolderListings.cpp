// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/FolderListings.h"

namespace tf {

// A second listing for the same target and path replaces the first.
void FolderListings::keep(int target, const QByteArray &path, Listing listing)
{
    m_listings.insert(qMakePair(target, path), std::move(listing));
}

// On false both lists are left untouched, so the caller can fill them by listing the folder
// itself.
bool FolderListings::take(int target, const QByteArray &path, const FileId &id, NameList &files,
                          NameList &subFolders)
{
    const auto it = m_listings.find(qMakePair(target, path));
    if (it == m_listings.end())
        return false;
    const bool same = it->id == id;
    if (same) {
        files = unpack(it->files);
        subFolders = unpack(it->subFolders);
    }
    // A listing whose identity differs goes too; `same` is worked out before this because erasing
    // invalidates `it`.
    m_listings.erase(it);
    return same;
}

QByteArray FolderListings::pack(const NameList &names)
{
    qsizetype size = 0;
    for (const QByteArray &n : names)
        size += n.size() + 1;
    QByteArray out;
    out.reserve(size);
    for (const QByteArray &n : names) {
        out += n;
        out += '\0';
    }
    return out;
}

// Relies on the zero byte pack puts after each name: "a\0bc\0" gives "a", then "bc" from 2, and
// stops at 5.
NameList FolderListings::unpack(const QByteArray &packed)
{
    NameList names;
    qsizetype from = 0;
    while (from < packed.size()) {
        const qsizetype end = packed.indexOf('\0', from);
        names.append(packed.mid(from, end - from));
        from = end + 1;
    }
    return names;
}

} // namespace tf
