// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace tf {

// Names and paths as the file system gives them: bytes, never text. Text is made of them only
// to show them (QFile::decodeName) and to match them against wildcard specs.
using NameList = QList<QByteArray>;

// The service through which the walks see the file system: for a current folder and a current
// spec list it gives the names of the matching files and the paths of the sub-folders.
//
// Files are regular files only, hidden ones included; sub-folders are real directories only,
// hidden ones included, never links; a sub-folder that is the mount point of another file
// system is listed but cannot be entered, so no walk crosses into another file system. Both
// lists are in ascending order without regard to case, names equal that way in exact order
// (SortNames). A file that matches two specs of the list is listed once.
class FolderLister
{
public:
    // What save() remembers and restore() puts back: folder, pattern and their listings.
    struct State
    {
        QByteArray folder;
        QString pattern;
        NameList allFiles;
        NameList subFolders;
        NameList files;
        bool filtered = false;
        std::shared_ptr<const int> folderFd; // the open folder, closed with its last holder
        quint64 device = 0;                  // the file system it lies on
    };

    QString pattern() const { return m.pattern; }
    // The folder's display form, and its exact bytes.
    QString folder() const;
    QByteArray folderPath() const { return m.folder; }

    // The file list is read again for the current folder with the new spec list.
    void setPattern(const QString &specs);
    // Enters the folder (with or without a trailing '/'). Fails when it cannot be entered;
    // the lister then stays where it was. A sub-folder of the current folder is opened
    // relative to it and never through a link.
    bool setFolder(const QByteArray &path);
    bool setFolder(const QString &path);

    int fileCount() const;
    QByteArray fileName(int i) const;
    int subFolderCount() const { return int(m.subFolders.size()); }
    // The full path of sub-folder i, without a trailing '/'.
    QByteArray subFolder(int i) const;
    // The full paths of all sub-folders, in order.
    NameList subFolderPaths() const;
    // The open folder's descriptor, for opening its files by name; -1 when none is open.
    int folderFd() const { return m.folderFd ? *m.folderFd : -1; }

    // The walks remember the lister's folder and pattern and put them back on the way out.
    // The listing comes back with them, so putting it back costs no second read.
    State save() const { return m; }
    void restore(State state) { m = std::move(state); }

    // Sorts names as the lister lists them (the display names of the target editor).
    static void sortNames(QStringList &names);

private:
    void filter() const;
    mutable State m;
};

// Sorts names as the lister lists them: without regard to case (the case folding of their
// text form), then by exact text, then by exact bytes, so the order is total for any bytes.
void SortNames(NameList &names);

// The compiled form of a spec list: which names of a listing match.
class SpecMatcher
{
public:
    explicit SpecMatcher(const QString &specs);
    bool matches(const QByteArray &name) const;
    // The matching names of `names`, in their order.
    NameList matching(const NameList &names) const;

private:
    QStringList m_specs;
    bool m_all = false;
};

// Lists the open folder `dfd` from its start: the names of its regular files and of its real
// sub-folders (not of links), each sorted. Without `device`, sub-folders on another file
// system (mount points) are left out; with it, it receives the folder's own file system and
// sub-folders are listed without looking at theirs (the caller checks them when it enters
// them). Gives 0, or the errno of a read that failed (the names read before it are kept).
int ListOpenFolder(int dfd, NameList *files, NameList *subFolders, bool normalFilesOnly,
                   quint64 *device);

// The same with the folder's file system known to the caller (from its own status of the
// folder): no status call of the folder, sub-folders listed without looking at theirs.
int ListOpenFolderOn(int dfd, quint64 device, NameList *files, NameList *subFolders);

// Listing of one folder by its path: regular files and real sub-folder names, sorted, as
// lossless texts (platform/LosslessText.h: a name that is not UTF-8 keeps its bytes; ShownText
// gives its display form), for the target editor. Gives false when the folder cannot be
// opened. The path is a lossless text too: a folder whose name is not UTF-8 is found.
bool ReadFolder(const QString &path, QStringList *files, QStringList *subFolders,
                bool normalFilesOnly = false);

} // namespace tf
