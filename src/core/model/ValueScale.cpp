#include "core/model/ValueScale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

const BiText OFF_TEXT{"关闭", "OFF"};

namespace {

constexpr int kMaxDecimals = 4;

bool Whole(double v) { return std::fabs(v - std::round(v)) < 1e-9; }

// The whole part of a shown value, held at the int range's edges (foreign codes can be anything).
int WholePart(double v) { return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0)); }

} // namespace

std::string FormatValue(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

std::string FormatValue(const char* fmt, int v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

const PiecewiseTime* PiecewiseOf(ENumFormat format) {
    if (format == ENumFormat::DelayMs) return &DELAY_TIME;
    if (format == ENumFormat::Attack) return &ATTACK_TIME;
    return nullptr;
}

double PiecewiseMs(const PiecewiseTime& time, int p) {
    if (p < time.coarse) return (p + time.fineFrom) / 10.0;
    return static_cast<double>(p - time.coarse + time.coarseMs);
}

double DelayMs(int code) { return PiecewiseMs(DELAY_TIME, code); }

double AttackMs(int code) { return PiecewiseMs(ATTACK_TIME, code); }

int ScaleDecimals(const ValueScale& scale) {
    double unit = 1.0;
    for (int d = 0; d < kMaxDecimals; ++d, unit *= 10.0)
        if (Whole(scale.step * unit) && Whole(scale.offset * unit)) return d;
    return kMaxDecimals;
}

double ScaleValue(const ValueScale& scale, int p) {
    if (const PiecewiseTime* time = PiecewiseOf(scale.format)) return PiecewiseMs(*time, p);
    // Rounded to the scale's decimals and divided once, so the result is the double nearest the
    // decimal value (0.1 * 3 - 0.3 would not be 0).
    const double unit = std::pow(10.0, ScaleDecimals(scale));
    return static_cast<double>(std::llround((p * scale.step - scale.offset) * unit)) / unit;
}

bool ScaleIsOff(const ValueScale& scale, int p) {
    return (scale.format == ENumFormat::DbuGate && p == 0) ||
           (scale.format == ENumFormat::DbOffAtMax && p == scale.max);
}

std::string BalanceText(int value, const std::string& offText) {
    if (value < 0) return FormatValue("R_%d%%", -value);
    if (value == 0) return offText;
    return FormatValue("L_%d%%", value);
}

std::string ScaleText(const ValueScale& scale, int p) {
    if (ScaleIsOff(scale, p)) return OFF_TEXT.Pick();
    const double value = ScaleValue(scale, p);
    const int whole = WholePart(value);
    switch (scale.format) {
    case ENumFormat::DelayMs: return FormatValue("%0.1fms", value);
    case ENumFormat::Integer: return FormatValue("%d", p);
    case ENumFormat::Attack: return p < ATTACK_TIME.coarse ? FormatValue("%0.1fms", value) : FormatValue("%dms", whole);
    case ENumFormat::Octave: return FormatValue("%0.2f", value);
    case ENumFormat::DbPlain: return FormatValue("%0.1f", value);
    case ENumFormat::DbuGate:
    case ENumFormat::Dbu: return FormatValue("%0.1fdBu", value);
    case ENumFormat::DbOffAtMax:
    case ENumFormat::Db: return FormatValue("%0.1fdB", value);
    case ENumFormat::DbWhole: return FormatValue("%0.0fdB", value);
    case ENumFormat::Percent: return FormatValue("%d%%", whole) + scale.unit;
    case ENumFormat::IntegerUnit: return FormatValue("%d", whole) + scale.unit;
    case ENumFormat::TenthsUnit: return FormatValue("%.1f", value) + scale.unit;
    case ENumFormat::DoubleUnit:
        return FormatValue("%d", WholePart(ScaleValue(scale, std::min(p, scale.max)))) + scale.unit;
    case ENumFormat::Balance:
        if (p > scale.max) return {};
        return BalanceText(whole, OFF_TEXT.Pick());
    }
    return FormatValue("%d", p);
}
