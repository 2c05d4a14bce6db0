// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/tree/TreeModel.h"

#include <QFile>
#include <QVarLengthArray>
#include <algorithm>
#include <cstring>
#include <limits>

namespace tf {

namespace {

// The stored form of a text: one byte a character where every character fits in one, else its
// UTF-16 units. `latin1` receives the bytes in the first case.
QByteArrayView storedForm(QStringView text, QVarLengthArray<char, 64> &latin1, bool &wide)
{
    wide = !QtPrivate::isLatin1(text);
    if (wide)
        return QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    latin1.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        latin1[i] = char(text[i].unicode());
    return QByteArrayView(latin1.constData(), latin1.size());
}

constexpr quint32 NoPlace = std::numeric_limits<quint32>::max();

} // namespace

// ---- texts ----

TreeModel::TextArena::Place TreeModel::TextArena::add(QStringView text)
{
    QVarLengthArray<char, 64> latin1;
    bool wide = false;
    const QByteArrayView bytes = storedForm(text, latin1, wide);
    return addBytes(bytes, wide);
}

TreeModel::TextArena::Place TreeModel::TextArena::addBytes(QByteArrayView bytes, bool wide)
{
    Place p;
    if (bytes.isEmpty() || m_blocks.size() >= MostBlocks || size_t(bytes.size()) >= WideBit)
        return p; // (four gigabytes of texts: none is kept beyond)
    const quint32 n = quint32(bytes.size());
    p.size = n | (wide ? WideBit : 0);
    m_total += n;
    if (n > BlockSize / 4) {
        // A long text has a block of its own; the small block being filled stays the one filled.
        auto block = std::make_unique<char[]>(n);
        std::memcpy(block.get(), bytes.data(), n);
        m_blocks.push_back(std::move(block));
        p.at = quint32(m_blocks.size() - 1) << 16;
        return p;
    }
    if (m_free < n) {
        // The first blocks are small (a window of a few groups takes little), then each one as
        // large as an offset reaches.
        const quint32 size = std::max(n, std::min(BlockSize, FirstBlockSize << std::min<size_t>(m_blocks.size(), 4)));
        m_blocks.push_back(std::make_unique<char[]>(size));
        m_current = quint32(m_blocks.size() - 1);
        m_currentSize = m_free = size;
    }
    const quint32 offset = m_currentSize - m_free;
    std::memcpy(m_blocks[m_current].get() + offset, bytes.data(), n);
    m_free -= n;
    p.at = m_current << 16 | offset;
    return p;
}

QByteArrayView TreeModel::TextArena::bytes(Place p) const
{
    const quint32 n = p.size & ~WideBit;
    if (n == 0)
        return {};
    return QByteArrayView(m_blocks[p.at >> 16].get() + (p.at & 0xffffu), qsizetype(n));
}

QString TreeModel::TextArena::text(Place p) const
{
    const QByteArrayView b = bytes(p);
    if (b.isEmpty())
        return QString();
    if (!isWide(p))
        return QString::fromLatin1(b);
    QString out(b.size() / 2, Qt::Uninitialized);
    std::memcpy(out.data(), b.data(), size_t(out.size()) * 2);
    return out;
}

void TreeModel::TextArena::clear()
{
    m_blocks.clear();
    m_current = m_currentSize = m_free = 0;
    m_total = m_unused = 0;
}

void TreeModel::dropText(TextArena::Place &p)
{
    m_texts.drop(p);
    p = TextArena::Place();
}

void TreeModel::compactTextsIfWorthIt()
{
    // Texts that changed leave their old room behind: once it is more than the room in use,
    // the texts in use move together into new blocks.
    if (m_texts.unusedBytes() < 65536 || m_texts.unusedBytes() < m_texts.usedBytes())
        return;
    TextArena fresh;
    auto move = [&](TextArena::Place &p) { p = fresh.addBytes(m_texts.bytes(p), TextArena::isWide(p)); };
    for (Group &g : m_groups) {
        if (!g.inUse)
            continue;
        move(g.key);
        move(g.text);
    }
    for (auto &own : m_ownTexts)
        move(own.second);
    m_texts = std::move(fresh);
}

// ---- the key table ----

size_t TreeModel::keyHash(QByteArrayView bytes, bool wide)
{
    // FNV-1a over the stored bytes, then mixed so that the low bits spread
    quint64 h = 0xcbf29ce484222325ull ^ (wide ? 0x9e3779b97f4a7c15ull : 0);
    for (const char c : bytes) {
        h ^= quint8(c);
        h *= 0x100000001b3ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return size_t(h);
}

quint32 TreeModel::findKey(const QString &key) const
{
    if (key.isEmpty() || m_keySlots.empty())
        return 0;
    QVarLengthArray<char, 64> latin1;
    bool wide = false;
    const QByteArrayView bytes = storedForm(key, latin1, wide);
    const size_t mask = m_keySlots.size() - 1;
    for (size_t i = keyHash(bytes, wide) & mask;; i = (i + 1) & mask) {
        const quint32 slot = m_keySlots[i];
        if (slot == 0)
            return 0;
        const TextArena::Place k = m_groups[slot - 1].key;
        if (TextArena::isWide(k) == wide && m_texts.bytes(k) == bytes)
            return slot;
    }
}

void TreeModel::insertKey(quint32 id)
{
    if (size_t(m_keyCount + 1) * 4 > m_keySlots.size() * 3)
        growKeys();
    const TextArena::Place k = m_groups[id].key;
    const size_t mask = m_keySlots.size() - 1;
    size_t i = keyHash(m_texts.bytes(k), TextArena::isWide(k)) & mask;
    while (m_keySlots[i] != 0)
        i = (i + 1) & mask;
    m_keySlots[i] = id + 1;
    ++m_keyCount;
}

void TreeModel::growKeys()
{
    std::vector<quint32> old(std::max<size_t>(16, m_keySlots.size() * 2), 0);
    old.swap(m_keySlots);
    m_keyCount = 0;
    for (const quint32 slot : old)
        if (slot != 0)
            insertKey(slot - 1);
}

void TreeModel::eraseKey(quint32 id)
{
    if (m_keySlots.empty())
        return;
    const size_t mask = m_keySlots.size() - 1;
    auto home = [&](quint32 slot) {
        const TextArena::Place k = m_groups[slot - 1].key;
        return keyHash(m_texts.bytes(k), TextArena::isWide(k)) & mask;
    };
    size_t i = home(id + 1);
    while (m_keySlots[i] != id + 1) {
        if (m_keySlots[i] == 0)
            return;
        i = (i + 1) & mask;
    }
    // Moves back every key of the run behind it that would no longer be found past the gap.
    for (size_t j = i;;) {
        j = (j + 1) & mask;
        const quint32 slot = m_keySlots[j];
        if (slot == 0)
            break;
        const size_t h = home(slot);
        const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
        if (stays)
            continue;
        m_keySlots[i] = slot;
        i = j;
    }
    m_keySlots[i] = 0;
    --m_keyCount;
}

// ---- paths ----

quint16 TreeModel::bookIndex(const PathBook *book)
{
    if (m_books[m_lastBook].book.data() == book)
        return m_lastBook;
    if (const auto it = m_bookOf.constFind(book); it != m_bookOf.constEnd())
        return m_lastBook = *it;
    quint16 at = 0;
    if (!m_freeBooks.empty()) {
        at = m_freeBooks.back();
        m_freeBooks.pop_back();
    } else if (m_books.size() <= std::numeric_limits<quint16>::max()) {
        at = quint16(m_books.size());
        m_books.emplace_back();
    } else {
        return 0; // every number is taken
    }
    m_books[at].book = QExplicitlySharedDataPointer<PathBook>(const_cast<PathBook *>(book));
    m_books[at].uses = 0;
    m_bookOf.insert(book, at);
    return m_lastBook = at;
}

void TreeModel::releasePath(Entry &e)
{
    if (e.book != 0) {
        BookUse &b = m_books[e.book];
        if (--b.uses == 0) {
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
    QByteArray out(folder.size() + name.size(), Qt::Uninitialized);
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
    m_batchTimer->setSingleShot(true);
    m_batchTimer->setInterval(BatchIntervalMs);
    connect(m_batchTimer, &QTimer::timeout, this, &TreeModel::publish);
}

TreeModel::~TreeModel() = default;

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
            if (g.pos + g.count >= pos)
                break;
        }
        groupPosition(m_validTop);
    }
    int lo = 0, hi = m_validTop - 1; // the last group at or before pos
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (groupAtRow(mid).pos <= pos)
            lo = mid;
        else
            hi = mid - 1;
    }
    return m_lastRow = lo;
}

