// Every text of the channel panels in both languages, in one place. Widgets pick the pair by
// the language flag when they (re)apply their texts.
#pragma once

#include <QString>

#include "core/model/Language.h"

namespace PanelText {

// Labels.
inline constexpr BiText kNoiseGate{"噪声门", "Noisegate"};
inline constexpr BiText kDelay{"延时", "Delay"};
inline constexpr BiText kFeedback{"防啸叫", "Feedback"};
inline constexpr BiText kPolarityLabel{"相位", "POL"};
inline constexpr BiText kPolarityButton{"POL", "POL"};
inline constexpr BiText kParamCaption{"参量", "Param"};
inline constexpr BiText kType{"类型", "Type"};
inline constexpr BiText kFrequency{"频率/Hz", "Freq/Hz"};
inline constexpr BiText kGain{"增益/dB", "Gain/dB"};
inline constexpr BiText kQ{"Q值", "Q"};
inline constexpr BiText kBypass{"直通", "Bypass"};
inline constexpr BiText kReset{"重置", "Reset"};
inline constexpr BiText kResetOutput{"重设", "Reset"}; // the output panel's wording
inline constexpr BiText kBandBox{"旁路", "ByPass"};

// The output panel's own controls.
inline constexpr BiText kOutputLevel{"增益", "Gain"};
inline constexpr BiText kMixer{"混音", "Mixer"};
inline constexpr BiText kMixMic{"话筒", "Mic"};
inline constexpr BiText kMixMusic{"音乐", "Mus"};
inline constexpr BiText kMixEffect{"效果", "Eff"};
inline constexpr BiText kLimiter{"压限器", "Limit"};
inline constexpr BiText kLimitThreshold{"限幅电平", "Threshold"};
inline constexpr BiText kLimitAttack{"响应时间", "Attack"};
inline constexpr BiText kLimitRelease{"释放时间", "Release"};
inline constexpr BiText kMicMixSwitch{"麦克风增益", "MIC Gain"};
inline constexpr BiText kMusicMixSwitch{"音乐增益", "Music Gain"};
inline constexpr BiText kEffectMixSwitch{"效果增益", "Effect Gain"};
inline constexpr BiText kMicReduce{"麦克风关联度", "MIC reduce"};
inline constexpr BiText kReduceThreshold{"阀值", "Threshold"};

// The EQ overview: column titles with their widths in pixels.
struct Column {
    BiText title;
    int width;
};
inline constexpr Column kEqColumns[] = {{{"参数", "Param"}, 60},
                                        {{"类型", "Type"}, 90},
                                        {{"增益", "Gain"}, 70},
                                        {{"频率", "Freq"}, 70},
                                        {{"Q值", "Q"}, 80}};

// Row names of the EQ overview: "EQ 1" .. "EQ n", then the crossover pair.
inline constexpr BiText kEqRowPrefix{"均衡 ", "EQ "};
inline constexpr BiText kHighPassRow{"高通", "HPF"};
inline constexpr BiText kLowPassRow{"低通", "LPF"};

inline QString Text(const BiText& text) { return QString::fromUtf8(text.Pick()); }

// Row name of row `row` in a set of `bandCount` bands followed by the high-pass and low-pass.
inline QString EqRowName(int row, int bandCount) {
    if (row == bandCount) return Text(kHighPassRow);
    if (row == bandCount + 1) return Text(kLowPassRow);
    return Text(kEqRowPrefix) + QString::number(row + 1);
}

} // namespace PanelText
