#include "core/tuning/SyntheticRoom.h"

#include <cmath>
#include <random>

#include "core/tuning/FilterText.h"

namespace {
class Uniform {
public:
    explicit Uniform(std::uint32_t seed) : m_gen(seed) {}
    double Next() { return (m_gen() + 0.5) / 4294967296.0; } // (0, 1)
    double Between(double lo, double hi) { return lo + (hi - lo) * Next(); }
    double Gaussian() { return std::sqrt(-2.0 * std::log(Next())) * std::cos(6.283185307179586 * Next()); }

private:
    std::mt19937 m_gen; // its sequence is fixed by the standard
};
} // namespace

double ResonanceDb(const RoomResonance& r, double hz) {
    const double a = std::pow(10.0, r.gainDb / 40.0);
    const double q = QFromOctaves(r.widthOctaves);
    const double w = hz / r.hz;
    const double re = 1.0 - w * w;
    const double num = re * re + (w * a / q) * (w * a / q);
    const double den = re * re + (w / (a * q)) * (w / (a * q));
    return 10.0 * std::log10(num / den);
}

SyntheticRoom MakeSyntheticRoom(std::uint32_t seed, double noiseDb) {
    SyntheticRoom room;
    room.seed = seed;
    Uniform u(seed);
    const int count = 3 + static_cast<int>(u.Next() * 4); // 3..6
    for (int k = 0; k < count; ++k) {
        RoomResonance r;
        r.hz = std::exp(u.Between(std::log(50.0), std::log(12000.0)));
        r.gainDb = u.Next() < 0.6 ? u.Between(3.0, 12.0) : -u.Between(3.0, 6.0);
        r.widthOctaves = u.Between(0.2, 1.5);
        room.resonances.push_back(r);
    }
    GridCurve curve{};
    for (int i = 0; i < FREQ_GRID_SIZE; ++i) {
        for (const RoomResonance& r : room.resonances) curve[i] += ResonanceDb(r, FreqGrid[i]);
        curve[i] += noiseDb * u.Gaussian();
    }
    // Normalised as an imported measurement is.
    room.measurement = NormalisedResponse(curve, {0, FREQ_GRID_SIZE - 1}, "room " + std::to_string(seed));
    return room;
}
