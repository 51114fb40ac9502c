// Plain-text renderings of the report table for files and terminals.
#pragma once

#include <string>
#include <vector>

#include "core/report/ReportTable.h"

// Columns a UTF-8 text takes on a terminal: East Asian wide and full-width characters count two,
// combining marks none, everything else one. Invalid bytes count one each.
int DisplayWidth(const std::string& utf8);

// One CSV record (RFC 4180): fields joined by commas, a field quoted when it holds a comma, a
// quote, CR or LF (quotes doubled), ended by CRLF. Spaces are kept as they are.
std::string CsvRecord(const std::vector<std::string>& fields);

// The title row, then the 92 rows of ten cells, as CSV records.
std::string ReportTableToCsv(const ReportTable& table);

// The title row, a rule, then the rows, each column padded to its widest cell and two spaces
// between columns; no line ends in padding.
std::string ReportTableToText(const ReportTable& table);
