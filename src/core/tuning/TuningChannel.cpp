#include "core/tuning/TuningChannel.h"

#include <cctype>

#include "core/channels/KTV_Data.h"
#include "core/model/Language.h"

namespace {
constexpr const char* kNames[TUNING_CHANNEL_COUNT] = {"mic", "music", "effect", "ML", "MR", "SL", "SR", "CE", "SW"};
constexpr const char* kNamesZh[TUNING_CHANNEL_COUNT] = {"话筒",   "音乐",   "效果", "左",    "右",
                                                        "左环绕", "右环绕", "中置", "超低音"};

bool SameIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == '\0';
}
} // namespace

bool TuningChannelFromName(const std::string& name, TuningChannel* channel) {
    for (int k = 0; k < TUNING_CHANNEL_COUNT; ++k) {
        if (SameIgnoringCase(name, kNames[k])) {
            *channel = static_cast<TuningChannel>(k);
            return true;
        }
    }
    return false;
}

const char* TuningChannelName(TuningChannel channel) {
    const int k = static_cast<int>(channel);
    return k >= 0 && k < TUNING_CHANNEL_COUNT ? kNames[k] : "";
}

const char* TuningChannelLabel(TuningChannel channel) {
    const int k = static_cast<int>(channel);
    if (k < 0 || k >= TUNING_CHANNEL_COUNT) return "";
    return g_bChinese ? kNamesZh[k] : kNames[k];
}

CChannelModel& ChannelOf(CKTV_Data& data, TuningChannel channel) {
    // The tuning channels follow the main view's channel order.
    return data.Channel(static_cast<int>(channel));
}
