#include "core/tuning/FilterText.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "core/channels/ChannelModel.h"
#include "core/response/Filter.h"
#include "core/tuning/TextLines.h"

namespace {

constexpr double kLn2 = 0.69314718055994530942;
// Shelf Q written for the processor's two shelf slopes: sqrt(S / 2) of their shelf parameter S
// (0.5 and 1.3); an imported shelf takes the slope whose Q is nearer.
constexpr double kShelfQ6 = 0.50;
constexpr double kShelfQ12 = 0.81;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::istringstream in(text);
    for (std::string t; in >> t;) tokens.push_back(t);
    return tokens;
}

bool ParseNumber(const std::string& text, double* value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    *value = std::strtod(begin, &end);
    return end != begin && *end == '\0' && std::isfinite(*value);
}

FilterKind KindOf(const std::string& type) {
    const std::string t = Lower(type);
    if (t == "pk" || t == "peq") return FilterKind::Peaking;
    if (t == "lsc" || t == "ls" || t == "lsq") return FilterKind::LowShelf;
    if (t == "hsc" || t == "hs" || t == "hsq") return FilterKind::HighShelf;
    if (t == "hp" || t == "hpq") return FilterKind::HighPass;
    if (t == "lp" || t == "lpq") return FilterKind::LowPass;
    if (t == "none") return FilterKind::None;
    return FilterKind::Other;
}

std::string Format(const char* fmt, double v) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, v);
    return text;
}

struct LineError {
    std::string zh, en;
};

// "6dB" or "12dB" glued to its unit.
bool GluedDb(const std::string& token, double* value) {
    const std::string t = Lower(token);
    return t.size() > 2 && t.compare(t.size() - 2, 2, "db") == 0 && ParseNumber(t.substr(0, t.size() - 2), value);
}

// Parses what follows "Filter N:". False with the error filled in on a malformed line.
bool ParseFilterBody(const std::vector<std::string>& tok, FilterLine* f, LineError* err) {
    if (tok.empty() || (Lower(tok[0]) != "on" && Lower(tok[0]) != "off")) {
        *err = {"冒号后应为 ON 或 OFF", "expected ON or OFF after the colon"};
        return false;
    }
    f->on = Lower(tok[0]) == "on";
    if (tok.size() < 2) {
        *err = {"缺少滤波器类型（PK、LSC、HSC 等）", "the filter type (PK, LSC, HSC, ...) is missing"};
        return false;
    }
    f->typeText = tok[1];
    f->kind = KindOf(tok[1]);
    std::size_t i = 2;
    const bool shelf = f->kind == FilterKind::LowShelf || f->kind == FilterKind::HighShelf;
    double slope = 0.0;
    if (shelf && i < tok.size() && GluedDb(tok[i], &slope)) { // "LS 12dB"
        f->shelfSlopeDb = static_cast<int>(std::lround(slope));
        ++i;
    } else if (shelf && i + 1 < tok.size() && ParseNumber(tok[i], &slope) && Lower(tok[i + 1]) == "db") {
        f->shelfSlopeDb = static_cast<int>(std::lround(slope)); // "LSC 12 dB"
        i += 2;
    }
    auto number = [&](const char* what, double* value) {
        if (i >= tok.size() || !ParseNumber(tok[i], value)) {
            const std::string shown = i < tok.size() ? ShownText(tok[i], 40) : std::string();
            *err = {std::string(what) + " 后应为数字：" + shown,
                    std::string("expected a number after ") + what + (shown.empty() ? "" : ", not '" + shown + "'")};
            return false;
        }
        ++i;
        return true;
    };
    while (i < tok.size()) {
        const std::string key = Lower(tok[i++]);
        if (key == "fc") {
            if (!number("Fc", &f->hz)) return false;
            f->hasFc = true;
            if (i < tok.size() && Lower(tok[i]) == "hz") ++i;
            else if (i < tok.size() && Lower(tok[i]) == "khz") {
                f->hz *= 1000.0;
                ++i;
            }
        } else if (key == "gain") {
            if (!number("Gain", &f->gainDb)) return false;
            f->hasGain = true;
            if (i < tok.size() && Lower(tok[i]) == "db") ++i;
        } else if (key == "q") {
            if (!number("Q", &f->q)) return false;
            f->hasQ = true;
        } else if (key == "bw") {
            if (i < tok.size() && Lower(tok[i]) == "oct") ++i;
            if (!number("BW Oct", &f->bwOctaves)) return false;
            f->hasBw = true;
        }
        // Other keys (a modal filter's T60, ...) belong to types the processor does not have.
    }
    if (f->kind == FilterKind::None || f->kind == FilterKind::Other) return true;
    if (!f->hasFc) {
        *err = {"缺少频率（Fc ... Hz）", "the frequency (Fc ... Hz) is missing"};
        return false;
    }
    if (f->hz < TEXT_MIN_HZ || f->hz > TEXT_MAX_HZ) {
        *err = {"频率 " + Format("%g", f->hz) + "Hz 不在 1Hz..100kHz 范围内",
                "frequency " + Format("%g", f->hz) + " Hz lies outside 1 Hz..100 kHz"};
        return false;
    }
    if (f->hasGain && std::fabs(f->gainDb) > TEXT_MAX_ABS_DB) {
        *err = {"增益 " + Format("%g", f->gainDb) + "dB 不在 -200..+200dB 范围内",
                "gain " + Format("%g", f->gainDb) + " dB lies outside -200..+200 dB"};
        return false;
    }
    if ((f->kind == FilterKind::Peaking || shelf) && !f->hasGain) {
        *err = {"缺少增益（Gain ... dB）", "the gain (Gain ... dB) is missing"};
        return false;
    }
    if (f->kind == FilterKind::Peaking && !f->hasQ && !f->hasBw) {
        *err = {"缺少 Q 或带宽（Q ... 或 BW Oct ...）", "Q or bandwidth (Q ... or BW Oct ...) is missing"};
        return false;
    }
    if ((f->hasQ && f->q <= 0.0) || (f->hasBw && f->bwOctaves <= 0.0)) {
        *err = {"Q 和带宽必须大于 0", "Q and bandwidth must be above 0"};
        return false;
    }
    return true;
}

