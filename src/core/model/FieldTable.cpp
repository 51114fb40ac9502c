/*
 * Holds the field rows of every block kind as static arrays and answers lookups on them. Small
 * constexpr builders fill each row's FieldValue, so that lo..hi is the range of codes the editor
 * produces. The music rows and the effect's crossover rows are copies of the microphone and input
 * crossover rows, built on the first call of FieldsOf. ReadField and WriteField turn a row's
 * offset and width into a code. ChangedGroups compares two records row by row to find the 8-byte
 * groups that differ, and GroupName names those groups for undo steps.
 */
#include "core/model/FieldTable.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/model/Scales.h"

namespace {

using B = FieldBlock;
using W = FieldWidth;
using L = LinkRule;

// The produced codes are the scale's min and max shifted by codeBase. For example, min -10, max 10
// and codeBase 10 give codes 0..20.
constexpr FieldValue Num(const ValueScale& s) {
    return {FieldForm::Number, &s, {}, s.min + s.codeBase, s.max + s.codeBase};
}
// A switch produces only the codes 0 and 1; the names, when given, only label the two positions.
constexpr FieldValue Switch(ChoiceList names = {}) { return {FieldForm::Switch, nullptr, names, 0, 1}; }
// A number whose positions a box names.
constexpr FieldValue Num(const ValueScale& s, ChoiceList names) {
    FieldValue v = Num(s);
    v.choices = names;
    return v;
}
// A choice list of which the editor offers the first `offered` entries.
constexpr FieldValue Pick(ChoiceList list, int offered) { return {FieldForm::Choices, nullptr, list, 0, offered - 1}; }
// Offers the whole list: a list of 6 entries gives the codes 0..5.
constexpr FieldValue Pick(ChoiceList list) { return Pick(list, static_cast<int>(list.size())); }
// The range spans the four full slopes, codes 0..3. This is the longest list BandSlopeChoices
// returns, so the range check alone admits any type's slopes.
constexpr FieldValue BandSlope() {
    return {FieldForm::BandSlope, nullptr, {}, 0, static_cast<int>(std::size(Choices::FULL_SLOPE)) - 1};
}
// Name fields keep lo = hi = 0; only the size and fill describe them.
constexpr FieldValue Text(int size, NameFill fill) {
    FieldValue v{FieldForm::Name};
    v.size = size;
    v.fill = fill;
    return v;
}
// A spare keeps lo = hi = 0 and only counts its bytes.
constexpr FieldValue Spare(int size) {
    FieldValue v{FieldForm::Spare};
    v.size = size;
    return v;
}
// Here size counts records, not bytes; FieldSize multiplies it by the size of the record kind.
constexpr FieldValue BandsOf(FieldBlock kind, int count) {
    FieldValue v{FieldForm::Bands};
    v.size = count;
    v.sub = kind;
    return v;
}
// The crossover's size comes from its record kind, so size stays 0.
constexpr FieldValue CrossoverOf(FieldBlock kind) {
    FieldValue v{FieldForm::Crossover};
    v.sub = kind;
    return v;
}
// A report label, as a call so that a row of the table stays on its lines.
constexpr BiText Label(const char* zh, const char* en) { return {zh, en}; }

// The empty label of rows that the report does not show.
constexpr BiText NONE{"", ""};
// Report labels several blocks share.
constexpr BiText POLARITY{"相  位", "POL"};
constexpr BiText DELAY{"延  时", "Delay"};
constexpr BiText VOLUME_GAIN{"音量/增益", "Vol/Gain"};
// What the names are called where names are compared.
constexpr BiText CHANNEL_NAME{"名称", "Name"};
constexpr BiText EFFECT_NAME{"效果名称", "Effect name"};
// Prefixes of the rows of a band (before its digit) and of a crossover.
constexpr BiText BANDS{"均衡", "EQ"};
constexpr BiText HIGH_PASS{"低切", "HPF"};
constexpr BiText LOW_PASS{"高切", "LPF"};

// The report's cells: the text of the field's code, of its choice, or none to show.
template <std::string (*TEXT)(int)>
std::string Cell(const Field& f, const std::uint8_t* record) {
    // The code is read through ReadField, so the row's width and signedness apply before the text
    // function, fixed at compile time, formats it.
    return TEXT(ReadField(record, f));
}
std::string ChoiceCell(const Field& f, const std::uint8_t* record) {
    // ChoiceOf yields "" for a code outside the list, so foreign codes leave the cell empty
    // instead of reading past the list.
    return ChoiceText(f.value.choices, ReadField(record, f));
}
std::string BriefCell(const Field& f, const std::uint8_t* record) {
    // The same as ChoiceCell, but with the report's abbreviation where the choice has one.
    return ChoiceBrief(f.value.choices, ReadField(record, f));
}
// The cell for rows that stay in the table but whose value the report hides, such as the effect
// crossover's family.
std::string NoCell(const Field&, const std::uint8_t*) { return "--"; }
// The second argument tells OutputGainText whether the code is exactly 0.
std::string GainCell(int code) { return OutputGainText(code, code == 0); }
// Type codes 1 and 2 are low_shelf and high_shelf in Choices::BAND_TYPE.
bool IsShelf(int type) { return type == 1 || type == 2; }
// An output's shelf shows its slope where a band shows its bandwidth.
std::string OutputBandwidthCell(const Field& f, const std::uint8_t* record) {
    // For a shelf, the bandwidth cell shows the record's slope byte read through SHELF_SLOPE;
    // other types fall through to the bandwidth code.
    if (IsShelf(record[BandOff::TYPE])) return ChoiceText(Choices::SHELF_SLOPE, record[BandOff::SLOPE]);
    return BandwidthStepText(ReadField(record, f));
}

// Spare bytes as a row of their own.
constexpr Field SpareRow(FieldBlock block, int offset, int size) {
    // A null key lets FindField pass over the row. Group -1 keeps ChangedGroups from counting its
    // bytes, and a null text gives it no report cell.
    return {block, offset, W::U8, Spare(size), nullptr, nullptr, -1, L::None, -1, NONE, ""};
}

// Each row: block kind, offset, width, value (scale, switch, choices, name, spare, bands,
// crossover), JSON key, the stem of its raw code's key, group, link rule, report row, report label,
// what the schema says of it.

const Field PROGRAM[] = {
    {B::Program, 0, W::U8, Text(NAME_FIELD_SIZE, NameFill::Blanks), "name", "name", -1, L::None, -1,
     Label("程序名称", "Program name"), ""},
    {B::Program, NAME_FIELD_SIZE, W::U8, Text(NAME_FIELD_SIZE, NameFill::Blanks), "effect_name", "effect_name", -1,
     L::None, -1, EFFECT_NAME, ""},
};

// An effect file record carries only its name.
const Field EFFECT_RECORD[] = {
    {B::EffectRecord, 0, W::U8, Text(NAME_FIELD_SIZE, NameFill::Blanks), "name", "name", -1, L::None, -1, EFFECT_NAME,
     ""},
};

// The microphone's rows; the music block has the same but for the two microphone-only bytes.
const Field MIC[] = {
    {B::Mic, MicOff::BAND, W::U8, BandsOf(B::PeakingBand, 9), "bands", "bands", 0, L::None, 0, BANDS, ""},
    {B::Mic, MicOff::FEEDBACK, W::U8, Num(Scale::FeedbackLevel, Choices::FEEDBACK_LEVEL), "feedback_level", "feedback",
     9, L::None, 74, Label("防啸叫", "Feedback"), "feedback suppression, 0 off", Cell<FeedbackReportText>},
    {B::Mic, MicOff::POLARITY, W::U8, Switch(Choices::POLARITY), "inverted", "polarity", 9, L::None, 66, POLARITY,
     "polarity inverted", Cell<PolarityText>},
    {B::Mic, MicOff::FLAG4A, W::U8, Num(Scale::CarriedByte), "flag_4a", "flag_4a", 9, L::None, -1, NONE,
     "kept as the processor holds it"},
    {B::Mic, MicOff::SWITCH, W::U8, Switch(), "on", "switch", 9, L::None, -1, NONE, "channel switched on"},
    {B::Mic, MicOff::DELAY, W::U16, Num(Scale::InputDelay), "delay_ms", "delay", 9, L::None, 67, DELAY, "",
     Cell<DelayText>},
    {B::Mic, MicOff::VOLUME, W::S16, Num(Scale::MasterVolume), "volume_db", "volume", 9, L::None, 68, VOLUME_GAIN,
     "channel volume in dB", Cell<VolumeText>},
    {B::Mic, MicOff::HIGH_PASS, W::U8, CrossoverOf(B::ShortCrossover), "high_pass", "high_pass", 10, L::None, 58,
     HIGH_PASS, ""},
    {B::Mic, MicOff::LOW_PASS, W::U8, CrossoverOf(B::ShortCrossover), "low_pass", "low_pass", 10, L::None, 62, LOW_PASS,
     ""},
    {B::Mic, MicOff::NOISE_GATE, W::U8, Num(Scale::NoiseGate), "noise_gate_dbu", "noise_gate", 11, L::None, 79,
     Label("噪声门", "Noisegate"), "gate threshold in dBu", Cell<NoiseGateText>},
    SpareRow(B::Mic, 0x59, 7),
    {B::Mic, MicOff::LIMIT_THRESHOLD, W::S16, Num(Scale::LimitThreshold), "limit_threshold", "limit_threshold", 12,
     L::None, -1, NONE, "limiter threshold"},
    {B::Mic, MicOff::LIMIT2, W::U8, Num(Scale::CarriedByte), "limit_2", "limit_2", 12, L::None, -1, NONE, "kept"},
    {B::Mic, MicOff::LIMIT3, W::U8, Num(Scale::CarriedByte), "limit_3", "limit_3", 12, L::None, -1, NONE, "kept"},
    SpareRow(B::Mic, 0x64, 4),
    {B::Mic, MicOff::NAME, W::U8, Text(8, NameFill::Blanks), "name", "name", 13, L::None, -1, CHANNEL_NAME, ""},
};
// The offsets that MusicRows turns into one-byte spares.
constexpr int MIC_ONLY[] = {MicOff::FEEDBACK, MicOff::FLAG4A};

// The listRow values 0..8 give the quick list its order. EffectListRows sorts by them, not by
// record order, so echo level comes first although echo space comes first in the record.
const Field EFFECT[] = {
    {B::Effect, EffectOff::BAND, W::U8, BandsOf(B::PeakingBand, 8), "bands", "bands", 0, L::None, 0, BANDS, ""},
    {B::Effect, EffectOff::HIGH_PASS, W::U8, CrossoverOf(B::EffectCrossover), "high_pass", "high_pass", 8, L::None, 58,
     HIGH_PASS, ""},
    {B::Effect, EffectOff::LOW_PASS, W::U8, CrossoverOf(B::EffectCrossover), "low_pass", "low_pass", 8, L::None, 62,
     LOW_PASS, ""},
    {B::Effect, EffectOff::ECHO_SPACE, W::U8, Num(Scale::EchoSpace), "echo_space_pct", "echo_space", 9, L::None, 84,
     Label("回声空间", "Echo space"), "-100 right, 0 off, 100 left", Cell<EchoSpaceText>, ReportOn::Every, 2,
     Label("回声空间", "Echo Space")},
    {B::Effect, EffectOff::ECHO_DELAY, W::U8, Num(Scale::EchoDelay), "echo_delay_ms", "echo_delay", 9, L::None, 83,
     Label("回声延时", "Delay/ms"), "", Cell<EchoDelayText>, ReportOn::Every, 1, Label("回声延时", "Echo Delay")},
    {B::Effect, EffectOff::ECHO_LEVEL, W::U8, Num(Scale::EchoLevel), "echo_level_pct", "echo_level", 9, L::None, 82,
     Label("回声电平", "Echo Level"), "", Cell<PercentText>, ReportOn::Every, 0, Label("回声电平", "Echo Level")},
    {B::Effect, EffectOff::ECHO_REPEAT, W::U8, Num(Scale::EchoRepeat), "echo_repeat_pct", "echo_repeat", 9, L::None, 85,
     Label("重复次数", "Repeat"), "", Cell<PercentText>, ReportOn::Every, 3, Label("重复次数", "Echo Repeat")},
    SpareRow(B::Effect, 0x4C, 2),
    {B::Effect, EffectOff::ECHO_LO_RATIO, W::U8, Num(Scale::EchoLoRatio), "echo_lo_ratio", "echo_lo_ratio", 9, L::None,
     86, Label("回声湿度", "Echo LoRatio"), "", Cell<LoRatioText>, ReportOn::Every, 4,
     Label("回声湿度", "Echo LoRatio")},
    SpareRow(B::Effect, 0x4F, 1),
    {B::Effect, EffectOff::REVERB_TIME, W::U8, Num(Scale::ReverbTime), "reverb_time_s", "reverb_time", 10, L::None, 89,
     Label("混响时间", "Time/s"), "", Cell<ReverbTimeText>, ReportOn::Every, 6, Label("混响时间", "Reverb Time")},
    {B::Effect, EffectOff::REVERB_LEVEL, W::U8, Num(Scale::ReverbLevel), "reverb_level_pct", "reverb_level", 10,
     L::None, 88, Label("混响电平", "Reverb level"), "", Cell<PercentText>, ReportOn::Every, 5,
     Label("混响电平", "Reverb Level")},
    {B::Effect, EffectOff::REVERB_LO_RATIO, W::U8, Num(Scale::ReverbLoRatio), "reverb_lo_ratio", "reverb_lo_ratio", 10,
     L::None, 91, Label("混响湿度", "Reverb LoRatio"), "", Cell<LoRatioText>, ReportOn::Every, 8,
     Label("混响湿度", "Reverb LoRatio")},
    {B::Effect, EffectOff::EFFECT_VOLUME, W::U8, Num(Scale::MasterEffect), "effect_volume_pct", "effect_volume", 10,
     L::None, 68, VOLUME_GAIN, "", Cell<PercentText>},
    {B::Effect, EffectOff::EFFECT54, W::U8, Num(Scale::CarriedByte), "effect_54", "effect_54", 10, L::None, -1, NONE,
     "kept"},
    SpareRow(B::Effect, 0x55, 2),
    {B::Effect, EffectOff::REVERB_PRE_DELAY, W::U8, Num(Scale::ReverbPreDelay), "reverb_pre_delay_ms",
     "reverb_pre_delay", 10, L::None, 90, Label("混响预延时", "Pre Delay/ms"), "", Cell<PreDelayText>, ReportOn::Every,
     7, Label("混响预延时", "Reverb PreDelay")},
    {B::Effect, EffectOff::NAME, W::U8, Text(8, NameFill::Blanks), "name", "name", 11, L::None, -1, CHANNEL_NAME, ""},
};

// The nine output bands take groups 0..8, which is why the settings start at 9. Group 12 carries
// no output field, so GroupName has no output entry for it.
const Field OUTPUT[] = {
    {B::Output, OutOff::BAND, W::U8, BandsOf(B::OutputBand, 9), "bands", "bands", 0, L::Copied, 0, BANDS, ""},
    {B::Output, OutOff::SWITCH, W::U8, Switch(), "on", "switch", 9, L::None, 73, Label("静  音", "Mute"),
     "sound on (false: muted)", Cell<OutputSwitchText>},
    {B::Output, OutOff::POLARITY, W::U8, Switch(Choices::POLARITY), "inverted", "polarity", 9, L::Copied, 66, POLARITY,
     "polarity inverted", Cell<PolarityText>},
    {B::Output, OutOff::GAIN, W::S16, Num(Scale::OutputLevel), "gain_db", "gain", 9, L::Copied, 68, VOLUME_GAIN,
     "output level in dB, -60 muted", Cell<GainCell>},
    {B::Output, OutOff::DELAY, W::U16, Num(Scale::OutputDelay), "delay_ms", "delay", 9, L::Copied, 67, DELAY, "",
     Cell<DelayText>},
    {B::Output, OutOff::MIC_REDUCE, W::U8, Num(Scale::MicReduce), "mic_reduce_db", "mic_reduce", 9, L::WithGroup, 55,
     Label("话筒关联度", "Mic Reduce"), "music reduction while the microphone is used", Cell<MicReduceText>,
     ReportOn::Subwoofer},
    {B::Output, OutOff::REDUCE_THRESHOLD, W::U8, Num(Scale::ReduceThreshold), "reduce_threshold_db", "reduce_threshold",
     9, L::WithGroup, 56, Label("阀值", "Threshold"), "threshold of that reduction", Cell<ReduceThresholdText>,
     ReportOn::Subwoofer},
    {B::Output, OutOff::HIGH_PASS, W::U8, CrossoverOf(B::FullCrossover), "high_pass", "high_pass", 10, L::Copied, 58,
     HIGH_PASS, ""},
    {B::Output, OutOff::LOW_PASS, W::U8, CrossoverOf(B::FullCrossover), "low_pass", "low_pass", 10, L::Copied, 62,
     LOW_PASS, ""},
    {B::Output, OutOff::MIC_MIX, W::U8, Num(Scale::Mix), "mic_mix_pct", "mic_mix", 11, L::Copied, 70,
     Label("话筒增益", "Mic Gain"), "", Cell<PercentText>},
    {B::Output, OutOff::MUSIC_MIX, W::U8, Num(Scale::Mix), "music_mix_pct", "music_mix", 11, L::Copied, 71,
     Label("音乐增益", "Music Gain"), "", Cell<PercentText>},
    {B::Output, OutOff::EFFECT_MIX_A, W::U8, Num(Scale::Mix), "effect_mix_a_pct", "effect_mix_a", 11, L::Copied, 72,
     Label("效果增益", "Effect Gain"), "", Cell<PercentText>, ReportOn::NotSubwoofer},
    {B::Output, OutOff::EFFECT_MIX_B, W::U8, Num(Scale::Mix), "effect_mix_b_pct", "effect_mix_b", 11, L::Copied, -1,
     NONE, ""},
    SpareRow(B::Output, 0x5C, 12),
    {B::Output, OutOff::LIMIT_THRESHOLD, W::S16, Num(Scale::LimitThreshold), "limit_threshold_dbu", "limit_threshold",
     13, L::Copied, 76, Label("限幅电平", "Threshold"), "limiter threshold in dBu", Cell<ThresholdDbuText>},
    {B::Output, OutOff::LIMIT_ATTACK, W::U8, Num(Scale::LimitAttack), "limit_attack_ms", "limit_attack", 13, L::Copied,
     77, Label("响应时间", "Attack"), "limiter attack time", Cell<AttackText>},
    {B::Output, OutOff::LIMIT_RELEASE, W::U8, Pick(Choices::RELEASE), "limit_release", "limit_release", 13, L::Copied,
     78, Label("释放时间", "Release"), "limiter release as a multiple of the attack", ChoiceCell},
    SpareRow(B::Output, 0x6C, 4),
    {B::Output, OutOff::NAME, W::U8, Text(8, NameFill::Nuls), "name", "name", 14, L::None, -1, CHANNEL_NAME, ""},
};

// A band record: the report rows are those within the band's block of six.
const Field PEAKING_BAND[] = {
    {B::PeakingBand, BandOff::FREQ, W::U16, Num(Scale::BandFrequency), "freq_hz", "freq", -1, L::None, 2,
     Label("频率", " Freq"), "centre or corner frequency", Cell<FrequencyHzText>},
    {B::PeakingBand, BandOff::GAIN, W::S16, Num(Scale::BandGain), "gain_db", "gain", -1, L::None, 1,
     Label("增益", " Gain"), "", Cell<GainCodeText>},
    {B::PeakingBand, BandOff::BW, W::U16, Num(Scale::BandWidth), "bandwidth_oct", "bandwidth", -1, L::None, 3,
     Label("宽度", " BW"), "", Cell<BandwidthStepText>},
    {B::PeakingBand, BandOff::SLOPE, W::U8, BandSlope(), "slope", "slope", -1, L::None, -1, NONE, ""},
    {B::PeakingBand, BandOff::TYPE, W::U8, Pick(Choices::BAND_TYPE, 1), "type", "type", -1, L::None, 0,
     Label("类型", " Type"), "the channel's bands are peaking bands", BriefCell},
};
// Offers the first three BAND_TYPE entries, peaking and both shelves, as codes 0..2. The
// microphone, music and effect bands offer peaking only, code 0.
const Field OUTPUT_BAND[] = {
    {B::OutputBand, BandOff::FREQ, W::U16, Num(Scale::BandFrequency), "freq_hz", "freq", -1, L::Copied, 2,
     Label("频率", " Freq"), "centre or corner frequency", Cell<FrequencyHzText>},
    {B::OutputBand, BandOff::GAIN, W::S16, Num(Scale::BandGain), "gain_db", "gain", -1, L::Copied, 1,
     Label("增益", " Gain"), "", Cell<GainCodeText>},
    {B::OutputBand, BandOff::BW, W::U16, Num(Scale::BandWidth), "bandwidth_oct", "bandwidth", -1, L::Copied, 3,
     Label("宽度", " BW"), "", OutputBandwidthCell},
    {B::OutputBand, BandOff::SLOPE, W::U8, BandSlope(), "slope", "slope", -1, L::Copied, -1, NONE, ""},
    {B::OutputBand, BandOff::TYPE, W::U8, Pick(Choices::BAND_TYPE, 3), "type", "type", -1, L::Copied, 0,
     Label("类型", " Type"), "", BriefCell},
};

// A crossover record: the report rows are those after the pass's first row (58 or 62).
const Field SHORT_CROSSOVER[] = {
    {B::ShortCrossover, XoverOff::FREQ, W::U16, Num(Scale::BandFrequency), "freq_hz", "freq", -1, L::None, 1,
     Label("频率", "_Freq"), "a high-pass at 20 Hz or a low-pass at 20000 Hz (500 Hz on the subwoofer) is off",
     Cell<FrequencyHzText>},
    {B::ShortCrossover, XoverOff::FAMILY, W::U8, Pick(Choices::FAMILY), "family", "family", -1, L::None, 0,
     Label("类型", "_Type"), "", ChoiceCell},
    {B::ShortCrossover, XoverOff::SLOPE, W::U8, Pick(Choices::SHORT_SLOPE), "slope", "slope", -1, L::None, 2,
     Label("斜率", "_Oct"), "", ChoiceCell},
};
// The same layout as SHORT_CROSSOVER, but with the four full slopes (codes 0..3) where the inputs
// have two (codes 0..1).
const Field FULL_CROSSOVER[] = {
    {B::FullCrossover, XoverOff::FREQ, W::U16, Num(Scale::BandFrequency), "freq_hz", "freq", -1, L::Copied, 1,
     Label("频率", "_Freq"), "a high-pass at 20 Hz or a low-pass at 20000 Hz (500 Hz on the subwoofer) is off",
     Cell<FrequencyHzText>},
    {B::FullCrossover, XoverOff::FAMILY, W::U8, Pick(Choices::FAMILY), "family", "family", -1, L::Copied, 0,
     Label("类型", "_Type"), "", ChoiceCell},
    {B::FullCrossover, XoverOff::SLOPE, W::U8, Pick(Choices::FULL_SLOPE), "slope", "slope", -1, L::Copied, 2,
     Label("斜率", "_Oct"), "12dB/Oct or 24dB/Oct on the inputs and the effect", ChoiceCell},
};

// The system items the editor holds; each travels alone, by its number.
const Field SYSTEM[] = {
    {B::System, ItemNumber(ESystemItem::MusicSource), W::U8, Num(Scale::CarriedByte), "music_source", "music_source",
     -1, L::None, -1, NONE, "the music input's source"},
    {B::System, ItemNumber(ESystemItem::Backlight), W::U8, Num(Scale::CarriedByte), "backlight", "backlight", -1,
     L::None, -1, NONE, "the display's backlight"},
    {B::System, ItemNumber(ESystemItem::MaxMicVolume), W::U8, Num(Scale::MaxVolume), "max_mic_volume_db",
     "max_mic_volume", -1, L::None, -1, NONE, "ceiling of the microphone volume"},
    {B::System, ItemNumber(ESystemItem::MaxEffectVolume), W::U8, Num(Scale::MaxEffectVolume), "max_effect_volume_pct",
     "max_effect_volume", -1, L::None, -1, NONE, "ceiling of the effect volume"},
    {B::System, ItemNumber(ESystemItem::MaxMusicVolume), W::U8, Num(Scale::MaxVolume), "max_music_volume_db",
     "max_music_volume", -1, L::None, -1, NONE, "ceiling of the music volume"},
    {B::System, ItemNumber(ESystemItem::SwCeilingHz), W::S16, Num(Scale::BandFrequency), "sw_ceiling_hz", "sw_ceiling",
     -1, L::None, -1, NONE, "highest low-pass of the subwoofer"},
    {B::System, ItemNumber(ESystemItem::SwCeilingOn), W::U8, Switch(), "sw_ceiling_on", "sw_ceiling_on", -1, L::None,
     -1, NONE, "whether that ceiling holds"},
};

// An output's held mix: each level and its path's switch travel in the mix group, which carries the
// level while the path is on and 0 while it is off. Linked outputs follow both.
const Field OUTPUT_HELD[] = {
    {B::OutputHeld, HeldOff::MIC_MIX, W::U8, Num(Scale::Mix), "mic_mix_pct", "mic_mix", 11, L::Copied, -1, NONE,
     "the microphone's mix level, kept while its path is off"},
    {B::OutputHeld, HeldOff::MUSIC_MIX, W::U8, Num(Scale::Mix), "music_mix_pct", "music_mix", 11, L::Copied, -1, NONE,
     "the music's mix level, kept while its path is off"},
    {B::OutputHeld, HeldOff::EFFECT_MIX, W::U8, Num(Scale::Mix), "effect_mix_pct", "effect_mix", 11, L::Copied, -1,
     NONE, "the effect's mix level, kept while its path is off"},
    {B::OutputHeld, HeldOff::MIC_MIX_OFF, W::U8, Switch(), "mic_mix_off", "mic_mix_off", 11, L::Copied, -1, NONE,
     "the microphone's path is switched off"},
    {B::OutputHeld, HeldOff::MUSIC_MIX_OFF, W::U8, Switch(), "music_mix_off", "music_mix_off", 11, L::Copied, -1, NONE,
     "the music's path is switched off"},
    {B::OutputHeld, HeldOff::EFFECT_MIX_OFF, W::U8, Switch(), "effect_mix_off", "effect_mix_off", 11, L::Copied, -1,
     NONE, "the effect's path is switched off"},
};

// The effect's crossovers are the inputs' but for the family, which it does not show.
std::vector<Field> EffectCrossoverRows() {
    // Each row is copied by value, so SHORT_CROSSOVER stays as it is. Only the block and, for the
    // family row, the report cell change.
    std::vector<Field> rows;
    for (Field f : SHORT_CROSSOVER) {
        f.block = B::EffectCrossover;
        // The family row keeps its key, group and range, so the JSON form and group comparison
        // still see it; only the report shows "--".
        if (f.offset == XoverOff::FAMILY) f.text = NoCell;
        rows.push_back(f);
    }
    return rows;
}

// What each group of a block carries, for naming an undo step. Music shares the microphone's.
struct GroupRow {
    // The block kind the group belongs to; music groups are looked up under Mic.
    FieldBlock block;
    // The group number as the rows of the block carry it.
    int group;
    // The undo step's name for the group.
    BiText name;
};
// Names shared by several blocks' groups.
constexpr BiText SETTINGS{"设置", "settings"}, CROSSOVER{"分频", "crossover"}, LIMITER{"压限器", "limiter"},
    NAME{"名称", "name"};
// No entries exist for band list groups (0..8, or 0..7 for the effect), so GroupName returns
// nullptr for them.
constexpr GroupRow GROUPS[] = {
    {B::Mic, 9, SETTINGS},
    {B::Mic, 10, CROSSOVER},
    {B::Mic, 11, {"噪声门", "noise gate"}},
    {B::Mic, 12, LIMITER},
    {B::Mic, 13, NAME},
    {B::Effect, 8, CROSSOVER},
    {B::Effect, 9, {"回声", "echo"}},
    {B::Effect, 10, {"混响", "reverb"}},
    {B::Effect, 11, NAME},
    {B::Output, 9, SETTINGS},
    {B::Output, 10, CROSSOVER},
    {B::Output, 11, {"混音", "mixer"}},
    {B::Output, 13, LIMITER},
    {B::Output, 14, NAME},
};

// The bytes of a row of a block kind.
int FieldSize(const Field& f) {
    // Record and list forms know their size in bytes or records; every other form falls through to
    // the width.
    switch (f.value.form) {
    case FieldForm::Name:
    case FieldForm::Spare: return f.value.size;
    // For example, nine output bands take 9 times the size of one band record.
    case FieldForm::Bands: return f.value.size * FieldBlockSize(f.value.sub);
    case FieldForm::Crossover: return FieldBlockSize(f.value.sub);
    case FieldForm::Number:
    case FieldForm::Switch:
    case FieldForm::Choices:
    case FieldForm::BandSlope: break;
    }
    // Number, Switch, Choices and BandSlope rows take one byte for U8 and two for U16 or S16.
    return f.width == FieldWidth::U8 ? 1 : 2;
}

// Copies the microphone rows in record order with the block set to Music. Every offset stays the
// same, so the music block keeps the microphone's layout.
std::vector<Field> MusicRows() {
    std::vector<Field> rows;
    for (Field f : MIC) {
        f.block = B::Music;
        for (int offset : MIC_ONLY)
            if (f.offset == offset) f = SpareRow(B::Music, offset, 1);
        rows.push_back(f);
    }
    return rows;
}

} // namespace

