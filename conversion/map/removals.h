// Removed buildings written once: the game takes a building's second removal for a player as a
// reason to end that player's game.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "conversion/format.h"
#include "conversion/summary.h"

namespace conversion::detail {

// The call whose repeats are left out.
inline constexpr std::string_view kRemovalCall = "RemoveBuildingForPlayer(";

// Whether `format` writes removals: a rule's code calls RemoveBuildingForPlayer.
bool WritesRemovals(const Format& format);

// A line written by a format's rule whose code calls RemoveBuildingForPlayer.
struct RemovalLine {
  std::uint64_t line = 0;     // its place among the lines of its text, from 0
  std::uint32_t element = 0;  // whose rule wrote it
  std::uint32_t limit = 0;    // the call the game limits that the rule's line counts, as a place
                              // in kCallLimits, or kNoLimit
};

// The removals written so far in a conversion, over all its files.
class WrittenRemovals {
 public:
  // Leaves out of the built-in call lines of `text` from `from` on (separated by '\n', `from` at
  // a line's start) each line whose removal call is written already, counting it in `summary`
  // (unless null) as a repeat and no longer as a call written; notes the others as written.
  // Returns whether any text is left from `from` on.
  bool LeaveOutRepeats(std::string& text, std::size_t from, ConversionSummary* summary);

  // Leaves out of `text`, lines each ending in LF, each of its lines `removals` (in order) whose
  // removal call is written already, counting it in `summary` (unless null) as a repeat and no
  // longer as a line of its limited call, and in `left_out` by the element that wrote it; notes
  // the others as written. The lines kept move to the front; returns their size. Only these
  // lines are looked at: another line may hold the call's name where a value of the map stands,
  // in a comment.
  std::size_t LeaveOutRepeatedLines(std::span<char> text, std::span<const RemovalLine> removals,
                                    ConversionSummary* summary, std::span<std::uint64_t> left_out);

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view call) const {
      return std::hash<std::string_view>()(call);
    }
  };
  // Whether the removal call at line[call] is written already; notes it where it is not.
  bool Repeats(std::string_view line, std::size_t call);

  std::unordered_set<std::string, Hash, std::equal_to<>> written_;
};

}  // namespace conversion::detail
