// Live objects reached through handle values that callers keep in their own
// records. A handle is an opaque 32-bit token, never an address: a value that
// names no live object of this table (released, made up, or another table's)
// is refused instead of being dereferenced.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

template <class T> class HandleTable {
public:
    // tag tells the tables apart: the same slot of two tables gives two
    // different tokens.
    explicit HandleTable(uint32_t tag) : m_tag(tag) {}
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // The token of the stored object, or 0 (object dropped) when the table is
    // full or memory is short.
    uint32_t add(std::unique_ptr<T> object) {
        std::lock_guard<std::mutex> lock(m_lock);
        size_t index = m_slots.size();
        for (size_t i = 0; i < m_slots.size(); ++i)
            if (!m_slots[i].object) {
                index = i;
                break;
            }
        if (index >= kMaxSlots)
            return 0;
        try {
            if (index == m_slots.size())
                m_slots.push_back({});
        } catch (const std::bad_alloc&) {
            return 0;
        }
        Slot& slot = m_slots[index];
        // 0 reads as "no handle" in the callers' records.
        if (token(index, slot.generation) == 0)
            ++slot.generation;
        slot.object = std::move(object);
        return token(index, slot.generation);
    }

    // The live object of a token, or null. The caller must not release the
    // token while it uses the object.
    T* find(uint32_t handle) const {
        std::lock_guard<std::mutex> lock(m_lock);
        const Slot* slot = lookup(handle);
        return slot != nullptr ? slot->object.get() : nullptr;
    }

    // Takes the object out of the table; null for a token that names none.
    std::unique_ptr<T> remove(uint32_t handle) {
        std::lock_guard<std::mutex> lock(m_lock);
        Slot* slot = const_cast<Slot*>(lookup(handle));
        if (slot == nullptr)
            return nullptr;
        // A new generation makes every copy of the old token stale.
        ++slot->generation;
        return std::move(slot->object);
    }

private:
    static constexpr size_t kMaxSlots = 0xFFFF;

    struct Slot {
        std::unique_ptr<T> object;
        uint16_t generation = 1;
    };

    uint32_t token(size_t index, uint16_t generation) const {
        return ((uint32_t(generation) << 16) | uint32_t(index + 1)) ^ m_tag;
    }

    const Slot* lookup(uint32_t handle) const {
        const uint32_t plain = handle ^ m_tag;
        const size_t index = (plain & 0xFFFF);
        if (index == 0 || index > m_slots.size())
            return nullptr;
        const Slot& slot = m_slots[index - 1];
        if (!slot.object || slot.generation != uint16_t(plain >> 16))
            return nullptr;
        return &slot;
    }

    const uint32_t m_tag;
    mutable std::mutex m_lock;
    std::vector<Slot> m_slots;
};
