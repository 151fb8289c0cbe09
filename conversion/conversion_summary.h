// What a conversion wrote and what it left behind, counted as it goes, for every shell to report.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace conversion {

class Format;

// The calls a conversion writes, in the order a summary lists them.
inline constexpr std::array<std::string_view, 6> kCallNames = {
    "CreateObject", "CreateDynamicObject", "CreateVehicle",
    "CreatePickup", "CreateDynamicPickup", "RemoveBuildingForPlayer",
};

// Hashes names as strings and as views alike, so that a name is looked up without a copy.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>()(name);
  }
};

// The counts of one conversion, or of several added together.
struct ConversionSummary {
  // A name and how often it was counted.
  struct Count {
    std::string_view name;
    std::uint64_t count;
    friend bool operator==(const Count&, const Count&) = default;
  };

  // Call lines written, by the place of their call's name in kCallNames.
  std::array<std::uint64_t, kCallNames.size()> written{};
  // Lines that wrote nothing but hold a start tag, by the element's name.
  std::unordered_map<std::string, std::uint64_t, NameHash, std::equal_to<>> not_converted;
  // Object lines that wrote a call and carry a `scale` other than 1, which no call takes.
  std::uint64_t scale_not_carried = 0;
  // With a format: the entries that wrote a line, by the place of their element in the format's
  // elements.
  std::vector<std::uint64_t> entries;

  ConversionSummary& operator+=(const ConversionSummary& other);

  // Adds `count` to the element `name`, copying the name only when it is new.
  void CountElement(std::string_view name, std::uint64_t count = 1);
  friend bool operator==(const ConversionSummary&, const ConversionSummary&) = default;

  // The calls written at least once, in the order of kCallNames. The one ordering every report
  // uses, so that they cannot list differently.
  std::vector<Count> WrittenCalls() const;
  // With a format whose elements are `names`: the elements of which entries wrote a line, in
  // that order.
  std::vector<Count> WrittenEntries(const std::vector<std::string_view>& names) const;
  // What a run wrote: the calls, or by `format` (when not nullptr) the entries by element.
  std::vector<Count> Written(const Format* format) const;
  // The elements not converted, the largest count first, a tie by name in byte order. The views
  // stay valid while `not_converted` is unchanged.
  std::vector<Count> NotConvertedElements() const;

  // `counts` as every report lists them: "name count", separated by ", ".
  static std::string List(const std::vector<Count>& counts);
};

// The name of the element that a line holds the start tag of: the first `<` followed by a byte
// other than `/`, `!`, `?`, `>` or white space starts it, and the name runs to the next white
// space, `>` or `/`. Empty when the line holds none, or when it is the frame's `map`.
std::string_view StartTagName(std::string_view line);

// The same, but giving the frame's `map` too.
std::string_view FirstStartTagName(std::string_view line);

// Whether a `scale` value is a decimal number ([+-]digits[.digits], either run of digits may be
// empty but not both) other than 1. A value that is no such number is not counted.
bool ScaleNotCarried(std::string_view value);

}  // namespace conversion
