// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "paths/PathBook.h"
#include "paths/SlotTable.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QStringList>
#include <QTimer>
#include <QVarLengthArray>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace tf {

// The picture keys of the two result trees: a group node is Closed (Open while expanded), a file
// node a Leaf, a file marked for deletion Marked, a file of a reference target Locked (never
// marked), a file that shares its group's storage since it was replaced with a link Shared, and
// in the same-name tree a file that is also in a duplicate group Dup.
namespace Picture {
inline const QString Closed = QStringLiteral("closed");
inline const QString Open = QStringLiteral("open");
inline const QString Leaf = QStringLiteral("leaf");
inline const QString Marked = QStringLiteral("fire");
inline const QString Dup = QStringLiteral("dup");
inline const QString Locked = QStringLiteral("lock");
inline const QString Shared = QStringLiteral("shared");
} // namespace Picture

// The tree control's node collection, as the duplicate and same-name windows use it: a flat,
// ordered collection numbered from 1 in the order of adding, where removing a node closes the
// gap. A node has an optional unique key, a text, a picture key, an expanded-picture key (shown
// while it is expanded), a parent, its children, and expanded and selected flags. Children stand
// directly behind their parent. It is also the item model a tree view shows (TreeControl).
//
// Top-level nodes are the groups (they hold the keys and the children); their children are the
// files. A file node added by its path alone (addFile) keeps no text: its text is formed from its
// path when it is asked for (the view asks for the rows it draws), by the collection's file text
// form. A text set on a file node is kept only where it differs from the formed one.
//
// The nodes are kept small, for trees of a million files: each node is 16 bytes in one list in
// position order (a file node's path as its place in a book, its picture keys and flags; a group
// node its group's number), a group's part (key, text, counts, tag) about 40 bytes more, keys
// and texts in blocks of bytes, the key table a list of group numbers. A file node's parent is
// found from the position list (the group before it whose children reach it); the view's index
// of a file node names its group by number, so it stays good while other rows come and go.
//
// While a pass fills the collection it may hold back its additions from the view (setBatching):
// the new rows reach the view together, at most every BatchIntervalMs, so that the view lays
// its rows out and draws them once per batch instead of once per added row. The collection's
// own numbering sees every node at once.
class TreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The picture key shown now (the expanded picture while expanded).
    static constexpr int PictureRole = Qt::UserRole + 1;
    static constexpr int BatchIntervalMs = 200;

    explicit TreeModel(QObject *parent = nullptr);
    ~TreeModel() override;

    int nodeCount() const { return int(m_nodes.size()); }

    // Appends a top-level node; gives its position. A key already in use is refused (0).
    int addTopLevel(const QString &key, const QString &text, const QString &picture);
    // Adds a node as the last child of the node with parentKey; gives its position (0 when
    // there is no such parent).
    // `path` is the exact bytes of the file a file node names (its text is the display form).
    int addChild(const QString &parentKey, const QString &text, const QString &picture,
                 const QByteArray &path = QByteArray());
    // Adds a file node naming `path` as the last child of the node with parentKey, its text
    // formed from the path when asked for; gives its position (0 when there is no such parent).
    int addFile(const QString &parentKey, const QByteArray &path, const QString &picture);
    // The same for a path named in a path book: the node keeps the place, not a copy.
    int addFile(const QString &parentKey, const PathRef &path, const QString &picture);
    // How a file node's text is formed from its path (by default QFile::decodeName).
    void setFileTextForm(std::function<QString(const QByteArray &path)> form);
    // How a file node's picture is shown: given its path and the picture key it was given, the
    // key to show (by default the one given). The duplicate window shows its marks so, as a
    // view of its mark set.
    void setFilePictureForm(std::function<QString(const PathRef &path, const QString &given)> form);
    // What the file picture form gives may have changed: the view draws its rows again
    // (picturesChanged).
    void formedPicturesChanged() { emit picturesChanged(); }

    QString key(int pos) const;
    // A number the owner keeps with the top-level node of this key (-1 until given, and when
    // no node has the key), such as the place of the group it shows in a result set.
    int tagOfKey(const QString &key) const;
    void setTagOfKey(const QString &key, int tag);
    QString text(int pos) const { return textOf(pos); }
    // The exact bytes of the path a file node names; empty for group nodes.
    QByteArray path(int pos) const { return pathOf(entry(pos)); }
    // The same as the place the node names, without forming the path.
    PathRef pathRef(int pos) const;
    void setPath(int pos, const QByteArray &path);
    void setText(int pos, const QString &text);
    // The picture shown (for a file node, as the file picture form gives it).
    QString picture(int pos) const;
    void setPicture(int pos, const QString &picture);
    QString expandedPicture(int pos) const { return pictureName(entry(pos).expandedPicture); }
    void setExpandedPicture(int pos, const QString &picture);
    int childrenCount(int pos) const;
    // The position of the node's parent, 0 for a top-level node.
    int parentPosition(int pos) const;
    bool isExpanded(int pos) const { return entry(pos).flags & Expanded; }
    void setExpanded(int pos, bool expanded);
    // Expands the node's ancestors and asks the view to scroll to it.
    void makeVisible(int pos);
    // The position of the node with this key, 0 when none has it.
    int positionOfKey(const QString &key) const;

    // The selected node's position, 0 when none is selected.
    int selected() const;
    // Selects the node: hands the view every node held back, then asks it to make the node
    // current.
    void select(int pos);
    // Notes the node the view made current as the selected one, changing nothing else.
    void noteSelected(int pos);

    // Removes the node at pos and all its children; the nodes behind move up.
    void remove(int pos);
    void clear();

    // Whether node texts may be edited in place (through the view).
    void setEditable(bool editable) { m_editable = editable; }

    // While on, additions reach the view in batches (at most every BatchIntervalMs, and when
    // anything else changes); turning it off hands the view whatever is still held back.
    void setBatching(bool on);
    bool isBatching() const { return m_batching; }
    // Hands the view every node it has not been told of yet.
    void publish();

    // Positions for the view.
    QModelIndex indexOfPosition(int pos) const;
    int positionOfIndex(const QModelIndex &index) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void makeVisibleRequested(const QModelIndex &index);
    void selectRequested(const QModelIndex &index);
    void expandedChanged(const QModelIndex &index, bool expanded);
    // The pictures of any number of rows may have changed (formedPicturesChanged).
    void picturesChanged();