// Types 1 and 2 are the shelves, and types 3 and 4 are the passes. Peaking (0) and any foreign
// code get the one-entry NO_SLOPE.
ChoiceList BandSlopeChoices(int type) {
    if (type == 1 || type == 2) return Choices::SHELF_SLOPE;
    if (type == 3 || type == 4) return Choices::FULL_SLOPE;
    return Choices::NO_SLOPE;
}

std::span<const Field* const> EffectListRows() {
    // Built once on the first call. The pointers aim into the static EFFECT array, so they remain
    // valid for the whole run.
    static const std::vector<const Field*> rows = [] {
        std::vector<const Field*> list;
        for (const Field& f : EFFECT)
            if (f.listRow >= 0) list.push_back(&f);
        // Sorts the nine rows that have a listRow into positions 0..8, the range that
        // EditorViewState::effectRow takes.
        std::sort(list.begin(), list.end(), [](const Field* a, const Field* b) { return a->listRow < b->listRow; });
        return list;
    }();
    return rows;
}

std::span<const Field> FieldsOf(FieldBlock block) {
    // Built on the first call of FieldsOf and never changed afterwards, so the spans returned over
    // them stay valid.
    static const std::vector<Field> music = MusicRows();
    static const std::vector<Field> effectCrossover = EffectCrossoverRows();
    switch (block) {
    case B::Program: return PROGRAM;
    case B::EffectRecord: return EFFECT_RECORD;
    case B::Mic: return MIC;
    case B::Music: return music;
    case B::Effect: return EFFECT;
    case B::Output: return OUTPUT;
    case B::PeakingBand: return PEAKING_BAND;
    case B::OutputBand: return OUTPUT_BAND;
    case B::ShortCrossover: return SHORT_CROSSOVER;
    case B::EffectCrossover: return effectCrossover;
    case B::FullCrossover: return FULL_CROSSOVER;
    case B::System: return SYSTEM;
    case B::OutputHeld: return OUTPUT_HELD;
    }
    // Reached only for a value outside the enumerators; the empty span makes lookups on it find
    // nothing.
    return {};
}

