#include "conversion/map/vehicle_colours.h"

#include <algorithm>
#include <cstddef>

#include "conversion/text/simd.h"

namespace conversion {
namespace {

// Made at build time from data/vehicle-palette.txt.
constexpr std::uint32_t kPalette[] = {
#include "vehicle_palette.inc"
};
static_assert(std::size(kPalette) == kPaletteSize);

constexpr int Channel(std::uint32_t colour, int shift) {
  return static_cast<int>((colour >> shift) & 0xFF);
}

// The palette by channel, so that the distances to all its colours are worked out side by side.
// A difference's square is at most 255 * 255, which 16 bits hold.
struct Channels {
  std::array<std::int16_t, kPaletteSize> red;
  std::array<std::int16_t, kPaletteSize> green;
  std::array<std::int16_t, kPaletteSize> blue;
};
constexpr Channels kChannels = [] {
  Channels channels{};
  for (std::size_t i = 0; i < kPaletteSize; ++i) {
    channels.red[i] = static_cast<std::int16_t>(Channel(kPalette[i], 16));
    channels.green[i] = static_cast<std::int16_t>(Channel(kPalette[i], 8));
    channels.blue[i] = static_cast<std::int16_t>(Channel(kPalette[i], 0));
  }
  return channels;
}();

std::uint16_t Square(std::int16_t difference) {
  return static_cast<std::uint16_t>(difference * difference);
}

// The search itself, compiled for each instruction set below.
VTC_ALWAYS_INLINE int Nearest(int red, int green, int blue) {
  const auto r = static_cast<std::int16_t>(red);
  const auto g = static_cast<std::int16_t>(green);
  const auto b = static_cast<std::int16_t>(blue);
  // Each distance, at most 3 * 255 * 255 (18 bits), goes above its index (7 bits): the least
  // key is that of the least distance, and on a tie that of the lower index.
  static_assert(kPaletteSize <= 1u << 7);
  std::uint32_t least = ~std::uint32_t{0};
  for (std::size_t i = 0; i < kPaletteSize; ++i) {
    const std::uint32_t distance =
        std::uint32_t{Square(static_cast<std::int16_t>(kChannels.red[i] - r))} +
        Square(static_cast<std::int16_t>(kChannels.green[i] - g)) +
        Square(static_cast<std::int16_t>(kChannels.blue[i] - b));
    least = std::min(least, distance << 7 | static_cast<std::uint32_t>(i));
  }
  return static_cast<int>(least & 0x7F);
}

#ifdef VTC_AVX2
__attribute__((target("avx2"))) int NearestAvx2(int red, int green, int blue) {
  return Nearest(red, green, blue);
}
#endif

int NearestBaseline(int red, int green, int blue) { return Nearest(red, green, blue); }

}  // namespace

std::uint32_t PaletteColour(int index) { return kPalette[index]; }

int NearestPaletteIndex(int red, int green, int blue) {
  static const detail::NearestPaletteIndexFinder nearest =
      detail::NearestPaletteIndexFinders().back();
  return nearest(red, green, blue);
}

namespace detail {

std::vector<NearestPaletteIndexFinder> NearestPaletteIndexFinders() {
  std::vector<NearestPaletteIndexFinder> finders = {NearestBaseline};
#ifdef VTC_AVX2
  if (__builtin_cpu_supports("avx2")) finders.push_back(NearestAvx2);
#endif
  return finders;
}

}  // namespace detail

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
  if (count < 6) return std::array{numbers[0], count > 1 ? numbers[1] : -1};
  return std::array{NearestPaletteIndex(numbers[0], numbers[1], numbers[2]),
                    NearestPaletteIndex(numbers[3], numbers[4], numbers[5])};
}

}  // namespace conversion
