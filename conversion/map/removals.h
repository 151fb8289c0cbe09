// Removed buildings written once: the game takes a building's second removal for a player as a
// reason to end that player's game.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "conversion/format.h"
#include "conversion/summary.h"

namespace conversion::detail {

// The call whose repeats are left out.
inline constexpr std::string_view kRemovalCall = "RemoveBuildingForPlayer(";

// Whether `format` writes removals: a rule's text holds the removal call.
bool WritesRemovals(const Format& format);

// The removals written so far in a conversion, over all its files.
class WrittenRemovals {
 public:
  // Leaves out of the lines of `text` from `from` on (separated by '\n') each line whose removal
  // call is written already, counting it in `summary` (unless null) as a repeat, and, for the
  // built-in calls (`calls_counted`), no longer as a call written; notes the others as written.
  // Returns whether any of those lines is left.
  bool LeaveOutRepeats(std::string& text, std::size_t from, ConversionSummary* summary,
                       bool calls_counted);

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view call) const {
      return std::hash<std::string_view>()(call);
    }
  };
  std::unordered_set<std::string, Hash, std::equal_to<>> written_;
};

}  // namespace conversion::detail
