/*
 * Turns a report table into CSV records or into column-aligned plain text. Both forms write the
 * title row and then all 92 cell rows in order. The text form first measures each column's widest
 * cell with DisplayWidth, which decodes UTF-8 itself, so Chinese labels pad to the same terminal
 * columns as ASCII ones.
 */
#include "core/report/ReportText.h"

#include <algorithm>
#include <cstdint>

namespace {
bool IsWide(std::uint32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool IsCombining(std::uint32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) || (c >= 0xFE00 && c <= 0xFE0F);
}

std::string CellsToCsv(const std::array<std::string, REPORT_COLUMN_COUNT>& cells) {
    return CsvRecord(std::vector<std::string>(cells.begin(), cells.end()));
}
} // namespace

int DisplayWidth(const std::string& utf8) {
    int width = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte's high bits give the sequence length: 0xxxxxxx one byte, 110xxxxx two,
        // 1110xxxx three, 11110xxx four; a continuation byte or any other lead gives 0.
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        std::uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (int k = 1; k < length; ++k) {
            const std::size_t at = i + static_cast<std::size_t>(k);
            // A sequence cut short by the end of the text, or broken by a byte that is not
            // 10xxxxxx, is dropped back to its lead byte alone.
            if (at >= utf8.size() || (static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            code = (code << 6) | (static_cast<unsigned char>(utf8[at]) & 0x3F);
        }
        // Example: E4 B8 AD decodes to 0x4E2D, inside a wide range, and adds 2. A lone B8 adds 1
        // and moves on one byte, so the next byte is tried as a lead.
        if (length == 0) { // a stray or cut byte
            width += 1;
            i += 1;
            continue;
        }
        width += IsCombining(code) ? 0 : IsWide(code) ? 2 : 1;
        i += static_cast<std::size_t>(length);
    }
    return width;
}

std::string CsvRecord(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) line += ',';
        const std::string& f = fields[i];
        // A field holding none of comma, quote, CR or LF goes out bare, leading and trailing
        // spaces included.
        if (f.find_first_of(",\"\r\n") == std::string::npos) {
            line += f;
            continue;
        }
        line += '"';
        for (char c : f) {
            // Each quote is written twice inside the quoted field: a"b becomes "a""b".
            if (c == '"') line += '"';
            line += c;
        }
        line += '"';
    }
    // Every record ends in CRLF, the last one too, so ReportTableToCsv can join records by plain
    // appending.
    line += "\r\n";
    return line;
}

std::string ReportTableToCsv(const ReportTable& table) {
    std::string out = CellsToCsv(table.titles);
    for (const auto& row : table.cells) out += CellsToCsv(row);
    return out;
}

std::string ReportTableToText(const ReportTable& table) {
    std::array<int, REPORT_COLUMN_COUNT> widths{};
    for (int c = 0; c < REPORT_COLUMN_COUNT; ++c) {
        // Widths start from the titles, so a column whose cells are all empty is still as wide as
        // its title.
        widths[c] = DisplayWidth(table.titles[c]);
        for (const auto& row : table.cells) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
    // Cells after the last non-empty one are left out, and the last one gets no padding, so no
    // line ends in padding (a cell's own blanks stay).
    auto line = [&](const std::array<std::string, REPORT_COLUMN_COUNT>& cells) {
        // For a row that is empty throughout, last ends at -1, no cell is written and the line is
        // a bare newline.
        int last = REPORT_COLUMN_COUNT - 1;
        while (last >= 0 && cells[last].empty()) --last;
        std::string text;
        for (int c = 0; c <= last; ++c) {
            if (c) text += "  ";
            text += cells[c];
            // widths[c] was taken over every cell of the column, so the pad count is never
            // negative.
            if (c < last) text.append(static_cast<std::size_t>(widths[c] - DisplayWidth(cells[c])), ' ');
        }
        return text + "\n";
    };
    std::string out = line(table.titles);
    int total = 0;
    // The rule spans every column and every two-space gap, even where rows stop early: two columns
    // 6 and 3 wide would give 6 + 2 + 3 = 11 dashes.
    for (int c = 0; c < REPORT_COLUMN_COUNT; ++c) total += widths[c] + (c ? 2 : 0);
    out += std::string(static_cast<std::size_t>(total), '-') + "\n";
    for (const auto& row : table.cells) out += line(row);
    return out;
}