void TreeModel::positionsMoved(int pos, int by)
{
    for (auto it = ownTextAt(pos); it != m_ownTexts.end(); ++it)
        it->first += by;
    if (m_selected >= pos)
        m_selected += by;
    if (m_pendingVisible >= pos)
        m_pendingVisible += by;
}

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
    if (textOf(pos) != text) {
        m_ownTexts.insert(ownTextAt(pos), {pos, m_texts.add(text)});
        e.flags |= OwnText;
    }
    compactTextsIfWorthIt();
}

quint8 TreeModel::pictureIndex(const QString &picture)
{
    const qsizetype at = m_pictureNames.indexOf(picture);
    if (at >= 0)
        return quint8(at);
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
    m_shownTop = g.row + 1;
    endInsertRows();
}

void TreeModel::childAdded(quint32 id, int row)
{
    Group &g = group(id);
    if (g.row >= m_shownTop)
        return; // it comes into view with its group
    if (m_batching) {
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
        for (int r = first; r <= last; ++r)
            if (entry(groupPosition(r)).flags & Expanded)
                emit expandedChanged(createIndex(r, 0, quintptr(0)), true);
    }
    if (const int v = m_pendingVisible) {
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
    if (m_validTop == g.row) {
        g.pos = pos;
        ++m_validTop;
    }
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
    const int pos = lastGroup ? nodeCount() + 1 : groupPosition(g.row) + 1 + g.count;
    ++g.count;
    if (lastGroup) {
        m_nodes.push_back(e);
    } else {
        m_nodes.insert(m_nodes.begin() + (pos - 1), e);
        m_validTop = std::min(m_validTop, g.row + 1);
        positionsMoved(pos, 1);
    }
    return pos;
}

int TreeModel::addChild(const QString &parentKey, const QString &text, const QString &picture,
                        const QByteArray &path)
{
    const quint32 key = findKey(parentKey);
    if (key == 0)
        return 0;
    Entry e;
    setEntryPath(e, path);
    e.picture = pictureIndex(picture);
    const int pos = insertChild(key - 1, e);
    setTextOf(pos, text);
    childAdded(key - 1, group(key - 1).count - 1);
    return pos;
}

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
    if (bool(e.flags & Expanded) == expanded)
        return;
    e.flags = expanded ? quint8(e.flags | Expanded) : quint8(e.flags & ~Expanded);
    // A node the view does not know yet is shown expanded when it comes into view.
    if (!shown(pos))
        return;
    const QModelIndex i = indexAt(pos);
    emit dataChanged(i, i);
    emit expandedChanged(i, expanded);
}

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
    publish();
    m_selected = pos >= 1 && pos <= nodeCount() ? pos : 0;
    emit selectRequested(indexOfPosition(pos));
}