private:
    // A file node naming the path (exact bytes or a place in a book) under the group of parentKey.
    template <typename Path>
    int addFileNamed(const QString &parentKey, const Path &path, const QString &picture);
    // Texts kept in blocks of bytes: one byte a character where every character of the text
    // fits in one (Latin-1), else the text's UTF-16 units (wide). A text in use keeps its place;
    // one that changes takes new room, and the room of texts no longer in use is given back by
    // moving the texts still in use together (compactTextsIfWorthIt).
    class TextArena
    {
    public:
        struct Place
        {
            quint32 at = 0;   // the block (high 16 bits) and the offset in it (low 16 bits)
            quint32 size = 0; // in bytes, WideBit set for UTF-16 units
        };
        static constexpr quint32 WideBit = 0x80000000u;

        // Stores `text` (nothing for an empty one).
        Place add(QStringView text);
        // Stores bytes already in the stored form.
        Place addBytes(QByteArrayView bytes, bool wide);
        // The stored form of `text`: one byte a character where every character fits in one
        // (put in `latin1`), else its UTF-16 units (`wide` set).
        static QByteArrayView storedForm(QStringView text, QVarLengthArray<char, 64> &latin1, bool &wide);
        QString text(Place p) const;
        QByteArrayView bytes(Place p) const;
        static bool isWide(Place p) { return p.size & WideBit; }
        // The room of a text no longer in use.
        void drop(Place p) { m_unused += p.size & ~WideBit; }
        quint64 unusedBytes() const { return m_unused; }
        quint64 usedBytes() const { return m_total - m_unused; }
        void clear();

    private:
        static constexpr quint32 BlockSize = 1u << 16, FirstBlockSize = 1u << 12;
        static constexpr size_t MostBlocks = 1u << 16;
        std::vector<std::unique_ptr<char[]>> m_blocks;
        // the small block being filled, its size and its room left
        quint32 m_current = 0, m_currentSize = 0, m_free = 0;
        quint64 m_total = 0, m_unused = 0;
    };

    // One node in position order: 16 bytes, no allocation of its own. A file node holds its
    // path's place in one of the collection's books; a group node the number of its group.
    // A file node's parent is the group before it whose children reach its position.
    struct Entry
    {
        quint32 folder = 0;     // file: the folder in its book; group: the group's number
        quint32 nameAt = 0;
        quint16 nameLength = 0;
        quint16 book = 0;       // in m_books, 0 for no path
        quint8 picture = 0, expandedPicture = 0; // in m_pictureNames
        quint8 flags = 0;
        quint8 unused = 0;
    };
    static constexpr quint8 IsGroup = 1, Expanded = 2, OwnText = 4;

    // What only a top-level node has, by its number (which stays while it lives: a view's
    // index of a file node names its group by it).
    struct Group
    {
        TextArena::Place key;
        TextArena::Place text;
        int count = 0; // its children, which stand directly behind it in position order
        int shown = 0; // of which the view has been told
        int tag = -1;
        int row = 0;   // among the top-level nodes
        mutable int pos = 0; // its position, while row < m_validTop
        bool pending = false; // among m_pendingGroups
        bool inUse = false;
    };

    Entry &entry(int pos) { return m_nodes[size_t(pos - 1)]; }
    const Entry &entry(int pos) const { return m_nodes[size_t(pos - 1)]; }
    static bool isGroup(const Entry &e) { return e.flags & IsGroup; }
    Group &group(quint32 id) { return m_groups[id]; }
    const Group &group(quint32 id) const { return m_groups[id]; }
    const Group &groupAtRow(int row) const { return m_groups[m_top[size_t(row)]]; }
    // The position of the group at this top-level row (numbering the groups before it first).
    int groupPosition(int row) const;
    // The top-level row of the group a node belongs to (itself for a group node).
    int groupRowOf(int pos) const;
    quint32 newGroup();

    // The key table: group numbers + 1 in open addressing, by the hash of the key's stored form.
    static size_t keyHash(QByteArrayView bytes, bool wide);
    quint32 findKey(const QString &key) const; // the group number + 1, 0 for none
    void insertKey(quint32 id);
    void eraseKey(quint32 id);
    void growKeys();

    // Books of the paths the nodes name, each with how many nodes name it.
    struct BookUse
    {
        QExplicitlySharedDataPointer<PathBook> book;
        quint32 uses = 0;
    };
    // Sets a file entry's path (and takes back what it named before).
    void setEntryPath(Entry &e, const PathRef &path);
    void setEntryPath(Entry &e, const QByteArray &path);
    void releasePath(Entry &e);
    quint16 bookIndex(const PathBook *book);
    QByteArray pathOf(const Entry &e) const;

    int nodeShownRow(int pos) const; // its row among its parent's rows, -1 while not shown
    bool shown(int pos) const { return nodeShownRow(pos) >= 0; }
    QModelIndex indexAt(int pos) const;
    void changed(int pos);
    QString textOf(int pos) const;
    void setTextOf(int pos, const QString &text);
    void dropText(TextArena::Place &p);
    void compactTextsIfWorthIt();
    // Own texts of file nodes, by position.
    std::vector<std::pair<int, TextArena::Place>>::iterator ownTextAt(int pos);
    std::vector<std::pair<int, TextArena::Place>>::const_iterator ownTextAt(int pos) const;
    // The nodes at `pos` and behind it moved by `by` (a node was inserted, or removed before).
    void positionsMoved(int pos, int by);
    quint8 pictureIndex(const QString &picture);
    QString pictureName(quint8 index) const { return m_pictureNames[index]; }
    // The picture a node shows: the expanded one while expanded (when it has one), a file
    // node's as the file picture form gives it.
    QString shownPicture(int pos, bool expandedToo) const;
    // Tells the view of new rows at once, or holds them back while batching.
    void groupAdded(quint32 id);
    void childAdded(quint32 id, int row);
    int insertChild(quint32 id, const Entry &e);

    std::deque<Entry> m_nodes;      // in position order
    std::deque<Group> m_groups;     // by number; the numbers of removed groups are used again
    std::vector<quint32> m_freeGroups;
    std::vector<quint32> m_top;     // the top-level nodes' groups, in order
    SlotTable m_keySlots; // group number + 1, 0 for an empty slot
    qsizetype m_keyCount = 0;
    TextArena m_texts;              // group keys and texts, file nodes' own texts
    std::vector<std::pair<int, TextArena::Place>> m_ownTexts; // ordered by position
    static constexpr quint16 OwnBook = 1;   // the book of paths given as bytes
    static constexpr quint16 FirstBook = 2; // 0: no path
    std::vector<BookUse> m_books = std::vector<BookUse>(FirstBook);
    std::vector<quint16> m_freeBooks;
    QHash<const PathBook *, quint16> m_bookOf;
    quint16 m_lastBook = 0;         // the book found last (a group's files share one)
    QStringList m_pictureNames{QString()};
    std::function<QString(const QByteArray &)> m_fileText;
    std::function<QString(const PathRef &, const QString &)> m_filePicture;
    int m_selected = 0;             // a position
    bool m_editable = false;
    // Groups before this top-level row know their positions; the others are numbered again,
    // in order, when asked for.
    mutable int m_validTop = 0;
    mutable int m_lastRow = 0;      // the group found last (walks go node by node)

    bool m_batching = false;
    int m_shownTop = 0;                 // top-level rows the view has been told of
    std::vector<quint32> m_pendingGroups; // shown groups with children not yet shown
    int m_pendingVisible = 0;           // the last node to scroll to once shown (a position)
    QTimer *m_batchTimer = nullptr;
};

} // namespace tf
