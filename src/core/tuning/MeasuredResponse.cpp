#include "tuning/MeasuredResponse.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "presets/PresetFile.h"
#include "presets/Utf8Path.h"
#include "tuning/TextLines.h"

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

std::string Shown(const std::string& line) { return line.size() > 40 ? line.substr(0, 40) + "..." : line; }

std::string Hz(double hz) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", hz);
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
                            "频率 " + Hz(parse.points.front().hz) + ".." + Hz(parse.points.back().hz) +
                                "Hz 不在图表范围（19.7..20000Hz）内",
                            "its frequencies " + Hz(parse.points.front().hz) + ".." + Hz(parse.points.back().hz) +
                                " Hz lie outside the graph (19.7..20000 Hz)");
        return load;
    }
    load.ok = true;
    load.response = NormalisedResponse(InterpolateToGrid(parse.points), covered, PresetFileName(fileName));
    return load;
}

ResponseLoad FromFile(const std::string& path, int minPoints) {
    std::string text;
    if (!ReadTextFile(path, &text)) {
        ResponseLoad load;
        load.error = UnreadableFileMessage(path);
        return load;
    }
    return FromText(text, path, minPoints);
}

} // namespace

ResponseParse ParseResponseText(const std::string& text, const std::string& fileName, int minPoints) {
    ResponseParse result;
    bool firstDataLine = true;
    for (const TextLine& textLine : TrimmedLines(text)) {
        const int lineNo = textLine.number;
        const std::string& line = textLine.text;
        if (line[0] == '*' || line[0] == '#') continue;
        const std::vector<std::string> fields = SplitFields(line);
        double hz = 0.0, db = 0.0;
        const NumberKind hzKind = fields.size() >= 1 ? ParseDouble(fields[0], &hz) : NumberKind::NotNumber;
        const NumberKind dbKind = fields.size() >= 2 ? ParseDouble(fields[1], &db) : NumberKind::NotNumber;
        const bool header = firstDataLine && hzKind == NumberKind::NotNumber;
        firstDataLine = false;
        if (header) continue; // "hz,db", "Frequency, SPL, Phase"
        if (hzKind == NumberKind::NotFinite || dbKind == NumberKind::NotFinite) {
            result.error = AtLine(fileName, lineNo, "数值无效（NaN 或无穷大）：" + Shown(line),
                                  "not a finite number (NaN or infinite): " + Shown(line));
            return result;
        }
        if (hzKind != NumberKind::Number || dbKind != NumberKind::Number) {
            result.error = AtLine(fileName, lineNo, "应为“频率 电平”两个数字：" + Shown(line),
                                  "expected two numbers, frequency and level: " + Shown(line));
            return result;
        }
        if (hz <= 0.0) {
            result.error = AtLine(fileName, lineNo, "频率必须大于 0：" + Shown(line),
                                  "the frequency must be above 0: " + Shown(line));
            return result;
        }
        if (!result.points.empty() && hz <= result.points.back().hz) {
            result.error =
                AtLine(fileName, lineNo, "频率 " + Hz(hz) + "Hz 没有高于上一行的 " + Hz(result.points.back().hz) + "Hz",
                       "frequency " + Hz(hz) + " Hz does not rise above the line before (" +
                           Hz(result.points.back().hz) + " Hz)");
            return result;
        }
        result.points.push_back({hz, db});
    }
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

bool ReadTextFile(const std::string& path, std::string* text) {
    std::error_code ec;
    const std::filesystem::path file = PathFromUtf8(path);
    if (std::filesystem::is_directory(file, ec)) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    *text = std::move(content);
    return true;
}

TuningMessage UnreadableFileMessage(const std::string& path) { return InFile(path, "无法读取", "cannot be read"); }
