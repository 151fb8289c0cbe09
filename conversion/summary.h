// What a conversion wrote and what it left behind, counted as it goes, for every shell to report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace conversion {

class Format;

namespace detail {
struct SummaryCounts;
}

// Hashes names as strings and as views alike, so that a name is looked up without a copy.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>()(name);
  }
};

// The counts of one conversion, or of several added together.
class ConversionSummary {
 public:
  // A name and how often it was counted.
  struct Count {
    std::string_view name;
    std::uint64_t count;
    friend bool operator==(const Count&, const Count&) = default;
  };

  // Nothing counted yet.
  ConversionSummary();

  // Adds `count` call lines of the built-in call named `call` (CreateObject, …).
  void CountCall(std::string_view call, std::uint64_t count = 1);
  // The call lines of the built-in call named `call` written.
  std::uint64_t Written(std::string_view call) const;

  // Adds `count` to the element `name` of lines that wrote nothing, copying the name only when
  // it is new.
  void CountElement(std::string_view name, std::uint64_t count = 1);
  // Lines that wrote nothing but hold a start tag, by the element's name.
  const std::unordered_map<std::string, std::uint64_t, NameHash, std::equal_to<>>& not_converted()
      const {
    return not_converted_;
  }

  // Object lines that wrote a call and carry a `scale` other than 1, which no call takes.
  std::uint64_t scale_not_carried = 0;
  // RemoveBuildingForPlayer lines left out, each the same as one written before.
  std::uint64_t repeats_left_out = 0;
  // With a format: the entries that wrote a line, by the place of their element in the format's
  // elements.
  std::vector<std::uint64_t> entries;
  // By the place of a call among those the game takes only so many lines of: the lines of it that
  // a format wrote (the built-in calls' are counted as calls), and the lines of it, by either,
  // with an argument that the game refuses.
  std::vector<std::uint64_t> format_lines;
  std::vector<std::uint64_t> refused_lines;
  // Objects and pickups in a world or interior that their call does not carry, so that they show
  // in every one.
  std::uint64_t world_not_carried = 0;
  // Vehicles drawn tilted, which the game stands upright.
  std::uint64_t tilted_vehicles = 0;

  ConversionSummary& operator+=(const ConversionSummary& other);
  friend bool operator==(const ConversionSummary&, const ConversionSummary&) = default;

  // The built-in calls written at least once, in the one order every report lists them.
  std::vector<Count> WrittenCalls() const;
  // With a format whose elements are `names`: the elements of which entries wrote a line, in
  // that order.
  std::vector<Count> WrittenEntries(const std::vector<std::string_view>& names) const;
  // What a run wrote: the calls, or by `format` (when not nullptr) the entries by element.
  std::vector<Count> Written(const Format* format) const;
  // The calls left out as repeats: RemoveBuildingForPlayer, where any was.
  std::vector<Count> RepeatsLeftOut() const;
  // The elements not converted, the largest count first, a tie by name in byte order. The views
  // stay valid while the summary is unchanged.
  std::vector<Count> NotConvertedElements() const;

  // What the game will refuse or show otherwise than drawn, worded for the commands and for the
  // windows.
  struct Warning {
    std::string english;
    std::string russian;
    friend bool operator==(const Warning&, const Warning&) = default;
  };
  // The warnings that these counts call for, in the one order every report gives them.
  std::vector<Warning> Warnings() const;

  // `counts` as every report lists them: "name count", separated by ", ".
  static std::string List(const std::vector<Count>& counts);

 private:
  friend struct detail::SummaryCounts;

  // By the place of the call's name among the built-in calls.
  std::vector<std::uint64_t> calls_;
  std::unordered_map<std::string, std::uint64_t, NameHash, std::equal_to<>> not_converted_;
};

}  // namespace conversion
