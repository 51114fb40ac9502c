#include "core/link/LineHealth.h"

#include <cstdio>

#include "core/model/Language.h"

LineHealth MeasureLineHealth(const CRoundTrip& roundTrip, const ReceiveDiscards& d) {
    LineHealth h;
    if (roundTrip.Samples() > 0) {
        h.roundTripMs = roundTrip.SmoothedMs();
        h.variationMs = roundTrip.VariationMs();
    }
    h.damaged = d.badEnd + d.badChecksum + d.overLong;
    h.discarded = d.wrongAddress + d.unknown + d.unmatched;
    h.unmatched = d.unmatched;
    h.overflow = d.overflowBytes;
    return h;
}

namespace {
// Whole milliseconds, with a tenth below ten (a pseudo-terminal answers in well under one).
std::string Ms(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, ms < 9.95 ? "%.1f" : "%.0f", ms);
    return text;
}
} // namespace

std::string LineHealthText(const LineHealth& h, bool brief) {
    const bool zh = g_bChinese != 0;
    std::string rtt = h.roundTripMs < 0 ? std::string("-") : Ms(h.roundTripMs) + " ms";
    if (!brief && h.roundTripMs >= 0) rtt += " \xC2\xB1" + Ms(h.variationMs);
    const std::string damaged = std::to_string(h.damaged), discarded = std::to_string(h.discarded);
    std::string text =
        zh ? "往返 " + rtt + " · 损坏 " + damaged + " · 丢弃 " + discarded
           : (brief ? "RTT " : "round trip ") + rtt + " · damaged " + damaged + " · discarded " + discarded;
    if (h.unmatched > 0 && !brief)
        text +=
            zh ? "（不对应 " + std::to_string(h.unmatched) + "）" : " (unmatched " + std::to_string(h.unmatched) + ")";
    if (h.overflow > 0)
        text += zh ? " · 溢出 " + std::to_string(h.overflow) + " 字节"
                   : " · overflow " + std::to_string(h.overflow) + " bytes";
    return text;
}
