// SPDX-License-Identifier: GPL-3.0-or-later
// The tree model's text storage: the texts of its nodes kept in blocks of bytes (TextArena),
// one byte a character where the text allows, else UTF-16 units, and moved together when
// enough of the room is no longer in use.
#include "windows/tree/TreeModel.h"

#include <QVarLengthArray>
#include <cstring>

namespace tf {

QByteArrayView TreeModel::TextArena::storedForm(QStringView text, QVarLengthArray<char, 64> &latin1, bool &wide)
{
    wide = !QtPrivate::isLatin1(text);
    if (wide)
        return QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    latin1.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        latin1[i] = char(text[i].unicode());
    return QByteArrayView(latin1.constData(), latin1.size());
}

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

} // namespace tf
