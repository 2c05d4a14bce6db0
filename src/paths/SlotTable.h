// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <vector>

namespace tf {

// An open-addressing table of numbers (0: an empty slot) in a power of two of slots, by linear
// probing from a number's home (its hash masked to the table). What a number stands for, its
// hash and what it matches are its owner's; so is when the table grows (the owner keeps it at
// most three quarters full, so the probes stay short).
class SlotTable
{
public:
    bool empty() const { return m_slots.empty(); }
    // The slots (0 when none are made).
    size_t size() const { return m_slots.size(); }
    // The number in slot i (0: empty); numbers(): every slot's, in slot order.
    quint32 at(size_t i) const { return m_slots[i]; }
    const std::vector<quint32> &numbers() const { return m_slots; }
    // Makes `count` empty slots (a power of two); what the table held is dropped.
    void reset(size_t count) { m_slots.assign(count, 0); }
    void clear() { m_slots.clear(); }

    // The first number from the home of `hash` on for which match(number) holds, or 0 when
    // an empty slot comes first. The table must have slots.
    template <typename Match>
    quint32 find(size_t hash, const Match &match) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const quint32 number = m_slots[i];
            if (number == 0 || match(number))
                return number;
        }
    }

    // Puts `number` (not 0) in the first empty slot from the home of `hash` on; the table must
    // have one.
    void place(quint32 number, size_t hash)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = hash & mask;
        while (m_slots[i] != 0)
            i = (i + 1) & mask;
        m_slots[i] = number;
    }

    // Takes `number` out, looked for from the home of homeOf(number) on, and moves back every
    // number behind it that would no longer be found past the gap. False when it is not held.
    template <typename HomeOf>
    bool erase(quint32 number, const HomeOf &homeOf)
    {
        if (m_slots.empty())
            return false;
        const size_t mask = m_slots.size() - 1;
        size_t i = homeOf(number) & mask;
        while (m_slots[i] != number) {
            if (m_slots[i] == 0)
                return false;
            i = (i + 1) & mask;
        }
        for (size_t j = i;;) {
            j = (j + 1) & mask;
            const quint32 next = m_slots[j];
            if (next == 0)
                break;
            const size_t h = homeOf(next) & mask;
            const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
            if (stays)
                continue;
            m_slots[i] = next;
            i = j;
        }
        m_slots[i] = 0;
        return true;
    }

private:
    std::vector<quint32> m_slots;
};

} // namespace tf
