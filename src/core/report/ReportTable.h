// The parameter report: every parameter of the edited program as one table of texts, one row per
// parameter and one column per section, each cell the text the panels show for that value.
#pragma once

#include <array>
#include <string>

#include "core/model/Language.h"

class CKTV_Data;

constexpr int REPORT_ROW_COUNT = 92;
constexpr int REPORT_COLUMN_COUNT = 10; // parameter name, MIC, MUSIC, EFFECT, ML, MR, SL, SR, CE, SW
constexpr int REPORT_EQ_ROWS = 54;      // nine blocks of six rows, one per EQ band

struct ReportTable {
    std::array<std::string, REPORT_COLUMN_COUNT> titles;
    // cells[row][0] is the row's name; an empty text is an empty cell.
    std::array<std::array<std::string, REPORT_COLUMN_COUNT>, REPORT_ROW_COUNT> cells;
};

inline constexpr BiText REPORT_CAPTION{"参数值显示", "Data View"};

// Column title and on-screen width in pixels; columns 0..9.
const BiText& ReportColumnTitle(int column);
int ReportColumnWidth(int column);

// Row name in the current language (empty for spacer rows); rows 0..91.
std::string ReportRowName(int row);

// Builds the whole table in the current language from the container's objects: the microphone,
// music channel 0, the effect and outputs 0..5. Reads only.
ReportTable BuildReportTable(CKTV_Data& data);
