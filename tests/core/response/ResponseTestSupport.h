// Shared helpers of the response tests.
#pragma once

#include <cmath>
#include <vector>

#include "core/model/DataDefine.h"
#include "core/model/Language.h"
#include "core/model/LinkState.h"
#include "core/response/FilterFader.h"
#include "core/response/GraphScale.h"

// Sets the language for one test and restores it afterwards, and holds a link state, linked or
// not, with system items for the filters and sets the test binds to them.
struct FlagGuard {
    int chinese = g_bChinese;
    LinkState link;
    SystemItems system{};
    FlagGuard(int chineseNow, int linkedNow) {
        g_bChinese = chineseNow;
        link.linked = linkedNow;
    }
    ~FlagGuard() { g_bChinese = chinese; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;
    template <class T>
    void Bind(T& target) const {
        target.BindTo(link, system);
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
