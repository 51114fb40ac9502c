#include "core/tuning/MeasuredResponse.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/presets/PresetFile.h"
#include "core/presets/Utf8Path.h"
#include "core/tuning/TextLines.h"

namespace {

TuningMessage AtLine(const std::string& file, int line, const std::string& zh, const std::string& en) {
    const std::string where = file + ", line " + std::to_string(line) + ": ";
    const std::string whereZh = file + "，第 " + std::to_string(line) + " 行：";
    return {whereZh + zh, where + en};
}

TuningMessage InFile(const std::string& file, const std::string& zh, const std::string& en) {
    return {file + "：" + zh, file + ": " + en};
}

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == ',' || c == ';') {
            if (!field.empty()) fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty()) fields.push_back(field);
    return fields;
}

enum class NumberKind { Number, NotNumber, NotFinite };

NumberKind ParseDouble(const std::string& text, double* value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    *value = std::strtod(begin, &end);
    if (end == begin || *end != '\0') return NumberKind::NotNumber;
    return std::isfinite(*value) ? NumberKind::Number : NumberKind::NotFinite;
}

std::string Shown(const std::string& line) { return ShownText(line, 40); }

std::string Figure(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

ResponseLoad FromText(const std::string& text, const std::string& fileName, int minPoints) {
    ResponseLoad load;
    ResponseParse parse = ParseResponseText(text, fileName, minPoints);
    if (!parse.ok) {
        load.error = parse.error;
        return load;
    }
    const GridRange covered = GridRangeOf(parse.points.front().hz, parse.points.back().hz);
    if (covered.Empty()) {
        load.error = InFile(fileName,
                            "频率 " + Figure(parse.points.front().hz) + ".." + Figure(parse.points.back().hz) +
                                "Hz 不在图表范围（19.7..20000Hz）内",
                            "its frequencies " + Figure(parse.points.front().hz) + ".." +
                                Figure(parse.points.back().hz) + " Hz lie outside the graph (19.7..20000 Hz)");
        return load;
    }
    load.ok = true;
    load.response = NormalisedResponse(InterpolateToGrid(parse.points), covered, PresetFileName(fileName));
    return load;
}

ResponseLoad FromFile(const std::string& path, int minPoints) {
    std::string text;
    if (ResponseLoad load; !ReadTextFile(path, &text, &load.error)) return load;
    return FromText(text, path, minPoints);
}

} // namespace

ResponseParse ParseResponseText(const std::string& text, const std::string& fileName, int minPoints) {
    ResponseParse result;
    bool firstDataLine = true;
    // Line by line, so that a file of millions of lines is refused without a copy of each.
    ForEachTrimmedLine(text, [&](const TextLine& textLine) {
        const int lineNo = textLine.number;
        const std::string& line = textLine.text;
        if (line[0] == '*' || line[0] == '#') return true;
        const std::vector<std::string> fields = SplitFields(line);
        double hz = 0.0, db = 0.0;
        const NumberKind hzKind = fields.size() >= 1 ? ParseDouble(fields[0], &hz) : NumberKind::NotNumber;
        const NumberKind dbKind = fields.size() >= 2 ? ParseDouble(fields[1], &db) : NumberKind::NotNumber;
        const bool header = firstDataLine && hzKind == NumberKind::NotNumber;
        firstDataLine = false;
        if (header) return true; // "hz,db", "Frequency, SPL, Phase"
        if (hzKind == NumberKind::NotFinite || dbKind == NumberKind::NotFinite) {
            result.error = AtLine(fileName, lineNo, "数值无效（NaN 或无穷大）：" + Shown(line),
                                  "not a finite number (NaN or infinite): " + Shown(line));
            return false;
        }
        if (hzKind != NumberKind::Number || dbKind != NumberKind::Number) {
            result.error = AtLine(fileName, lineNo, "应为“频率 电平”两个数字：" + Shown(line),
                                  "expected two numbers, frequency and level: " + Shown(line));
            return false;
        }
        if (hz < TEXT_MIN_HZ || hz > TEXT_MAX_HZ) {
            result.error = AtLine(fileName, lineNo, "频率 " + Figure(hz) + "Hz 不在 1Hz..100kHz 范围内：" + Shown(line),
                                  "frequency " + Figure(hz) + " Hz lies outside 1 Hz..100 kHz: " + Shown(line));
            return false;
        }
        if (std::fabs(db) > TEXT_MAX_ABS_DB) {
            result.error =
                AtLine(fileName, lineNo, "电平 " + Figure(db) + "dB 不在 -200..+200dB 范围内：" + Shown(line),
                       "level " + Figure(db) + " dB lies outside -200..+200 dB: " + Shown(line));
            return false;
        }
        if (!result.points.empty() && hz <= result.points.back().hz) {
            result.error =
                AtLine(fileName, lineNo,
                       "频率 " + Figure(hz) + "Hz 没有高于上一行的 " + Figure(result.points.back().hz) + "Hz",
                       "frequency " + Figure(hz) + " Hz does not rise above the line before (" +
                           Figure(result.points.back().hz) + " Hz)");
            return false;
        }
        if (result.points.size() == std::size_t(RESPONSE_MAX_POINTS)) {
            const std::string max = std::to_string(RESPONSE_MAX_POINTS);
            result.error = AtLine(fileName, lineNo, "点数超过 " + max + "，不像是测量文件",
                                  "more than " + max + " points; this does not look like a measurement");
            return false;
        }
        result.points.push_back({hz, db});
        return true;
    });
    if (!result.error.Empty()) return result;
    if (result.points.empty() && firstDataLine) {
        result.error = InFile(fileName, "文件为空", "the file is empty");
        return result;
    }
    if (static_cast<int>(result.points.size()) < minPoints) {
        result.error = InFile(fileName,
                              "只有 " + std::to_string(result.points.size()) + " 个点，至少需要 " +
                                  std::to_string(minPoints) + " 个",
                              "only " + std::to_string(result.points.size()) + " points, at least " +
                                  std::to_string(minPoints) + " are needed");
        return result;
    }
    result.ok = true;
    return result;
}

