// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileAccess.h"
#include "platform/FolderLister.h"

#include <QByteArray>
#include <QHash>
#include <QPair>

namespace tf {

// What one walk listed, kept for a later walk over the same targets (the counting walk's
// listings for the loading walk): for each folder entered, by target and path, its identity,
// its matching files and its sub-folders, the names packed in one array each. A later walk
// that finds a folder here, and still the same folder, takes its names from here instead of
// listing it again; each listing is used once and then freed.
class FolderListings
{
public:
    struct Listing
    {
        FileId id;
        QByteArray files;      // the matching files, each name followed by a zero byte
        QByteArray subFolders; // the same for the sub-folders
    };

    void clear() { m_listings.clear(); }
    void keep(int target, const QByteArray &path, Listing listing);
    // The listing of that folder if one was kept and the folder is still `id`; it is removed.
    bool take(int target, const QByteArray &path, const FileId &id, NameList &files, NameList &subFolders);

    static QByteArray pack(const NameList &names);
    static NameList unpack(const QByteArray &packed);

private:
    QHash<QPair<int, QByteArray>, Listing> m_listings;
};

} // namespace tf
