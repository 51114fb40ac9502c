// Texts of the device-wide pages (system panel and device settings) in both languages.
#pragma once

#include <QString>

#include "core/model/Language.h"

namespace SystemText {

inline constexpr BiText kOk{"确定", "OK"};
inline constexpr BiText kUpdated{"更新成功!", "Update Success!"};

inline constexpr BiText kMaxVolume{"最大音量", "Max Volume"};
inline constexpr BiText kMaxMic{"最大话筒音量", "Max microphone volume"};
inline constexpr BiText kMaxMusic{"最大音乐音量", "Max music volume"};
inline constexpr BiText kMaxEffect{"最大效果音量", "Max effect volume"};
inline constexpr BiText kSwReduce{"低音关联度", "SW Reduce"};
inline constexpr BiText kMicReduce{"话筒关联度", "Mic reduce"};
inline constexpr BiText kThreshold{"阀值", "Threshold"};
inline constexpr BiText kSystem{"系统", "System"};
inline constexpr BiText kInformation{"信息", "Information"};
inline constexpr BiText kMusicSource{"音乐源", "Music source"};
inline constexpr BiText kFeedback{"防啸叫", "Feedback"};
inline constexpr BiText kLink{"联调选择", "Link"};
inline constexpr BiText kMode{"模式", "Mode"};
inline constexpr BiText kUpData{"更新", "UpData"};

// List entries; the list index is the stored value (the music source stores index + 1).
inline constexpr BiText kBacklightItems[] = {{"常亮", "Keep On"}, {"25秒", "25s"}};
inline constexpr BiText kMusicSources[] = {{"DVD", "DVD"}, {"BGM", "BGM"}, {"光纤同轴", "S/PDIF"}};
inline constexpr BiText kFeedbackLevels[] = {
    {"关闭", "OFF"}, {"1级", "FX1"}, {"2级", "FX2"}, {"3级", "FX3"}, {"4级", "FX4"}};
// Outputs 0..3 and the link groups a list offers, in the same order.
inline constexpr BiText kLinkOutputs[] = {{"主左", "ML"}, {"主右", "MR"}, {"辅左", "SL"}, {"辅右", "SR"}};

inline QString Text(const BiText& text) { return QString::fromUtf8(text.Pick()); }

} // namespace SystemText
