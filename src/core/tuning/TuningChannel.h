// The channels a tuning works on, by the names engineers type: mic, music, effect and the six
// outputs ML, MR, SL, SR, CE, SW.
#pragma once

#include <string>

class CChannelModel;
class CKTV_Data;

enum class TuningChannel { Mic, Music, Effect, ML, MR, SL, SR, CE, SW };
constexpr int TUNING_CHANNEL_COUNT = 9;

// "mic", "music", "effect", "ML", ... "SW"; case does not matter. False for anything else.
bool TuningChannelFromName(const std::string& name, TuningChannel* channel);
const char* TuningChannelName(TuningChannel channel);
// The channel as the editor's buttons name it, in the current language ("话筒", "左主", ... or
// "mic", "ML", ...).
const char* TuningChannelLabel(TuningChannel channel);
// The channel's model object in a program model.
CChannelModel& ChannelOf(CKTV_Data& data, TuningChannel channel);
