// SPDX-License-Identifier: GPL-3.0-or-later
// The tree model's key table: the keys of its group nodes, found by an open-addressing table
// of node numbers over their stored texts.
#include "windows/tree/TreeModel.h"

#include <QVarLengthArray>
#include <algorithm>
#include <utility>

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
    return m_keySlots.find(keyHash(bytes, wide), [&](quint32 slot) {
        const TextArena::Place k = m_groups[slot - 1].key;
        return TextArena::isWide(k) == wide && m_texts.bytes(k) == bytes;
    });
}

void TreeModel::insertKey(quint32 id)
{
    if (size_t(m_keyCount + 1) * 4 > m_keySlots.size() * 3)
        growKeys();
    const TextArena::Place k = m_groups[id].key;
    m_keySlots.place(id + 1, keyHash(m_texts.bytes(k), TextArena::isWide(k)));
    ++m_keyCount;
}

void TreeModel::growKeys()
{
    SlotTable old;
    old.reset(std::max<size_t>(16, m_keySlots.size() * 2));
    std::swap(old, m_keySlots);
    m_keyCount = 0;
    for (const quint32 slot : old.numbers())
        if (slot != 0)
            insertKey(slot - 1);
}

void TreeModel::eraseKey(quint32 id)
{
    const auto home = [&](quint32 slot) {
        const TextArena::Place k = m_groups[slot - 1].key;
        return keyHash(m_texts.bytes(k), TextArena::isWide(k));
    };
    if (m_keySlots.erase(id + 1, home))
        --m_keyCount;
}

} // namespace tf
