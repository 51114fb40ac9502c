// Pixel mappings of the response graph: frequency <-> x on a three-decade log axis and
// dB <-> y from +20 dB (top) to -40 dB (bottom).
//
// All mappings take the plot size (W, H) and return window pixels: the plot rectangle sits 35 px
// from the left and 10 px from the top of the graph window. Every mapping accepts any input
// (including NaN and infinities from foreign data) and returns a value that converts safely.
#pragma once

namespace GraphScale {

constexpr int PLOT_LEFT = 35; // the plot's offset inside the graph window
constexpr int PLOT_TOP = 10;
constexpr int PLOT_RIGHT_MARGIN = 10;
constexpr int PLOT_BOTTOM_MARGIN = 20;
constexpr double DB_TOP = 20.0;  // level at the plot's top edge
constexpr double DB_SPAN = 60.0; // top to bottom

// x(f) = 35 + trunc(log10(f / 20) * (W div 3)).
int x(double hz, int width);
// The same without truncation (smooth curves).
double xExact(double hz, int width);
// y(dB) = 10 + trunc(H / 60 * (20 - dB) + 0.5).
int y(double dB, int height);
// The same without rounding.
double yExact(double dB, int height);

// Frequency under a pointer offset px = x - 35: 20 * 10^(px / (W div 3)), limited to 20..20000,
// truncated to whole hertz.
int FreqFromX(int px, int width);
// Level under a pointer offset py = y - 10: 20 - py * 60 / H.
double LevelFromY(int py, int height);

// The 27 grid frequencies of the plot: 20..100 step 10, 200..1000 step 100, 2000..10000 step 1000.
constexpr int GRID_LINE_COUNT = 27;
extern const int GridFrequencies[GRID_LINE_COUNT];

} // namespace GraphScale

// A rectangle in window pixels; right and bottom are exclusive.
struct GraphRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    int CenterX() const { return (left + right) / 2; }
    int CenterY() const { return (top + bottom) / 2; }
    bool Contains(int px, int py) const { return px >= left && px < right && py >= top && py < bottom; }
    bool operator==(const GraphRect&) const = default;
};

struct GraphPoint {
    int x = 0;
    int y = 0;
    bool operator==(const GraphPoint&) const = default;
};

struct GraphPointF {
    float x = 0.0f;
    float y = 0.0f;
};