GridCurve InterpolateToGrid(const std::vector<ResponsePoint>& points) {
    GridCurve curve{};
    if (points.empty()) return curve;
    std::vector<double> logHz(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) logHz[k] = std::log(points[k].hz);
    const double halfCell = std::log(2.0) / 48.0; // half of a 1/24-octave step, in ln(Hz)
    std::size_t cellStart = 0;
    std::size_t seg = 0;
    for (int i = 0; i < FREQ_GRID_SIZE; ++i) {
        const double lf = std::log(FreqGrid[i]);
        // Mean of the points inside this grid point's cell when there are several.
        while (cellStart < points.size() && logHz[cellStart] < lf - halfCell) ++cellStart;
        double sum = 0.0;
        int count = 0;
        for (std::size_t k = cellStart; k < points.size() && logHz[k] <= lf + halfCell; ++k) {
            sum += points[k].db;
            ++count;
        }
        if (count >= 2) {
            curve[i] = sum / count;
        } else if (lf <= logHz.front()) {
            curve[i] = points.front().db;
        } else if (lf >= logHz.back()) {
            curve[i] = points.back().db;
        } else {
            while (seg + 2 < points.size() && logHz[seg + 1] < lf) ++seg;
            const double t = (lf - logHz[seg]) / (logHz[seg + 1] - logHz[seg]);
            curve[i] = points[seg].db + t * (points[seg + 1].db - points[seg].db);
        }
    }
    return curve;
}

ResponseLoad MeasurementFromText(const std::string& text, const std::string& fileName) {
    return FromText(text, fileName, MEASUREMENT_MIN_POINTS);
}

ResponseLoad TargetFromText(const std::string& text, const std::string& fileName) {
    return FromText(text, fileName, TARGET_MIN_POINTS);
}

ResponseLoad LoadMeasurementFile(const std::string& path) { return FromFile(path, MEASUREMENT_MIN_POINTS); }

ResponseLoad LoadTargetFile(const std::string& path) { return FromFile(path, TARGET_MIN_POINTS); }

GridResponse NormalisedResponse(const GridCurve& curve, const GridRange& covered, const std::string& name) {
    GridResponse r;
    r.name = name;
    r.covered = covered;
    GridRange band = GridRangeOf(NORMALISE_LO_HZ, NORMALISE_HI_HZ).Intersect(covered);
    if (band.Empty()) band = covered;
    r.levelDb = MeanOver(curve, band);
    for (int i = 0; i < FREQ_GRID_SIZE; ++i) r.db[i] = curve[i] - r.levelDb;
    return r;
}

GridResponse FlatTarget() {
    GridResponse flat;
    flat.name = "flat";
    return flat;
}

bool ReadTextFile(const std::string& path, std::string* text, TuningMessage* error, std::size_t maxBytes) {
    auto fail = [&](const TuningMessage& message) {
        if (error) *error = message;
        return false;
    };
    std::error_code ec;
    if (std::filesystem::is_directory(PathFromUtf8(path), ec)) return fail(UnreadableFileMessage(path));
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) return fail(UnreadableFileMessage(path));
    // Read in pieces up to the limit: a pipe or a device has no size to ask for beforehand.
    std::string content;
    char piece[1 << 16];
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        content.append(piece, static_cast<std::size_t>(in.gcount()));
        if (content.size() > maxBytes) {
            const std::string mib = std::to_string(maxBytes >> 20);
            return fail(InFile(path, "大于 " + mib + " MiB，不像是这类文本文件",
                               "larger than " + mib + " MiB; not a text file of this kind"));
        }
    }
    if (in.bad()) return fail(UnreadableFileMessage(path));
    *text = std::move(content);
    return true;
}

TuningMessage UnreadableFileMessage(const std::string& path) { return InFile(path, "无法读取", "cannot be read"); }
