// Filter settings as text, in the line format that measurement and system-wide EQ programs
// read and write:
//
//   Preamp: -6.0 dB
//   Filter 1: ON PK Fc 100 Hz Gain -3.0 dB Q 1.41
//   Filter 2: ON LSC Fc 80 Hz Gain 4.0 dB Q 0.81
//   Filter 3: OFF PK Fc 1000 Hz Gain 0.0 dB BW Oct 1.00
//
// Parsing keeps what the file says (values are snapped to the processor later, where the
// summary of an import can list what changed); formatting writes a channel's bands, with the
// crossovers as HP/LP lines and their family and slope, which the format has no field for, in a
// comment above them. A peaking band's Q is written as the one whose curve the band draws.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/tuning/TuningMessage.h"

class CChannelModel;

// The textbook relation of Q and bandwidth, BW = 2/ln2 * asinh(1/(2Q)) octaves, and back (the
// processor's Q table uses it; its peaking section draws twice as wide: PeakingOctavesFromQ).
double OctavesFromQ(double q);
double QFromOctaves(double octaves);
// The Q written for a shelf of slope 0 (6 dB/Oct) or 1 (12 dB/Oct), and the slope whose Q an
// imported shelf's Q is nearer to (on a log scale).
double ShelfQ(int slope);
int ShelfSlopeFromQ(double q);

// A filter file holds some dozen lines; the readers refuse a larger file before reading it.
constexpr std::size_t FILTER_TEXT_MAX_BYTES = std::size_t(1) << 20;

enum class FilterKind { Peaking, LowShelf, HighShelf, HighPass, LowPass, None, Other };

struct FilterLine {
    int line = 0; // line number in the file, from 1
    bool on = true;
    FilterKind kind = FilterKind::Other;
    std::string typeText; // as written: "PK", "LSC", "BP", ...
    int shelfSlopeDb = 0; // "LS 6dB" / "LSC 12 dB": the slope the file gives, else 0
    bool hasFc = false;
    double hz = 0.0;
    bool hasGain = false;
    double gainDb = 0.0;
    bool hasQ = false;
    double q = 0.0;
    bool hasBw = false;
    double bwOctaves = 0.0;
};

struct FilterText {
    bool hasPreamp = false;
    double preampDb = 0.0;
    std::vector<FilterLine> filters;
    std::vector<int> ignoredLines; // lines of other commands (device, channel selection, ...)
};

struct FilterTextParse {
    bool ok = false;
    FilterText text;
    TuningMessage error;
};

// The text may be UTF-8 or UTF-16 with its byte order mark. Refused, with a message naming the file
// and the line: an empty file, a file without filter lines, a filter line without ON/OFF or a type,
// a value that is not a finite number, a filter (other than None) without a frequency or with one
// outside 1 Hz..100 kHz, a gain or preamp outside -200..+200 dB, a peaking filter without Q or
// bandwidth.
FilterTextParse ParseFilterText(const std::string& text, const std::string& fileName);

// The channel's EQ bands and crossovers as text; `channelName` goes into the heading comment.
std::string FormatFilterText(const CChannelModel& channel, const std::string& channelName);
