// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace tf {

// The trash folders a search never enters: the home trash (HomeTrashFolder, known by its
// device and inode, links followed), and at the top folder of any mount the folders named
// ".Trash" (the shared one, holding every user's .Trash/$uid) and ".Trash-" followed by digits
// (a user's own). Their files are the user's trash, not files to compare or act on: a twin in
// the trash is no copy to keep, and trashing a file of the trash would orphan its record.
class TrashFolders
{
public:
    // Looks up the home trash as it is now.
    TrashFolders();

    // Whether the folder `name` of the folder open as `parentFd` is a trash folder: it is one
    // of the names above and its parent is a mount's top folder (asked only for those names).
    bool isTopTrash(int parentFd, QByteArrayView name) const;
    // Whether the folder with this device and inode is the home trash.
    bool isHomeTrash(quint64 device, quint64 inode) const
    {
        return m_homeKnown && device == m_homeDevice && inode == m_homeInode;
    }
    // Whether the folder open as `fd` is a trash folder or lies inside one: it and each folder
    // above it (through "..") is looked at.
    bool isInTrash(int fd) const;

    // ".Trash" or ".Trash-" and one digit or more.
    static bool isTrashName(QByteArrayView name);
    // Whether the folder open as `fd` is the top folder of a mount (the root included).
    static bool isMountTop(int fd);

private:
    bool m_homeKnown = false;
    quint64 m_homeDevice = 0;
    quint64 m_homeInode = 0;
};

} // namespace tf
