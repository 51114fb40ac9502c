// A channel's values as its block lays them out, read and written through the field table: the
// one store of every value the channel's setters edit, with one dirty bit per 8-byte group. The
// live image receives a group's fields when that group is sent or when everything is stored, so
// an edit reaches the image in its turn and never before.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/model/FieldTable.h"

class CFieldValues {
public:
    explicit CFieldValues(FieldBlock kind);

    // The row of the field at offset; the offset must start one of the kind's fields.
    const Field& Row(int offset) const;
    int Get(int offset) const { return ReadField(m_bytes.data(), Row(offset)); }
    // Writes the code (in the field's width) and returns the field's group.
    int Set(int offset, int code);
    // A name field's text, and its write (false, with the message shown, when it does not fit).
    std::string Name(int offset) const;
    bool SetName(int offset, const std::string& text);

    // Every value field from a block of the kind's layout (names as their text reads; spares,
    // bands and crossovers are not values of this store).
    void Load(const std::uint8_t* block);
    // The value fields of `group` into a block of the kind's layout; other bytes stay.
    void Store(std::uint8_t* block, int group) const;

    void Mark(int group, bool dirty);
    bool IsDirty(int group) const { return (m_dirty >> group) & 1u; }
    // Clears the first dirty group of `order` and returns it; -1 when none is.
    int TakeFirstDirty(std::span<const int> order);
    // The dirty groups themselves, for the band set: its records are groups of the same block.
    std::uint32_t* DirtyGroups() { return &m_dirty; }

private:
    static bool IsValue(const Field& f);

    FieldBlock m_kind;
    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_dirty = 0;
};
