// What one edit of a band or crossover changed, for whoever passes the change on (linked outputs
// take exactly that value).
#pragma once

enum class BandEdit { Frequency, Gain, Bandwidth, Off, Type, ShelfSlope, Family, Slope, Park };
