// The colours of a vehicle call, read from a map's `color` attribute.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace conversion {

// The number of colours in the game's vehicle palette.
inline constexpr std::size_t kPaletteSize = 128;

// The colour of palette index `index` (below kPaletteSize) as 0xRRGGBB.
std::uint32_t PaletteColour(int index);

// The palette index whose colour is nearest to red, green and blue: the least sum of squared
// differences, the lower index on a tie.
int NearestPaletteIndex(int red, int green, int blue);

// The two palette colours of a `color` value: numbers of 1 to 3 decimal digits up to 255,
// separated by commas, blanks or tabs. Fewer than six are palette indices, the second -1 when
// there is only one; six or more are two red, green, blue colours, matched to the palette.
// Nothing for any other text.
std::optional<std::array<int, 2>> VehicleColours(std::string_view color);

namespace detail {

using NearestPaletteIndexFinder = int (*)(int red, int green, int blue);

// The ways this processor has to find the nearest palette index, all giving the same index; the
// last is the fastest.
std::vector<NearestPaletteIndexFinder> NearestPaletteIndexFinders();

}  // namespace detail

}  // namespace conversion
