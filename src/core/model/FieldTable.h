// The field table: every value of a program, an effect file and the system items, described once.
//
// One row per field: where it sits (block kind, byte offset, width), the 8-byte group that carries
// it to the processor, its name in the JSON form, its row and label in the parameter report, how
// its code reads (a value scale or a list of named choices), the codes the editor produces, and
// whether linked outputs follow it. The JSON form, its schema and the foreign-value check walk
// these rows; a new field is one more row here (plus its widget).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/DataDefine.h"
#include "core/model/Language.h"
#include "core/model/ValueScale.h"

// ---------------------------------------------------------------------------------------------
// Named choices

// One entry of a type box: the word the JSON form writes and the text the box and the report
// show. Where the report abbreviates (band types), `brief` holds its text.
struct Choice {
    const char* word;
    BiText text;
    BiText brief = {nullptr, nullptr};

    const char* Text() const { return text.Pick(); }
    const char* Brief() const { return brief.zh ? brief.Pick() : text.Pick(); }
};
using ChoiceList = std::span<const Choice>;

namespace Choices {
// A band's type; only the outputs offer the shelves, no type box offers the two passes.
inline constexpr Choice BAND_TYPE[] = {
    {"peaking", {"参量均衡", "PEQ"}},
    {"low_shelf", {"低架", "Lo_Shelf"}, {"低架", "Lo_Shf"}},
    {"high_shelf", {"高架", "Hi_Shelf"}, {"高架", "Hi_Shf"}},
    {"high_pass", {"", ""}},
    {"low_pass", {"", ""}},
};
inline constexpr Choice FAMILY[] = {
    {"linkwitz_riley", {"宁克", "Link_Ril"}},
    {"bessel", {"贝塞尔", "Bessel"}},
    {"butterworth", {"巴特沃斯", "Butter_W"}},
};
// Crossover slopes: the outputs' full set, and the short set of the inputs and the effect.
inline constexpr Choice FULL_SLOPE[] = {
    {"12dB/Oct", {"12dB/Oct", "12dB/Oct"}},
    {"18dB/Oct", {"18dB/Oct", "18dB/Oct"}},
    {"24dB/Oct", {"24dB/Oct", "24dB/Oct"}},
    {"48dB/Oct", {"48dB/Oct", "48dB/Oct"}},
};
inline constexpr Choice SHORT_SLOPE[] = {
    {"12dB/Oct", {"12dB/Oct", "12dB/Oct"}},
    {"24dB/Oct", {"24dB/Oct", "24dB/Oct"}},
};
// A band's slope: by its type (shelves, passes, none for a peaking band).
inline constexpr Choice SHELF_SLOPE[] = {
    {"6dB/Oct", {"6dB/Oct", "6dB/Oct"}},
    {"12dB/Oct", {"12dB/Oct", "12dB/Oct"}},
};
inline constexpr Choice NO_SLOPE[] = {{"none", {"", ""}}};
// The microphone's feedback suppression, off or one of four levels.
inline constexpr Choice FEEDBACK_LEVEL[] = {
    {"off", {"关闭", "OFF"}},        {"level_1", {"1级", "1 Level"}}, {"level_2", {"2级", "2 Level"}},
    {"level_3", {"3级", "3 Level"}}, {"level_4", {"4级", "4 Level"}},
};
// A channel's polarity, normal or inverted.
inline constexpr Choice POLARITY[] = {{"normal", {"正相", "Pol+"}}, {"inverted", {"反相", "Pol-"}}};
// The limiter's release, as a multiple of the attack.
inline constexpr Choice RELEASE[] = {
    {"attack_x2", {"Atk x 2", "Atk x 2"}},    {"attack_x4", {"Atk x 4", "Atk x 4"}},
    {"attack_x6", {"Atk x 6", "Atk x 6"}},    {"attack_x8", {"Atk x 8", "Atk x 8"}},
    {"attack_x16", {"Atk x 16", "Atk x 16"}}, {"attack_x32", {"Atk x 32", "Atk x 32"}},
};
} // namespace Choices

// The choice of a code, or nullptr when the list has none (foreign data can hold anything).
inline const Choice* ChoiceOf(ChoiceList list, int code) {
    return code >= 0 && code < static_cast<int>(list.size()) ? &list[static_cast<std::size_t>(code)] : nullptr;
}

// The text of a code's choice ("" for none), and the report's.
inline const char* ChoiceText(ChoiceList list, int code) {
    const Choice* c = ChoiceOf(list, code);
    return c ? c->Text() : "";
}
inline const char* ChoiceBrief(ChoiceList list, int code) {
    const Choice* c = ChoiceOf(list, code);
    return c ? c->Brief() : "";
}

// The slopes a band of this type code has.
ChoiceList BandSlopeChoices(int type);

// ---------------------------------------------------------------------------------------------
// Fields

enum class FieldBlock {
    Program,      // a program record's names (offsets in ProgramRecord)
    EffectRecord, // an effect file record's name (offsets in EffectRecord)
    Mic,
    Music,
    Effect,
    Output,
    PeakingBand,     // one 8-byte band record of the microphone, music and effect
    OutputBand,      // one of an output
    ShortCrossover,  // a 4-byte crossover record of the inputs
    EffectCrossover, // the effect's, which has no family to show
    FullCrossover,   // one of an output
    System,          // the system items: the offset is the item's number (SystemItems holds them,
                     // not a byte record: no JSON form yet, names ready for one)
    OutputHeld,      // what the editor holds of an output and the processor does not (offsets in
                     // HeldOff): no JSON form, not in the report
};

