// Which of the optional forms of the call lines a conversion writes, and how every shell offers
// them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace conversion {

// Each option is independent of the others; with all off, the call lines are the plain ones.
struct ConversionOptions {
  // `<removeWorldObject …>` entries give RemoveBuildingForPlayer calls.
  bool removals = false;
  // Object and pickup entries give CreateDynamicObject and CreateDynamicPickup calls, which
  // carry the entry's world (`dimension`) and `interior`.
  bool world = false;
  // Vehicle calls carry the entry's `color` in place of -1,-1.
  bool colours = false;

  friend bool operator==(const ConversionOptions&, const ConversionOptions&) = default;
};

// An option as every shell offers it: the one table that the commands' flags and help, the
// windows' check boxes and the page's are made from.
struct OptionInfo {
  bool ConversionOptions::*on;  // what giving the option turns on
  std::string_view flag;        // the commands' flag
  std::string_view help;        // what the commands' help says of it, lines separated by '\n'
  std::string_view caption;     // the check box's caption in the windows and the page, UTF-8
  std::string_view page_id;     // the page's id of its check box
};

// The options, in the order the commands' help, the boxes and the page list them.
inline constexpr std::array<OptionInfo, 3> kOptions{{
    {&ConversionOptions::removals, "--removals",
     "write the buildings the map removes (removeWorldObject entries)\n"
     "as RemoveBuildingForPlayer(playerid,...) lines",
     "Удалённые здания", "removals"},
    {&ConversionOptions::world, "--world",
     "write CreateDynamicObject and CreateDynamicPickup lines, which\n"
     "carry the entry's world (dimension) and interior",
     "Мир и интерьер", "world"},
    {&ConversionOptions::colours, "--colours",
     "write a vehicle's colours from its color attribute in place of\n"
     "-1,-1",
     "Цвета машин", "colours"},
}};

// The options as bits, bit i for kOptions[i].
constexpr std::uint32_t OptionBits(const ConversionOptions& options) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    if (options.*kOptions[i].on) bits |= std::uint32_t{1} << i;
  }
  return bits;
}

// The options of `bits`, bit i for kOptions[i].
constexpr ConversionOptions OptionsOfBits(std::uint32_t bits) {
  ConversionOptions options;
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    options.*kOptions[i].on = (bits >> i & 1u) != 0;
  }
  return options;
}

}  // namespace conversion
