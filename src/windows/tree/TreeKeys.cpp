// SPDX-License-Identifier: GPL-3.0-or-later
// The tree model's key table: the keys of its group nodes, found by an open-addressing table
// of node numbers over their stored texts.
#include "windows/tree/TreeModel.h"

#include <QVarLengthArray>

namespace tf {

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
    const QByteArrayView bytes = TextArena::storedForm(key, latin1, wide);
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

} // namespace tf
