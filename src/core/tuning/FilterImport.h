// Importing a filter text into a channel's EQ bands, in two steps: PlanFilterImport works out
// the new bands and a summary of everything that did not go in as written (filters beyond the
// channel's band count, types the channel does not have, values clamped to the processor's
// ranges, lines skipped) without touching the channel; ApplyFilterImport then writes the plan
// through the band setters. The editor shows the summary between the two and lets the user
// decline; ktvctl prints it.
//
// Filters fill the bands in file order; bands left over are switched off. An OFF filter becomes
// a band at 0 dB with its frequency and bandwidth. Every value is snapped to the processor's
// steps (whole hertz, 0.1 dB, the nearest 0.01 octave). A peaking filter's Q becomes the bandwidth
// that draws the same curve on the processor, BW = asinh(1/(2Q)) / ln2 * sin(w0) / w0 at the band's
// frequency; a file's "BW Oct" (textbook bandwidth) is halved for the same reason.
#pragma once

#include <string>
#include <vector>

#include "core/tuning/BandSetting.h"
#include "core/tuning/FilterText.h"
#include "core/tuning/TuningMessage.h"

class CChannelModel;

enum class ImportNoteKind {
    BeyondCount,  // more filters than the channel has bands
    Unsupported,  // a type the channel does not have (shelves on an input, band-pass, ...)
    Crossover,    // HP/LP lines: crossovers are set on their own rows, not by an import
    Clamped,      // a value outside the processor's range, replaced by the range's end
    Approximated, // a shelf slope the processor does not have
    Preamp,       // the file's preamp, which has no place in a band
    Skipped,      // lines that are not filter lines
    SwitchedOff,  // bands the file leaves without a filter
};

struct ImportNote {
    ImportNoteKind kind;
    int line = 0; // 0 when the note is not about one line
    TuningMessage text;
};

struct FilterImportPlan {
    std::string fileName;
    std::string channelName;
    std::vector<BandSetting> bands; // one per EQ band of the channel
    std::vector<int> sourceLines;   // the line each band comes from; 0 = switched off
    std::vector<ImportNote> notes;
    int filtersUsed = 0;
};

FilterImportPlan PlanFilterImport(const FilterText& text, const CChannelModel& channel, const std::string& fileName,
                                  const std::string& channelName);

// The summary in the current language: a heading line, one line per band, then the notes.
std::string ImportSummaryText(const FilterImportPlan& plan);

// Writes the planned bands into the channel (ApplyBandSettings).
void ApplyFilterImport(const FilterImportPlan& plan, CChannelModel& channel);
