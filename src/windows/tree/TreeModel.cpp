// SPDX-License-Identifier: GPL-3.0-or-later
// The tree model's node list: the nodes in position order (16 bytes each), their paths in the
// collection's path books, the groups and their children, and the batching that holds
// additions back from the view until they are published; then reading and changing nodes.
// The texts are stored by TreeTexts.cpp, the keys found by TreeKeys.cpp, and the view is
// served by TreeModelAdapter.cpp.
#include "windows/tree/TreeModel.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <limits>

namespace tf {

namespace {

// Positions are derived, not stored: a group's position follows from the child counts before it,
// and a file's parent is the group whose range reaches it. An addition enters the node list and
// the key table first, and only then is announced, either at once or by publish(). The counts of
// what the view has been told are therefore kept apart from the real ones, and rows are announced
// from those. Whatever shifts positions must also lower m_validTop and move the own texts, the
// selection and the pending scroll target. Removal publishes first, so that real and shown rows
// agree while rows are taken out.
constexpr quint32 NoPlace = std::numeric_limits<quint32>::max();

} // namespace

// ---- paths ----

quint16 TreeModel::bookIndex(const PathBook *book)
{
    // The files of one group tend to share a book, so the last answer is tried before the hash.
    // When m_lastBook is 0, or names a released book, that slot holds a null pointer and cannot
    // match a real book.
    if (m_books[m_lastBook].book.data() == book)
        return m_lastBook;
    if (const auto it = m_bookOf.constFind(book); it != m_bookOf.constEnd())
        return m_lastBook = *it;
    quint16 at = 0;
    if (!m_freeBooks.empty()) {
        // A released number is used again before the list grows, since an entry has only 16 bits
        // for it.
        at = m_freeBooks.back();
        m_freeBooks.pop_back();
    } else if (m_books.size() <= std::numeric_limits<quint16>::max()) {
        at = quint16(m_books.size());
        m_books.emplace_back();
    } else {
        // Number 0 means no path, so setEntryPath can tell this result from a real book and falls
        // back to copying the bytes.
        return 0; // every number is taken
    }
    m_books[at].book = QExplicitlySharedDataPointer<PathBook>(const_cast<PathBook *>(book));
    // The count starts at 0 because the caller adds the use once it has written the entry.
    m_books[at].uses = 0;
    m_bookOf.insert(book, at);
    return m_lastBook = at;
}

// Takes back the entry's use of its book and lets the book go with its last use. The folder field
// is zeroed too, and in a group node that field is the group's number, so a caller that still
// needs the number must copy it first.
void TreeModel::releasePath(Entry &e)
{
    if (e.book != 0) {
        BookUse &b = m_books[e.book];
        if (--b.uses == 0) {
            // The hash entry goes first, because its key is the pointer that reset() clears.
            m_bookOf.remove(b.book.data());
            b.book.reset();
            if (e.book != OwnBook) // the own book's number stays kept for it
                m_freeBooks.push_back(e.book);
        }
    }
    e.book = 0;
    e.folder = e.nameAt = 0;
    e.nameLength = 0;
}

// Names the path by its place in the caller's book. The use counted here keeps the collection's
// reference to that book until releasePath takes the last one back. An empty path leaves the entry
// with book 0.
void TreeModel::setEntryPath(Entry &e, const PathRef &path)
{
    releasePath(e);
    if (path.isEmpty())
        return;
    const quint16 at = bookIndex(path.book());
    if (at == 0) {
        // With a number for every book already given, the path is kept in the collection's own.
        setEntryPath(e, path.bytes());
        return;
    }
    const PathPlace p = path.place();
    e.book = at;
    e.folder = p.folder;
    e.nameAt = p.nameAt;
    e.nameLength = p.nameLength;
    ++m_books[at].uses;
}

void TreeModel::setEntryPath(Entry &e, const QByteArray &path)
{
    releasePath(e);
    if (path.isEmpty())
        return;
    BookUse &own = m_books[OwnBook];
    // The own book is made on first use, and again after releasePath let it go with its last path.
    // Its number is fixed, so it needs no search for a free one.
    if (!own.book) {
        own.book = new PathBook;
        m_bookOf.insert(own.book.data(), OwnBook);
    }
    const PathPlace p = own.book->add(path);
    e.book = OwnBook;
    e.folder = p.folder;
    e.nameAt = p.nameAt;
    e.nameLength = p.nameLength;
    ++own.uses;
}

QByteArray TreeModel::pathOf(const Entry &e) const
{
    if (e.book == 0)
        return QByteArray();
    const PathBook *b = m_books[e.book].book.data();
    const QByteArrayView folder = b->folderPath(e.folder);
    const QByteArrayView name = b->nameOf(PathPlace{e.folder, e.nameAt, e.nameLength});
    // Folder and name are joined with nothing between them, so any separator has to be part of one
    // of the two. The buffer starts uninitialized, and the two copies together fill it exactly.
    QByteArray out(folder.size() + name.size(), Qt::Uninitialized);
    // An empty view may hold a null pointer, which memcpy must not be given even for a length of
    // 0.
    if (!folder.isEmpty())
        std::memcpy(out.data(), folder.data(), size_t(folder.size()));
    if (!name.isEmpty())
        std::memcpy(out.data() + folder.size(), name.data(), size_t(name.size()));
    return out;
}

PathRef TreeModel::pathRef(int pos) const
{
    const Entry &e = entry(pos);
    if (e.book == 0)
        return PathRef();
    return PathRef(m_books[e.book].book, PathPlace{e.folder, e.nameAt, e.nameLength});
}

// ---- positions ----

TreeModel::TreeModel(QObject *parent) : QAbstractItemModel(parent)
{
    m_batchTimer = new QTimer(this);
    // The timer runs once per batch. Additions start it only when it is idle and never restart it,
    // so a steady stream of them cannot put the publishing off.
    m_batchTimer->setSingleShot(true);
    m_batchTimer->setInterval(BatchIntervalMs);
    connect(m_batchTimer, &QTimer::timeout, this, &TreeModel::publish);
}

TreeModel::~TreeModel() = default;

// Extends the numbered groups up to this row and leaves later ones alone. Rows below m_validTop
// have a correct pos, so each step needs only its predecessor: a first group at 1 with 3 children
// puts the second at 1 + 1 + 3 = 5. The row must exist in m_top.
int TreeModel::groupPosition(int row) const
{
    // Each group stands behind the one before it and its children.
    while (m_validTop <= row) {
        const int r = m_validTop;
        const Group &g = groupAtRow(r);
        if (r == 0) {
            g.pos = 1;
        } else {
            const Group &before = groupAtRow(r - 1);
            g.pos = before.pos + 1 + before.count;
        }
        ++m_validTop;
    }
    return groupAtRow(row).pos;
}

// Tries the group found last and its two neighbours, then numbers groups as far as needed and
// searches them by halves. m_lastRow is only a hint: covers() checks it against current positions,
// so a stale value costs time but gives no wrong answer.
int TreeModel::groupRowOf(int pos) const
{
    const Entry &e = entry(pos);
    if (isGroup(e))
        return group(e.folder).row;
    const int top = int(m_top.size());
    auto covers = [&](int r) {
        const int at = groupPosition(r);
        return at < pos && pos <= at + groupAtRow(r).count;
    };
    // A walk node by node meets the group found last, or the one behind or before it.
    const int last = m_lastRow;
    if (last < top && last < m_validTop) {
        if (covers(last))
            return last;
        if (last + 1 < top && covers(last + 1))
            return m_lastRow = last + 1;
        if (last > 0 && covers(last - 1))
            return m_lastRow = last - 1;
    }
    // Number the groups up to the one that reaches pos, then look among them.
    while (m_validTop < top) {
        if (m_validTop > 0) {
            const Group &g = groupAtRow(m_validTop - 1);
            // This group's range reaches pos, so the groups behind it need no numbers for this
            // search.
            if (g.pos + g.count >= pos)
                break;
        }
        groupPosition(m_validTop);
    }
    int lo = 0, hi = m_validTop - 1; // the last group at or before pos
    while (lo < hi) {
        // The middle is rounded up because lo = mid must make progress: with lo 0 and hi 1,
        // rounding down would give 0 forever. For groups at 1, 5 and 6 and pos 7, mid is 1, then
        // 2, and the search ends at row 2.
        const int mid = lo + (hi - lo + 1) / 2;
        if (groupAtRow(mid).pos <= pos)
            lo = mid;
        else
            hi = mid - 1;
    }
    return m_lastRow = lo;
}

// Adding the same amount to every own text from pos on keeps the list sorted, as ownTextAt needs.
// A selection or scroll target of 0 means none and stays 0, since positions start at 1.
void TreeModel::positionsMoved(int pos, int by)
{
    for (auto it = ownTextAt(pos); it != m_ownTexts.end(); ++it)
        it->first += by;
    if (m_selected >= pos)
        m_selected += by;
    if (m_pendingVisible >= pos)
        m_pendingVisible += by;
}

// Gives the first own text at or behind pos, which may belong to another node or be the end. Only
// a node with the OwnText flag is sure to find its own here.
std::vector<std::pair<int, TreeModel::TextArena::Place>>::iterator TreeModel::ownTextAt(int pos)
{
    return std::lower_bound(m_ownTexts.begin(), m_ownTexts.end(), pos,
                            [](const auto &own, int p) { return own.first < p; });
}

std::vector<std::pair<int, TreeModel::TextArena::Place>>::const_iterator TreeModel::ownTextAt(int pos) const
{
    return std::lower_bound(m_ownTexts.begin(), m_ownTexts.end(), pos,
                            [](const auto &own, int p) { return own.first < p; });
}

int TreeModel::nodeShownRow(int pos) const
{
    const Entry &e = entry(pos);
    if (isGroup(e)) {
        const int row = group(e.folder).row;
        // A group the view has not been told of has a row in m_top but none in the view; the same
        // test against the group's shown count is made for files below.
        return row < m_shownTop ? row : -1;
    }
    const int g = groupRowOf(pos);
    if (g >= m_shownTop)
        return -1;
    const int row = pos - groupPosition(g) - 1;
    return row < groupAtRow(g).shown ? row : -1;
}

QModelIndex TreeModel::indexAt(int pos) const
{
    const Entry &e = entry(pos);
    if (isGroup(e))
        return createIndex(group(e.folder).row, 0, quintptr(0));
    const int g = groupRowOf(pos);
    // The internal id is the group's number plus 1, leaving 0 for top-level nodes. It is the
    // number and not the row, because rows shift when an earlier group is removed while the number
    // stays.
    return createIndex(pos - groupPosition(g) - 1, 0, quintptr(m_top[size_t(g)]) + 1);
}

void TreeModel::setFileTextForm(std::function<QString(const QByteArray &path)> form)
{
    m_fileText = std::move(form);
}

void TreeModel::setFilePictureForm(std::function<QString(const PathRef &, const QString &)> form)
{
    m_filePicture = std::move(form);
    emit picturesChanged();
}

QString TreeModel::picture(int pos) const
{
    return shownPicture(pos, false);
}

QString TreeModel::shownPicture(int pos, bool expandedToo) const
{
    const Entry &e = entry(pos);
    // Picture index 0 is the empty name and stands for no expanded picture, in which case the node
    // keeps its normal one.
    if (expandedToo && (e.flags & Expanded) && e.expandedPicture)
        return pictureName(e.expandedPicture);
    if (m_filePicture && !isGroup(e))
        return m_filePicture(pathRef(pos), pictureName(e.picture));
    return pictureName(e.picture);
}

quint32 TreeModel::newGroup()
{
    if (m_freeGroups.empty()) {
        m_groups.emplace_back();
        return quint32(m_groups.size() - 1);
    }
    const quint32 id = m_freeGroups.back();
    m_freeGroups.pop_back();
    // A reused number starts from a fresh Group, so no count, tag or shown rows of the removed
    // group carry over.
    m_groups[id] = Group();
    return id;
}

QString TreeModel::textOf(int pos) const
{
    const Entry &e = entry(pos);
    if (isGroup(e))
        return m_texts.text(group(e.folder).text);
    if (e.flags & OwnText)
        return m_texts.text(ownTextAt(pos)->second);
    const QByteArray path = pathOf(e);
    if (path.isEmpty())
        return QString();
    return m_fileText ? m_fileText(path) : QFile::decodeName(path);
}

void TreeModel::setTextOf(int pos, const QString &text)
{
    Entry &e = entry(pos);
    if (isGroup(e)) {
        Group &g = group(e.folder);
        dropText(g.text);
        g.text = m_texts.add(text);
        compactTextsIfWorthIt();
        return;
    }
    // A file node keeps a text of its own only where it differs from the one its path forms
    // (a node without a path keeps a text that is not empty).
    if (e.flags & OwnText) {
        const auto it = ownTextAt(pos);
        dropText(it->second);
        m_ownTexts.erase(it);
        e.flags &= quint8(~OwnText);
    }
    // With the flag cleared above, textOf now gives the formed text, so the comparison is against
    // that and not against the old own text. Setting a text equal to the formed one stores
    // nothing.
    if (textOf(pos) != text) {
        m_ownTexts.insert(ownTextAt(pos), {pos, m_texts.add(text)});
        e.flags |= OwnText;
    }
    // Compacting may move stored texts, so it comes last, when no place is held in a local
    // variable.
    compactTextsIfWorthIt();
}

quint8 TreeModel::pictureIndex(const QString &picture)
{
    const qsizetype at = m_pictureNames.indexOf(picture);
    if (at >= 0)
        return quint8(at);
    // An index is one byte, so 256 names fit, counting the empty one at 0. A further new name gets
    // index 0 and shows as the empty name.
    if (m_pictureNames.size() > 255)
        return 0;
    m_pictureNames.append(picture);
    return quint8(m_pictureNames.size() - 1);
}

// ---- adding ----

void TreeModel::groupAdded(quint32 id)
{
    Group &g = group(id);
    if (m_batching) {
        if (!m_batchTimer->isActive())
            m_batchTimer->start();
        return;
    }
    beginInsertRows(QModelIndex(), g.row, g.row);
    g.shown = g.count;
    // Without batching every earlier group is already shown, because turning batching off
    // publishes the rest, so the shown rows end right behind this one.
    m_shownTop = g.row + 1;
    endInsertRows();
}

void TreeModel::childAdded(quint32 id, int row)
{
    Group &g = group(id);
    if (g.row >= m_shownTop)
        return; // it comes into view with its group
    if (m_batching) {
        // The flag keeps a group from being listed twice, however many children it gains in one
        // batch.
        if (!g.pending) {
            g.pending = true;
            m_pendingGroups.push_back(id);
        }
        if (!m_batchTimer->isActive())
            m_batchTimer->start();
        return;
    }
    beginInsertRows(createIndex(g.row, 0, quintptr(0)), row, row);
    g.shown = row + 1;
    endInsertRows();
}

// Tells the view first of new children in groups it knows, then of new groups with all their
// children. With 2 of 5 children shown, rows 2 to 4 are inserted. Calling it with nothing held
// back changes nothing.
void TreeModel::publish()
{
    m_batchTimer->stop();
    for (const quint32 id : m_pendingGroups) {
        Group &g = group(id);
        g.pending = false;
        if (g.inUse && g.count > g.shown) {
            beginInsertRows(createIndex(g.row, 0, quintptr(0)), g.shown, g.count - 1);
            g.shown = g.count;
            endInsertRows();
        }
    }
    m_pendingGroups.clear();
    const int first = m_shownTop;
    const int last = int(m_top.size()) - 1;
    if (last >= first) {
        beginInsertRows(QModelIndex(), first, last);
        for (int r = first; r <= last; ++r) {
            Group &g = group(m_top[size_t(r)]);
            g.shown = g.count;
        }
        m_shownTop = last + 1;
        endInsertRows();
        // setExpanded emits nothing for a node not yet shown, so the expanded state of new groups
        // is passed on here, after endInsertRows, when their rows exist for the view.
        for (int r = first; r <= last; ++r)
            if (entry(groupPosition(r)).flags & Expanded)
                emit expandedChanged(createIndex(r, 0, quintptr(0)), true);
    }
    if (const int v = m_pendingVisible) {
        // Cleared before the signal, so that a handler that asks for another node does not have
        // its request wiped.
        m_pendingVisible = 0;
        emit makeVisibleRequested(indexAt(v));
    }
}

void TreeModel::setBatching(bool on)
{
    const bool was = m_batching;
    m_batching = on;
    if (was && !on)
        publish();
}

int TreeModel::addTopLevel(const QString &key, const QString &text, const QString &picture)
{
    // An empty key is never looked up or put in the table, so many groups may have none, but
    // children cannot be added to them by key.
    if (!key.isEmpty() && findKey(key) != 0)
        return 0;
    const quint32 id = newGroup();
    Group &g = group(id);
    g.inUse = true;
    g.key = m_texts.add(key);
    g.text = m_texts.add(text);
    g.row = int(m_top.size());
    Entry e;
    e.folder = id;
    e.flags = IsGroup;
    e.picture = pictureIndex(picture);
    m_top.push_back(id);
    m_nodes.push_back(e);
    const int pos = nodeCount();
    // All groups before this one are numbered, so its position can be noted now. Otherwise
    // groupPosition works it out later.
    if (m_validTop == g.row) {
        g.pos = pos;
        ++m_validTop;
    }
    // The key table hashes the stored key, so g.key has to be set before this.
    if (!key.isEmpty())
        insertKey(id);
    groupAdded(id);
    return pos;
}

int TreeModel::insertChild(quint32 id, const Entry &e)
{
    Group &g = group(id);
    // Behind the group's last child: the end of the collection when it is the last group, as it
    // is while a group is being filled.
    const bool lastGroup = g.row == int(m_top.size()) - 1;
    // For a first group at 1 with 3 children and a second at 5, a new child of the first gets 1 +
    // 1 + 3 = 5, and the second group moves to 6. The count is raised only after this sum.
    const int pos = lastGroup ? nodeCount() + 1 : groupPosition(g.row) + 1 + g.count;
    ++g.count;
    if (lastGroup) {
        m_nodes.push_back(e);
    } else {
        m_nodes.insert(m_nodes.begin() + (pos - 1), e);
        // The group itself does not move, only those behind it, so its own number stays valid.
        m_validTop = std::min(m_validTop, g.row + 1);
        positionsMoved(pos, 1);
    }
    return pos;
}

int TreeModel::addChild(const QString &parentKey, const QString &text, const QString &picture,
                        const QByteArray &path)
{
    // findKey gives the group's number plus 1, so that 0 can mean not found; hence key - 1 below.
    const quint32 key = findKey(parentKey);
    if (key == 0)
        return 0;
    Entry e;
    setEntryPath(e, path);
    e.picture = pictureIndex(picture);
    const int pos = insertChild(key - 1, e);
    // The text is set after insertChild has moved the own texts behind pos, so that it lands in
    // its sorted place, and before childAdded, so that the view can already read it.
    setTextOf(pos, text);
    childAdded(key - 1, group(key - 1).count - 1);
    return pos;
}

// Shared by both addFile forms; the type of the path picks the setEntryPath that copies the bytes
// or the one that keeps the place. No text is set, so OwnText stays clear and the text is formed
// from the path.
template <typename Path>
int TreeModel::addFileNamed(const QString &parentKey, const Path &path, const QString &picture)
{
    const quint32 key = findKey(parentKey);
    if (key == 0)
        return 0;
    Entry e;
    setEntryPath(e, path);
    e.picture = pictureIndex(picture);
    const int pos = insertChild(key - 1, e);
    childAdded(key - 1, group(key - 1).count - 1);
    return pos;
}

int TreeModel::addFile(const QString &parentKey, const QByteArray &path, const QString &picture)
{
    return addFileNamed(parentKey, path, picture);
}

int TreeModel::addFile(const QString &parentKey, const PathRef &path, const QString &picture)
{
    return addFileNamed(parentKey, path, picture);
}

// ---- reading and changing ----

void TreeModel::changed(int pos)
{
    if (shown(pos)) {
        const QModelIndex i = indexAt(pos);
        emit dataChanged(i, i);
    }
}

QString TreeModel::key(int pos) const
{
    const Entry &e = entry(pos);
    return isGroup(e) ? m_texts.text(group(e.folder).key) : QString();
}

int TreeModel::tagOfKey(const QString &key) const
{
    const quint32 k = findKey(key);
    return k ? group(k - 1).tag : -1;
}

void TreeModel::setTagOfKey(const QString &key, int tag)
{
    if (const quint32 k = findKey(key))
        group(k - 1).tag = tag;
}

// For file nodes only: setEntryPath overwrites the folder field, where a group node keeps its
// group's number. An own text does not depend on the path, so changed() is called only for a
// formed one.
void TreeModel::setPath(int pos, const QByteArray &path)
{
    Entry &e = entry(pos);
    if (pathOf(e) == path)
        return;
    setEntryPath(e, path);
    if (!(e.flags & OwnText))
        changed(pos);
}

void TreeModel::setText(int pos, const QString &text)
{
    setTextOf(pos, text);
    changed(pos);
}

void TreeModel::setPicture(int pos, const QString &picture)
{
    entry(pos).picture = pictureIndex(picture);
    changed(pos);
}

void TreeModel::setExpandedPicture(int pos, const QString &picture)
{
    entry(pos).expandedPicture = pictureIndex(picture);
    changed(pos);
}

int TreeModel::childrenCount(int pos) const
{
    const Entry &e = entry(pos);
    return isGroup(e) ? group(e.folder).count : 0;
}

int TreeModel::parentPosition(int pos) const
{
    // The parent stands before its children, which follow it directly.
    if (isGroup(entry(pos)))
        return 0;
    return groupPosition(groupRowOf(pos));
}

void TreeModel::setExpanded(int pos, bool expanded)
{
    if (pos < 1 || pos > nodeCount())
        return; // (a view's index the collection no longer has)
    Entry &e = entry(pos);
    // Repeating the current state emits nothing, so a listener that passes expandedChanged back to
    // this method does not set off a loop.
    if (bool(e.flags & Expanded) == expanded)
        return;
    e.flags = expanded ? quint8(e.flags | Expanded) : quint8(e.flags & ~Expanded);
    // A node the view does not know yet is shown expanded when it comes into view.
    if (!shown(pos))
        return;
    const QModelIndex i = indexAt(pos);
    // The picture can depend on the expanded state, so the row is redrawn as well.
    emit dataChanged(i, i);
    emit expandedChanged(i, expanded);
}

// Only one scroll target is remembered while nodes are held back: a later call replaces it, and
// publish() emits it once the node has its row.
void TreeModel::makeVisible(int pos)
{
    for (int a = parentPosition(pos); a > 0; a = parentPosition(a))
        setExpanded(a, true);
    if (shown(pos)) {
        m_pendingVisible = 0;
        emit makeVisibleRequested(indexAt(pos));
    } else {
        m_pendingVisible = pos;
    }
}

int TreeModel::positionOfKey(const QString &key) const
{
    const quint32 k = findKey(key);
    return k ? groupPosition(group(k - 1).row) : 0;
}

int TreeModel::selected() const
{
    return m_selected;
}

void TreeModel::select(int pos)
{
    // Publishing first gives the node a row in the view, without which it could not be made
    // current.
    publish();
    m_selected = pos >= 1 && pos <= nodeCount() ? pos : 0;
    emit selectRequested(indexOfPosition(pos));
}

void TreeModel::noteSelected(int pos)
{
    m_selected = pos >= 1 && pos <= nodeCount() ? pos : 0;
}

// Takes out one file, or a group with its children as one block. Positions run from 1 and pos must
// be in range, as it is not checked here.
void TreeModel::remove(int pos)
{
    publish(); // the view knows every node before one goes
    int size = 1;
    int lastRow = 0;
    quint32 gone = NoPlace; // the group that goes with its children
    if (const Entry &e = entry(pos); isGroup(e)) {
        // The number is copied because releasePath zeroes the folder field further down, while the
        // group's record is needed until its key and texts are dropped.
        gone = e.folder;
        Group &g = group(gone);
        size = 1 + g.count;
        beginRemoveRows(QModelIndex(), g.row, g.row);
        m_top.erase(m_top.begin() + g.row);
        for (size_t r = size_t(g.row); r < m_top.size(); ++r)
            group(m_top[r]).row = int(r);
        m_shownTop = int(m_top.size());
        // Groups before the removed one keep their positions; those from its row on are numbered
        // again when asked for.
        m_validTop = std::min(m_validTop, g.row);
        lastRow = std::max(0, g.row - 1);
    } else {
        const int r = groupRowOf(pos);
        Group &g = group(m_top[size_t(r)]);
        const int row = pos - groupPosition(r) - 1;
        beginRemoveRows(createIndex(r, 0, quintptr(0)), row, row);
        --g.count;
        g.shown = g.count;
        m_validTop = std::min(m_validTop, r + 1);
        lastRow = r;
    }
    // The books' use counts must be taken back while the entries still exist.
    for (int i = pos; i < pos + size; ++i)
        releasePath(entry(i));
    m_nodes.erase(m_nodes.begin() + (pos - 1), m_nodes.begin() + (pos - 1 + size));
    const auto from = ownTextAt(pos), to = ownTextAt(pos + size);
    for (auto it = from; it != to; ++it)
        dropText(it->second);
    for (auto it = m_ownTexts.erase(from, to); it != m_ownTexts.end(); ++it)
        it->first -= size;
    if (m_selected >= pos)
        m_selected = m_selected < pos + size ? 0 : m_selected - size;
    if (m_pendingVisible >= pos)
        m_pendingVisible = m_pendingVisible < pos + size ? 0 : m_pendingVisible - size;
    if (gone != NoPlace) {
        Group &g = group(gone);
        // The key leaves the table before its text is dropped, because eraseKey hashes the stored
        // text to find the slot. A group without a key was never put in the table.
        if (g.key.size != 0)
            eraseKey(gone);
        dropText(g.key);
        dropText(g.text);
        g.inUse = false;
        m_freeGroups.push_back(gone);
    }
    m_lastRow = lastRow;
    endRemoveRows();
    compactTextsIfWorthIt();
}

void TreeModel::clear()
{
    beginResetModel();
    m_batchTimer->stop();
    m_pendingGroups.clear();
    m_pendingVisible = 0;
    m_shownTop = 0;
    m_top.clear();
    m_keySlots.clear();
    m_keyCount = 0;
    m_nodes.clear();
    m_groups.clear();
    m_freeGroups.clear();
    m_ownTexts.clear();
    m_texts.clear();
    // Numbers 0 and 1 stay reserved, so the list is refilled with two empty slots and not left
    // empty; bookIndex reads slot 0 right after this.
    m_books.assign(FirstBook, BookUse());
    m_freeBooks.clear();
    m_bookOf.clear();
    m_lastBook = 0;
    m_validTop = m_lastRow = 0;
    m_selected = 0;
    endResetModel();
}

} // namespace tf