const char* FamilyName(int family) {
    switch (family) {
    case FAMILY_LINKWITZ_RILEY: return "Linkwitz-Riley";
    case FAMILY_BESSEL: return "Bessel";
    case FAMILY_BUTTERWORTH: return "Butterworth";
    default: return "unknown family";
    }
}

} // namespace

double OctavesFromQ(double q) { return 2.0 / kLn2 * std::asinh(1.0 / (2.0 * q)); }

double QFromOctaves(double octaves) { return 1.0 / (2.0 * std::sinh(kLn2 / 2.0 * octaves)); }

FilterTextParse ParseFilterText(const std::string& text, const std::string& fileName) {
    FilterTextParse result;
    auto fail = [&](int line, const std::string& zh, const std::string& en) {
        result.error = FileMessage(fileName, line, zh, en);
        return result;
    };
    const std::vector<TextLine> lines = TrimmedLines(text);
    for (const TextLine& textLine : lines) {
        const int lineNo = textLine.number;
        const std::string& line = textLine.text;
        if (line[0] == '#' || line[0] == ';' || line[0] == '*') continue;
        const std::string lower = Lower(line);
        const std::size_t colon = line.find(':');
        if (lower.rfind("preamp", 0) == 0 && colon != std::string::npos) {
            const std::vector<std::string> tok = Tokens(line.substr(colon + 1));
            if (tok.empty() || !ParseNumber(tok[0], &result.text.preampDb))
                return fail(lineNo, "Preamp 后应为数字", "expected a number after Preamp:");
            if (std::fabs(result.text.preampDb) > TEXT_MAX_ABS_DB)
                return fail(lineNo, "Preamp " + Format("%g", result.text.preampDb) + "dB 不在 -200..+200dB 范围内",
                            "preamp " + Format("%g", result.text.preampDb) + " dB lies outside -200..+200 dB");
            result.text.hasPreamp = true;
        } else if (lower.rfind("filter", 0) == 0 && colon != std::string::npos &&
                   Lower(line.substr(0, colon)).find_first_not_of("filter \t0123456789") == std::string::npos) {
            FilterLine f;
            f.line = lineNo;
            LineError err;
            if (!ParseFilterBody(Tokens(line.substr(colon + 1)), &f, &err)) return fail(lineNo, err.zh, err.en);
            result.text.filters.push_back(f);
        } else {
            result.text.ignoredLines.push_back(lineNo);
        }
    }
    if (lines.empty()) return fail(0, "文件为空", "the file is empty");
    if (result.text.filters.empty())
        return fail(0, "没有 “Filter N: ON PK Fc ... Hz Gain ... dB Q ...” 格式的行",
                    "no filter lines (Filter N: ON PK Fc ... Hz Gain ... dB Q ...)");
    result.ok = true;
    return result;
}

std::string FormatFilterText(const CChannelModel& channel, const std::string& channelName) {
    std::string out = "# " + channelName + ": " + std::to_string(channel.PeqCount()) +
                      " EQ bands, then the high-pass and the low-pass\n";
    int number = 1;
    for (int i = 0; i < channel.PeqCount(); ++i, ++number) {
        const CFilter& band = channel.Band(i);
        const bool on = !band.IsOff();
        const double gain = on ? band.GetGain() : 0.0;
        out += "Filter " + std::to_string(number) + ": " + (on ? "ON" : "OFF") + " ";
        const int type = band.GetType();
        if (type == FILTER_LOW_SHELF || type == FILTER_HIGH_SHELF) {
            out += type == FILTER_LOW_SHELF ? "LSC" : "HSC";
            out += " Fc " + std::to_string(band.GetFrequency()) + " Hz Gain " + Format("%.1f", gain) + " dB Q " +
                   Format("%.2f", ShelfQ(band.GetSlope()));
        } else {
            out +=
                "PK Fc " + std::to_string(band.GetFrequency()) + " Hz Gain " + Format("%.1f", gain) + " dB Q " +
                Format("%.4f", PeakingQFromOctaves(BandwidthFromIndex(band.GetBandwidthIndex()), band.GetFrequency()));
        }
        out += "\n";
    }
    for (const CFilter* xo : {&channel.HighPass(), &channel.LowPass()}) {
        const bool high = xo->IsHighPass();
        out += "# Filter " + std::to_string(number) + ": " + (high ? "high-pass" : "low-pass") + ", " +
               FamilyName(xo->GetFamily()) + " " + xo->SlopeText() + "\n";
        out += "Filter " + std::to_string(number) + ": " + (xo->IsCrossoverOff() ? "OFF" : "ON") + " " +
               (high ? "HP" : "LP") + " Fc " + std::to_string(xo->GetFrequency()) + " Hz\n";
        ++number;
    }
    return out;
}

double ShelfQ(int slope) { return slope == 1 ? kShelfQ12 : kShelfQ6; }

int ShelfSlopeFromQ(double q) { return q * q > kShelfQ6 * kShelfQ12 ? 1 : 0; }
