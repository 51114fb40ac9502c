// Shared helpers of the response tests.
#pragma once

#include <cmath>
#include <vector>

#include "core/model/DataDefine.h"
#include "core/model/Language.h"
#include "core/model/LinkState.h"
#include "core/response/FilterFader.h"
#include "core/response/GraphScale.h"

// Sets the language and link flags for one test and restores them afterwards.
struct FlagGuard {
    int chinese = g_bChinese;
    int linked = g_bLinked;
    FlagGuard(int chineseNow, int linkedNow) {
        g_bChinese = chineseNow;
        g_bLinked = linkedNow;
    }
    ~FlagGuard() {
        g_bChinese = chinese;
        g_bLinked = linked;
    }
};

// Remembers every move a band makes on it.
class RecordingFader : public CFilterFader {
public:
    std::vector<int> frequencies;
    std::vector<int> positions;
    void SetFrequency(int hz) override { frequencies.push_back(hz); }
    void SetPos(int pos) override { positions.push_back(pos); }
};

// A plot 600 x 300 px: one decade per 200 px, 5 px per dB.
inline GraphRect TestPlot() { return {35, 10, 635, 310}; }
constexpr int kPlotW = 600;
constexpr int kPlotH = 300;

inline bool AllFinite(const double* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}