// A linear search that returns the first row with the key. In Music, "feedback_level" and
// "flag_4a" are spares and give nullptr.
const Field* FindField(FieldBlock block, std::string_view key) {
    for (const Field& f : FieldsOf(block))
        if (f.key && key == f.key) return &f;
    return nullptr;
}

// Expects a key that exists in the block and names a row with a scale, such as a Number row.
// Neither pointer is checked before it is dereferenced.
const ValueScale& ScaleOf(FieldBlock block, std::string_view key) { return *FindField(block, key)->value.scale; }

// Matches only a row's first byte. An offset inside a two-byte value or a band list gives nullptr.
const Field* FieldAt(FieldBlock block, int offset) {
    for (const Field& f : FieldsOf(block))
        if (f.offset == offset) return &f;
    return nullptr;
}

// The offset is relative to the start of the record that block points at, not to the whole image.
int ReadField(const std::uint8_t* block, const Field& f) {
    const std::uint8_t* p = block + f.offset;
    switch (f.width) {
    case W::U8: return p[0];
    // The cast to uint16_t makes a U16 read fall in 0..65535, whatever Rd16 returns.
    case W::U16: return static_cast<std::uint16_t>(Rd16(p));
    case W::S16: break;
    }
    // S16 takes Rd16's result as it is.
    return Rd16(p);
}

