/*
 * Turns a text of numbers into a pair of colours: with fewer than six, the first two are returned
 * as they stand; with six or more, the first six are two RGB triples, each matched to its nearest
 * palette entry.
 */
#include "vehicle_colours.h"

#include <cstddef>

namespace conversion {
namespace {

// Made at build time from data/vehicle-palette.txt.
constexpr std::uint32_t kPalette[] = {
#include "vehicle_palette.inc"
};
static_assert(std::size(kPalette) == kPaletteSize);

// For 0x102030, shift 16 gives 0x10 and shift 0 gives 0x30.
int Channel(std::uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

}  // namespace

std::uint32_t PaletteColour(int index) { return kPalette[index]; }

// Compares squared distances, which rank the entries as true distances would; a tie keeps the
// lower index.
int NearestPaletteIndex(int red, int green, int blue) {
  int best = 0;
  int best_distance = -1;
  for (int index = 0; index < kPaletteSize; ++index) {
    const int dr = Channel(kPalette[index], 16) - red;
    const int dg = Channel(kPalette[index], 8) - green;
    const int db = Channel(kPalette[index], 0) - blue;
    const int distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) {
      best = index;
      best_distance = distance;
    }
  }
  return best;
}

std::optional<std::array<int, 2>> VehicleColours(std::string_view color) {
  // Only the first six numbers are used; the rest must still be numbers.
  std::array<int, 6> numbers{};
  std::size_t count = 0;
  std::size_t at = 0;
  while (at < color.size()) {
    const char c = color[at];
    if (c == ',' || c == ' ' || c == '\t') {
      ++at;
      continue;
    }
    int value = 0;
    std::size_t digits = 0;
    for (; at < color.size() && color[at] >= '0' && color[at] <= '9'; ++at, ++digits) {
      // A fourth digit is refused even in "0255", which keeps value at 999 or less, so it cannot
      // overflow.
      if (digits == 3) return std::nullopt;
      value = value * 10 + (color[at] - '0');
    }
    // A piece ends only at a separator or the text's end.
    if (digits == 0 || value > 255) return std::nullopt;
    if (at < color.size() && color[at] != ',' && color[at] != ' ' && color[at] != '\t') {
      return std::nullopt;
    }
    if (count < numbers.size()) numbers[count] = value;
    ++count;
  }
  if (count == 0) return std::nullopt;
  // "3" gives {3, -1} and "3,1,7" gives {3, 1}; -1 marks a second number that was not given.
  if (count < 6) return std::array{numbers[0], count > 1 ? numbers[1] : -1};
  return std::array{NearestPaletteIndex(numbers[0], numbers[1], numbers[2]),
                    NearestPaletteIndex(numbers[3], numbers[4], numbers[5])};
}

}  // namespace conversion
