#include "model/ValueScale.h"

#include <algorithm>

const BiText OFF_TEXT{"关闭", "OFF"};

std::string ScaleText(const ValueScale& scale, int p) {
    const double scaled = p * scale.step - scale.offset;
    switch (scale.format) {
    case ENumFormat::DelayMs:
    case ENumFormat::DelayMsLong: return DelayText(p);
    case ENumFormat::Integer: return FormatValue("%d", p);
    case ENumFormat::Attack: return AttackText(p);
    case ENumFormat::Octave: return FormatValue("%0.2f", p * scale.step + 0.05);
    case ENumFormat::DbPlain: return FormatValue("%0.1f", scaled);
    case ENumFormat::DbuGate:
        if (p == 0) return OFF_TEXT.Pick();
        return FormatValue("%0.1fdBu", scaled);
    case ENumFormat::Dbu: return FormatValue("%0.1fdBu", scaled);
    case ENumFormat::DbOffAtMax:
        if (p == scale.max) return OFF_TEXT.Pick();
        return FormatValue("%0.1fdB", scaled);
    case ENumFormat::Db: return FormatValue("%0.1fdB", scaled);
    case ENumFormat::DbWhole: return FormatValue("%0.0fdB", scaled);
    case ENumFormat::Percent: return FormatValue("%d%%", static_cast<int>(p * scale.step)) + scale.unit;
    case ENumFormat::IntegerUnit: return FormatValue("%d", static_cast<int>(p * scale.step)) + scale.unit;
    case ENumFormat::TenthsUnit: return FormatValue("%.1f", p * 0.1) + scale.unit;
    case ENumFormat::DoubleUnit: return FormatValue("%d", 2 * std::min(p, scale.max)) + scale.unit;
    case ENumFormat::Balance:
        if (p <= 99) return FormatValue("R_%d%%", 100 - p);
        if (p == 100) return OFF_TEXT.Pick();
        if (p <= scale.max) return FormatValue("L_%d%%", p - 100);
        return {};
    }
    return FormatValue("%d", p);
}
