#include "core/response/GraphScale.h"

#include <algorithm>
#include <cmath>

namespace GraphScale {

namespace {

// Pixel values are held to a range far outside any window but well inside int and float, so that
// foreign data (a frequency of 0, a gain of -inf) never reaches an undefined conversion.
constexpr double kPixelLimit = 1.0e6;

double HoldPixel(double v) {
    if (std::isnan(v)) return 0.0;
    return std::clamp(v, -kPixelLimit, kPixelLimit);
}

// log10(f / 20) for any f; frequencies at or below zero sit at the far left.
double Decades(double hz) {
    if (!(hz > 0.0)) return -kPixelLimit;
    return std::log10(hz / 20.0);
}

} // namespace

const int GridFrequencies[GRID_LINE_COUNT] = {
    20,  30,  40,  50,   60,   70,   80,   90,   100,  200,  300,  400,  500,   600,
    700, 800, 900, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000,
};

int x(double hz, int width) { return PLOT_LEFT + static_cast<int>(HoldPixel(Decades(hz) * (width / 3))); }

double xExact(double hz, int width) { return PLOT_LEFT + HoldPixel(Decades(hz) * (width / 3)); }

int y(double dB, int height) { return PLOT_TOP + static_cast<int>(HoldPixel(height / DB_SPAN * (DB_TOP - dB) + 0.5)); }

double yExact(double dB, int height) { return PLOT_TOP + HoldPixel(height / DB_SPAN * (DB_TOP - dB)); }

int FreqFromX(int px, int width) {
    const int decade = width / 3;
    if (decade <= 0) return 20;
    const double f = 20.0 * std::pow(10.0, static_cast<double>(px) / decade);
    return static_cast<int>(std::clamp(f, 20.0, 20000.0));
}

double LevelFromY(int py, int height) {
    if (height <= 0) return DB_TOP;
    return DB_TOP - py * DB_SPAN / height;
}

} // namespace GraphScale
