// A message of the tuning code that names a file and a line, so its two language variants are
// built at run time (BiText holds fixed texts only).
#pragma once

#include <string>

#include "model/Language.h"

struct TuningMessage {
    std::string zh;
    std::string en;
    const std::string& Pick() const { return g_bChinese ? zh : en; }
    bool Empty() const { return en.empty(); }
};
