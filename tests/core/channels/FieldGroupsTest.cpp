// The field table and the channel models must agree on the group that carries each value: the
// models send by group, the table names the group a value's edit sends.
#include <gtest/gtest.h>

#include "core/channels/Effect_Data.h"
#include "core/channels/InputChannel.h"
#include "core/channels/KTV_OutData.h"
#include "core/model/FieldTable.h"

namespace {

// For each key, the table's group must equal the model's group constant, because an edit made
// through the table is sent as that group.
TEST(FieldGroupsTest, EachValueSitsInTheGroupItsModelSends) {
    struct Case {
        FieldBlock block;
        const char* key;
        int group;
    };
    // Keys are looked up per block: the same key, such as name or high_pass, maps to a different
    // group in the input, effect and output models.
    const Case cases[] = {
        {FieldBlock::Mic, "feedback_level", CInputChannel::SETTINGS_GROUP},
        {FieldBlock::Mic, "volume_db", CInputChannel::SETTINGS_GROUP},
        {FieldBlock::Music, "delay_ms", CInputChannel::SETTINGS_GROUP},
        {FieldBlock::Mic, "high_pass", CInputChannel::CROSSOVER_GROUP},
        {FieldBlock::Music, "noise_gate_dbu", CInputChannel::GATE_GROUP},
        {FieldBlock::Mic, "limit_threshold", CInputChannel::LIMITER_GROUP},
        {FieldBlock::Music, "name", CInputChannel::NAME_GROUP},
        {FieldBlock::Effect, "low_pass", CEffect_Data::CROSSOVER_GROUP},
        {FieldBlock::Effect, "echo_space_pct", CEffect_Data::ECHO_GROUP},
        {FieldBlock::Effect, "echo_lo_ratio", CEffect_Data::ECHO_GROUP},
        {FieldBlock::Effect, "reverb_time_s", CEffect_Data::REVERB_GROUP},
        {FieldBlock::Effect, "effect_volume_pct", CEffect_Data::REVERB_GROUP},
        {FieldBlock::Effect, "reverb_pre_delay_ms", CEffect_Data::REVERB_GROUP},
        {FieldBlock::Effect, "name", CEffect_Data::NAME_GROUP},
        {FieldBlock::Output, "on", CKTV_OutData::SETTINGS_GROUP},
        {FieldBlock::Output, "reduce_threshold_db", CKTV_OutData::SETTINGS_GROUP},
        {FieldBlock::Output, "high_pass", CKTV_OutData::CROSSOVER_GROUP},
        {FieldBlock::Output, "effect_mix_b_pct", CKTV_OutData::MIX_GROUP},
        {FieldBlock::Output, "limit_release", CKTV_OutData::LIMITER_GROUP},
        {FieldBlock::Output, "name", CKTV_OutData::NAME_GROUP},
    };
    // FindField returns null for an unknown key. The ASSERT then ends the test before f is
    // dereferenced, and each failure message names the key.
    for (const Case& c : cases) {
        const Field* f = FindField(c.block, c.key);
        ASSERT_NE(f, nullptr) << c.key;
        EXPECT_EQ(f->group, c.group) << c.key;
    }
}

} // namespace