void WriteField(std::uint8_t* block, const Field& f, int code) {
    std::uint8_t* p = block + f.offset;
    // A U8 store keeps only the low byte: a code of 300 stores 44. Codes are not checked against
    // lo..hi here.
    if (f.width == W::U8) p[0] = static_cast<std::uint8_t>(code);
    else Wr16(p, code);
}

// The size in bytes of one record of the block kind.
int FieldBlockSize(FieldBlock block) {
    switch (block) {
    case B::Program: return PROGRAM_RECORD_SIZE;
    case B::EffectRecord: return EFFECT_RECORD_SIZE;
    case B::Mic: return MIC_BLOCK_SIZE;
    case B::Music: return MUSIC_BLOCK_SIZE;
    case B::Effect: return EFFECT_BLOCK_SIZE;
    case B::Output: return OUTPUT_BLOCK_SIZE;
    case B::PeakingBand:
    case B::OutputBand: return GROUP_SIZE;
    case B::ShortCrossover:
    case B::EffectCrossover:
    case B::FullCrossover: return 4;
    // System items travel alone by number and form no record, so their size is 0.
    case B::System: return 0;
    case B::OutputHeld: return HeldOff::SIZE;
    }
    return 0;
}

std::string BandQText(FieldBlock kind, const std::uint8_t* record) {
    // Only output bands hide the Q for shelves; a peaking band record gives its Q whatever its
    // type byte holds.
    if (kind == B::OutputBand && IsShelf(record[BandOff::TYPE])) return {};
    return QStepText(Rd16(record + BandOff::BW));
}

