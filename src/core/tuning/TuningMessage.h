// A message of the tuning code that names a file and a line, so its two language variants are
// built at run time (BiText holds fixed texts only).
#pragma once

#include <string>

#include "core/model/Language.h"

struct TuningMessage {
    std::string zh;
    std::string en;
    const std::string& Pick() const { return g_bChinese ? zh : en; }
    bool Empty() const { return en.empty(); }
};

// "<file>, line N: text" and "<file>，第 N 行：text". Line 0 leaves the line out, an empty file
// name the file ("line N: text").
inline TuningMessage FileMessage(const std::string& file, int line, const std::string& zh, const std::string& en) {
    const std::string n = std::to_string(line);
    std::string whereEn = file, whereZh = file;
    if (line > 0) {
        whereEn += file.empty() ? "line " + n : ", line " + n;
        whereZh += (file.empty() ? "第 " : "，第 ") + n + " 行";
    }
    if (whereEn.empty()) return {zh, en};
    return {whereZh + "：" + zh, whereEn + ": " + en};
}
