// The check boxes of the conversion's options, made from the engine's table of options: each
// box's caption, place and option, so that every window lays them out alike, however many there
// are.
#pragma once

#include <cstddef>

#include "conversion/conversion.h"
#include "window_layout.h"

namespace window {

// How many boxes there are: one for each option, in the table's order, in tab order after the
// other controls. All start unticked.
inline constexpr std::size_t kOptionBoxCount = conversion::kOptions.size();

// The band the boxes share: under the panes' left edge, left of the convert button, as high as
// it, in rows of equal height from its top.
inline constexpr Rect kOptionBand{136, 472, 140, 57};

// Box `i`'s place, of `count` boxes: its row of the band.
constexpr Rect OptionBoxRect(std::size_t i, std::size_t count = kOptionBoxCount) {
  const int row = kOptionBand.height / static_cast<int>(count);
  return {kOptionBand.left, kOptionBand.top + static_cast<int>(i) * row, kOptionBand.width, row};
}

// The options for the boxes as they stand: `is_ticked(i)` tells whether box `i` is ticked.
template <class IsTicked>
conversion::ConversionOptions OptionsOf(IsTicked is_ticked) {
  conversion::ConversionOptions options;
  for (std::size_t i = 0; i < kOptionBoxCount; ++i) {
    options.*conversion::kOptions[i].on = is_ticked(i);
  }
  return options;
}

}  // namespace window