void TreeModel::noteSelected(int pos)
{
    m_selected = pos >= 1 && pos <= nodeCount() ? pos : 0;
}

void TreeModel::remove(int pos)
{
    publish(); // the view knows every node before one goes
    int size = 1;
    int lastRow = 0;
    quint32 gone = NoPlace; // the group that goes with its children
    if (const Entry &e = entry(pos); isGroup(e)) {
        gone = e.folder;
        Group &g = group(gone);
        size = 1 + g.count;
        beginRemoveRows(QModelIndex(), g.row, g.row);
        m_top.erase(m_top.begin() + g.row);
        for (size_t r = size_t(g.row); r < m_top.size(); ++r)
            group(m_top[r]).row = int(r);
        m_shownTop = int(m_top.size());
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
    m_books.assign(FirstBook, BookUse());
    m_freeBooks.clear();
    m_bookOf.clear();
    m_lastBook = 0;
    m_validTop = m_lastRow = 0;
    m_selected = 0;
    endResetModel();
}

// ---- the view's side ----

QModelIndex TreeModel::indexOfPosition(int pos) const
{
    if (pos < 1 || pos > nodeCount() || !shown(pos))
        return {};
    return indexAt(pos);
}

int TreeModel::positionOfIndex(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return 0;
    const quintptr id = index.internalId();
    if (id == 0)
        return index.row() < int(m_top.size()) ? groupPosition(index.row()) : 0;
    if (id - 1 >= m_groups.size())
        return 0;
    const Group &g = group(quint32(id - 1));
    if (!g.inUse || index.row() >= g.count)
        return 0;
    return groupPosition(g.row) + 1 + index.row();
}

// A group's index has 0 for its id; a file's index the number of its group + 1, which stays
// while the group lives (the rows before it may go).
QModelIndex TreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < m_shownTop ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0 || parent.row() >= int(m_top.size()))
        return {};
    const quint32 id = m_top[size_t(parent.row())];
    if (row >= group(id).shown)
        return {};
    return createIndex(row, 0, quintptr(id) + 1);
}

QModelIndex TreeModel::parent(const QModelIndex &index) const
{
    if (!index.isValid() || index.internalId() == 0)
        return {};
    const quintptr id = index.internalId() - 1;
    if (id >= m_groups.size() || !group(quint32(id)).inUse)
        return {};
    return createIndex(group(quint32(id)).row, 0, quintptr(0));
}

int TreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return m_shownTop;
    if (parent.internalId() != 0 || parent.row() >= int(m_top.size()))
        return 0;
    return groupAtRow(parent.row()).shown;
}

int TreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant TreeModel::data(const QModelIndex &index, int role) const
{
    const int pos = positionOfIndex(index);
    if (pos == 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return textOf(pos);
    case PictureRole:
        return shownPicture(pos, true);
    case Qt::ToolTipRole:
        // a file's whole path, which the row may show elided
        return isGroup(entry(pos)) ? QVariant() : QVariant(textOf(pos));
    default:
        return {};
    }
}

bool TreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int pos = positionOfIndex(index);
    if (pos == 0 || role != Qt::EditRole)
        return false;
    setTextOf(pos, value.toString());
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_editable)
        f |= Qt::ItemIsEditable;
    // Only keyed nodes take children, and a child never has a key: the view need not look for
    // a child's children nor keep it among the expanded ones when it lays the tree out.
    if (index.internalId() != 0)
        f |= Qt::ItemNeverHasChildren;
    return f;
}

} // namespace tf