// The two records must have the same block kind, with a and b both at least that block's size.
std::vector<int> ChangedGroups(FieldBlock block, const std::uint8_t* a, const std::uint8_t* b) {
    std::vector<int> groups;
    for (const Field& f : FieldsOf(block)) {
        // Spare rows and other rows with group -1 never mark a group.
        if (f.group < 0) continue;
        if (f.value.form == FieldForm::Bands) {
            const int size = FieldBlockSize(f.value.sub);
            for (int i = 0; i < f.value.size; ++i) {
                // Record i of the list starts at offset + i * size, and a difference there marks
                // group + i. For example, a difference in the second microphone band marks group
                // 1.
                const int at = f.offset + i * size;
                if (std::memcmp(a + at, b + at, static_cast<std::size_t>(size)) != 0) groups.push_back(f.group + i);
            }
        } else if (std::memcmp(a + f.offset, b + f.offset, static_cast<std::size_t>(FieldSize(f))) != 0) {
            groups.push_back(f.group);
        }
    }
    // Many rows share one group, for example all the settings in group 9, so the list is sorted
    // and repeats are removed.
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
}

const BiText* GroupName(FieldBlock block, int group) {
    // GROUPS holds no Music entries; music uses the microphone's group names.
    if (block == B::Music) block = B::Mic;
    for (const GroupRow& g : GROUPS)
        if (g.block == block && g.group == group) return &g.name;
    return nullptr;
}

// The first Bands row of the block kind. Band, crossover, record, held and System kinds have none,
// so they give nullptr.
const Field* BandsField(FieldBlock block) {
    for (const Field& f : FieldsOf(block))
        if (f.value.form == FieldForm::Bands) return &f;
    return nullptr;
}
