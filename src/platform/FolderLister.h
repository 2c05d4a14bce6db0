// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace tf {

// The service through which the walks see the file system: for a current folder and a current
// spec list it gives the names of the matching files and the paths of the sub-folders.
//
// Files are regular files only, hidden ones included; sub-folders are real directories only,
// hidden ones included, never links; a sub-folder that is the mount point of another file
// system is listed but cannot be entered, so no walk crosses into another file system. Both
// lists are in ascending order without regard to case, names equal that way in code-unit
// order. A file that matches two specs of the list is listed once.
class FolderLister
{
public:
    // What save() remembers and restore() puts back: folder, pattern and their listings.
    struct State
    {
        QString folder;
        QString pattern;
        QStringList allFiles;
        QStringList subFolders;
        QStringList files;
        bool filtered = false;
        std::shared_ptr<const int> folderFd; // the open folder, closed with its last holder
        quint64 device = 0;                  // the file system it lies on
    };

    QString pattern() const { return m.pattern; }
    QString folder() const { return m.folder; }

    // The file list is read again for the current folder with the new spec list.
    void setPattern(const QString &specs);
    // Enters the folder (with or without a trailing '/'). Fails when it cannot be entered;
    // the lister then stays where it was.
    bool setFolder(const QString &path);

    int fileCount() const;
    QString fileName(int i) const;
    int subFolderCount() const { return int(m.subFolders.size()); }
    // The full path of sub-folder i, without a trailing '/'.
    QString subFolder(int i) const;
    // The full paths of all sub-folders, in order.
    QStringList subFolderPaths() const;
    // The open folder's descriptor, for opening its files by name; -1 when none is open.
    int folderFd() const { return m.folderFd ? *m.folderFd : -1; }

    // The walks remember the lister's folder and pattern and put them back on the way out.
    // The listing comes back with them, so putting it back costs no second read.
    State save() const { return m; }
    void restore(State state) { m = std::move(state); }

    // Sorts names as the lister lists them.
    static void sortNames(QStringList &names);

private:
    void filter() const;
    mutable State m;
};

// Enters a folder with a spec list for the length of a scope, and puts the lister back as it
// was (folder, pattern and listing) at the scope's end: every level of a walk does this.
class FolderVisit
{
public:
    FolderVisit(FolderLister &lister, const QString &folder, const QString &specs)
        : m_lister(lister), m_saved(lister.save())
    {
        lister.setPattern(specs);
        m_entered = lister.setFolder(folder);
    }
    ~FolderVisit() { m_lister.restore(std::move(m_saved)); }
    FolderVisit(const FolderVisit &) = delete;
    FolderVisit &operator=(const FolderVisit &) = delete;

    // False when the folder could not be entered: it adds nothing, and its sub-folders are not
    // visited.
    bool entered() const { return m_entered; }

private:
    FolderLister &m_lister;
    FolderLister::State m_saved;
    bool m_entered = false;
};

// Listing of one folder without a lister: regular files and real sub-folder names, sorted.
// `subFolders` receives names (not paths). Gives false when the folder cannot be opened.
bool ReadFolder(const QString &path, QStringList *files, QStringList *subFolders,
                bool normalFilesOnly = false);

// The same for a folder opened relative to another open folder (AT_FDCWD for the current
// one); gives the folder's descriptor, or -1. The caller closes it. With `device`, it receives
// the folder's file system, and sub-folders are listed without looking at theirs (the caller
// checks them when it enters them).
int ReadFolderAt(int parentFd, const QString &path, QStringList *files, QStringList *subFolders,
                 bool normalFilesOnly, quint64 *device);

} // namespace tf