// The record of an output's held values. A path's mix level is kept while the path is switched
// off, though the output's block then holds 0 for it; switching the path on brings the level back.
namespace HeldOff {
inline constexpr int MIC_MIX = 0, MUSIC_MIX = 1, EFFECT_MIX = 2;             // the levels kept
inline constexpr int MIC_MIX_OFF = 3, MUSIC_MIX_OFF = 4, EFFECT_MIX_OFF = 5; // the paths switched off
inline constexpr int SIZE = 6;
} // namespace HeldOff

enum class FieldWidth { U8, U16, S16 };

enum class FieldForm {
    Number,    // a position on `scale` (a box that names its positions has `choices` as well)
    Switch,    // 0 false, 1 true (a box that names both has `choices`)
    Choices,   // a code of `choices`
    BandSlope, // a code of BandSlopeChoices(the band's type), all of which the editor produces
    Name,      // a text field of `size` bytes
    Spare,     // `size` bytes the editor keeps as they are
    Bands,     // `size` band records of the kind `sub`, one group each
    Crossover, // one crossover record of the kind `sub`
};

// Which of a linked output's fields follow an edit of another output of its link group.
enum class LinkRule {
    None,      // not an output's, or not copied (switch, name)
    Copied,    // its setter copies it to every linked output
    WithGroup, // its own setter copies nothing, but a copy of its group carries it
};

// Which outputs' columns of the report show a field.
enum class ReportOn { Every, Subwoofer, NotSubwoofer };

// How a name field is filled after its text: blanks and a closing NUL, or NULs.
enum class NameFill { Blanks, Nuls };

// How a field's code reads, and the codes the editor produces (lo..hi).
struct FieldValue {
    FieldForm form;
    const ValueScale* scale = nullptr;
    ChoiceList choices = {};
    int lo = 0, hi = 0;
    int size = 0;                        // Name, Spare: bytes; Bands: records
    FieldBlock sub = FieldBlock::System; // Bands, Crossover: the record kind
    NameFill fill = NameFill::Blanks;    // Name
};

struct Field {
    FieldBlock block;
    int offset;
    FieldWidth width;
    FieldValue value;
    const char* key;  // its JSON key; nullptr for spare bytes
    const char* stem; // the JSON key of its raw code is stem + "_code"
    int group;        // the 8-byte group that carries it (-1: not sent by group)
    LinkRule link;
    int reportRow;     // in the parameter report, -1 for none (a band's: within its block of six)
    BiText label;      // the report's row label
    const char* about; // what the value is, for the schema
    // The report's cell of the field in a record of its block kind; nullptr where the report
    // shows none.
    std::string (*text)(const Field& f, const std::uint8_t* record) = nullptr;
    // Which outputs' columns of the report show it.
    ReportOn on = ReportOn::Every;
    // Its row in the effect's quick list (-1 none) and the name the list gives it.
    int listRow = -1;
    BiText listLabel = {nullptr, nullptr};
};

// The rows of a block kind, in record order. Mic and music share their rows; the music block
// keeps the microphone-only bytes as spares.
std::span<const Field> FieldsOf(FieldBlock block);

// The rows of the effect's quick list, in its order.
std::span<const Field* const> EffectListRows();

// The field of a block kind with this JSON key, or nullptr.
const Field* FindField(FieldBlock block, std::string_view key);
// The field of a block kind that starts at this offset, or nullptr.
const Field* FieldAt(FieldBlock block, int offset);

// The scale of a field of a block kind with this JSON key: a numeric edit's range, step and text.
const ValueScale& ScaleOf(FieldBlock block, std::string_view key);

// The entries of a field's choices that its type box offers.
inline ChoiceList OfferedChoices(const Field& f) {
    return f.value.choices.first(static_cast<std::size_t>(f.value.hi + 1));
}

// The stored code of a field (its width and signedness) and its write.
int ReadField(const std::uint8_t* block, const Field& f);
void WriteField(std::uint8_t* block, const Field& f, int code);
// Whether the editor produces the code (a choice box offers it, a field's range holds it).
inline bool Producible(const Field& f, int code) { return code >= f.value.lo && code <= f.value.hi; }

// The groups of a record of a block kind that differ between a and b, ascending, each once: a
// band list's record i is group `group + i`. Spare bytes make no difference.
std::vector<int> ChangedGroups(FieldBlock block, const std::uint8_t* a, const std::uint8_t* b);
// What a group of a block kind carries, as an undo step names it ("settings"); nullptr for a band
// list's groups (the list's label and the band's number name those) and for a group of no field.
const BiText* GroupName(FieldBlock block, int group);
// The band list row of a block kind, or nullptr.
const Field* BandsField(FieldBlock block);

// The report's Q cell of a band record: the Q of its bandwidth, none where the bandwidth's row
// shows a shelf's slope instead.
std::string BandQText(FieldBlock kind, const std::uint8_t* record);

// The size of one record of a block kind in bytes.
int FieldBlockSize(FieldBlock block);
