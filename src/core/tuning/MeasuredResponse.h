// Measured frequency responses and target curves brought onto the graph's grid.
//
// Both come as text: a measurement program's text export (comment lines starting with '*', then
// "freq spl [phase]" separated by spaces, tabs or commas) or a CSV with a header such as "hz,db"
// or two numeric columns. A measurement is interpolated (log frequency) onto the 241 grid
// frequencies and normalised to its mean level over 200 Hz..2 kHz, which is shown as 0 dB. A
// target is a house curve of straight dB/octave segments through its points, normalised the same
// way so that it lies on the measurement.
//
// Bad input never gives a curve: the result carries one message naming the file and the line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/tuning/GridCurve.h"
#include "core/tuning/TuningMessage.h"

struct ResponsePoint {
    double hz = 0.0;
    double db = 0.0;
};

constexpr int MEASUREMENT_MIN_POINTS = 10;
constexpr int TARGET_MIN_POINTS = 1;
// The densest exports hold some hundred thousand points; far more is a wrong file.
constexpr int RESPONSE_MAX_POINTS = 2'000'000;
// A text file larger than this is refused while it is read: room for the most points in UTF-16.
constexpr std::size_t TEXT_FILE_MAX_BYTES = std::size_t(128) << 20;
constexpr double NORMALISE_LO_HZ = 200.0;
constexpr double NORMALISE_HI_HZ = 2000.0;

struct ResponseParse {
    bool ok = false;
    std::vector<ResponsePoint> points;
    TuningMessage error;
};

// The points of a text or CSV response (UTF-8, or UTF-16 with its byte order mark). Refused with a
// message naming `fileName` (and the line where there is one): an empty file, a line whose first
// two fields are not numbers (a header is allowed as the first line), NaN or infinite values, a
// frequency outside 1 Hz..100 kHz or not above the one before, a level outside -200..+200 dB,
// fewer than minPoints or more than RESPONSE_MAX_POINTS points.
ResponseParse ParseResponseText(const std::string& text, const std::string& fileName, int minPoints);

// Log-frequency interpolation onto the grid; grid points outside the points' span take the
// nearest end value. Where several points fall into one grid point's 1/24-octave cell (dense
// exports) their mean is taken instead, so that a grid point does not pick one noisy bin.
GridCurve InterpolateToGrid(const std::vector<ResponsePoint>& points);

struct GridResponse {
    std::string name;     // the file name, for captions and messages
    GridCurve db{};       // normalised: mean over 200 Hz..2 kHz (within the covered range) is 0
    GridRange covered;    // the grid points inside the span of the file's frequencies
    double levelDb = 0.0; // the level taken off by the normalisation
};

struct ResponseLoad {
    bool ok = false;
    GridResponse response;
    TuningMessage error;
};

// A grid curve normalised to its mean over 200 Hz..2 kHz within `covered` (over all of `covered`
// when it does not reach that band: a subwoofer measurement may stop below 200 Hz).
GridResponse NormalisedResponse(const GridCurve& curve, const GridRange& covered, const std::string& name);

// Parse, interpolate, normalise. A measurement needs 10 points; a target needs one (a single
// point is a flat target).
ResponseLoad MeasurementFromText(const std::string& text, const std::string& fileName);
ResponseLoad TargetFromText(const std::string& text, const std::string& fileName);
// The same from a file; an unreadable file gives a message naming it.
ResponseLoad LoadMeasurementFile(const std::string& path);
ResponseLoad LoadTargetFile(const std::string& path);

// 0 dB everywhere, covering the whole grid.
GridResponse FlatTarget();

// Reads a whole text file; false when it cannot be opened or read, or is larger than maxBytes
// (whole MiB). `error`, when given, then says which, naming the file.
bool ReadTextFile(const std::string& path, std::string* text, TuningMessage* error = nullptr,
                  std::size_t maxBytes = TEXT_FILE_MAX_BYTES);
// "<file>: cannot be read" in both languages.
TuningMessage UnreadableFileMessage(const std::string& path);
