/*
 * Holds a private byte image of one block kind, sized by FieldBlockSize and zero-filled, which is
 * read and written one field at a time through the field table. A 32-bit mask records which groups
 * are dirty. Setters change only the private bytes. Store copies one group's value fields out to a
 * caller's block, and Load reads every value field in. TakeFirstDirty lets a channel drain dirty
 * groups in its own send order.
 */
#include "core/channels/FieldValues.h"

#include <cstring>
#include <stdexcept>

#include "core/model/NameField.h"

CFieldValues::CFieldValues(FieldBlock kind)
    : m_kind(kind), m_bytes(static_cast<std::size_t>(FieldBlockSize(kind)), 0) {}

// Every accessor goes through here, so an offset that does not start a field of this kind throws
// logic_error.
const Field& CFieldValues::Row(int offset) const {
    const Field* f = FieldAt(m_kind, offset);
    if (!f) throw std::logic_error("no field at this offset");
    return *f;
}

int CFieldValues::Set(int offset, int code) {
    const Field& f = Row(offset);
    WriteField(m_bytes.data(), f, code);
    return f.group;
}

std::string CFieldValues::Name(int offset) const {
    const Field& f = Row(offset);
    return GetNameField(m_bytes.data() + offset, f.value.size);
}

// The field row's fill rule picks the writer: zero-filled for NameFill::Nuls, otherwise the name
// filler. Its boolean result is passed back to the caller.
bool CFieldValues::SetName(int offset, const std::string& text) {
    const Field& f = Row(offset);
    std::uint8_t* at = m_bytes.data() + offset;
    return f.value.fill == NameFill::Nuls ? PutZeroField(at, f.value.size, text) : PutNameField(at, f.value.size, text);
}

// Spare, band and crossover fields are not values here, so Load and Store skip them and leave
// those bytes to their other owners.
bool CFieldValues::IsValue(const Field& f) {
    switch (f.value.form) {
    case FieldForm::Number:
    case FieldForm::Switch:
    case FieldForm::Choices:
    case FieldForm::BandSlope:
    case FieldForm::Name: return true;
    case FieldForm::Spare:
    case FieldForm::Bands:
    case FieldForm::Crossover: break;
    }
    return false;
}

void CFieldValues::Load(const std::uint8_t* block) {
    for (const Field& f : FieldsOf(m_kind)) {
        if (!IsValue(f)) continue;
        // A name is decoded to text and written back through SetName, so it is re-filled by the
        // field's rule rather than copied raw.
        if (f.value.form == FieldForm::Name) SetName(f.offset, GetNameField(block + f.offset, f.value.size));
        else WriteField(m_bytes.data(), f, ReadField(block, f));
    }
}

void CFieldValues::Store(std::uint8_t* block, int group) const {
    for (const Field& f : FieldsOf(m_kind)) {
        if (f.group != group || !IsValue(f)) continue;
        // A name copies its declared size, and other fields copy 1 byte for U8 or 2 otherwise. For
        // example, a U8 field at offset 40 copies byte 40 only, and the rest of the block is
        // untouched.
        const std::size_t size = f.value.form == FieldForm::Name ? static_cast<std::size_t>(f.value.size)
                                 : f.width == FieldWidth::U8     ? 1u
                                                                 : 2u;
        std::memcpy(block + f.offset, m_bytes.data() + f.offset, size);
    }
}

void CFieldValues::Mark(int group, bool dirty) {
    // The mask has 32 bits, so group must be from 0 to 31.
    const std::uint32_t bit = 1u << group;
    m_dirty = dirty ? m_dirty | bit : m_dirty & ~bit;
}

// Only the first dirty group in the caller's order is cleared, and later ones stay for the next
// calls. An empty order or no dirty group gives -1.
int CFieldValues::TakeFirstDirty(std::span<const int> order) {
    for (int group : order) {
        if (IsDirty(group)) {
            Mark(group, false);
            return group;
        }
    }
    return -1;
}
