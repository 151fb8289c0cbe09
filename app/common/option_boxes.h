// The check boxes of the conversion's options: each box's caption, place and option, so that
// every window pairs them alike.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "conversion/conversion_options.h"
#include "window_layout.h"
#include "window_texts.h"

namespace window {

struct OptionBox {
  std::string_view caption;
  Rect rect;
  bool conversion::ConversionOptions::*option;  // what ticking the box turns on
};

// CheckBox1, CheckBox2 and CheckBox3, in tab order after the other controls. All start unticked.
inline constexpr std::array<OptionBox, 3> kOptionBoxes{{
    {kRemovalsCaption, kCheckBox1Rect, &conversion::ConversionOptions::removals},
    {kWorldCaption, kCheckBox2Rect, &conversion::ConversionOptions::world},
    {kColoursCaption, kCheckBox3Rect, &conversion::ConversionOptions::colours},
}};

// The options for the boxes as they stand: `is_ticked(i)` tells whether box `i` of
// kOptionBoxes is ticked.
template <class IsTicked>
conversion::ConversionOptions OptionsOf(IsTicked is_ticked) {
  conversion::ConversionOptions options;
  for (std::size_t i = 0; i < kOptionBoxes.size(); ++i) {
    options.*kOptionBoxes[i].option = is_ticked(i);
  }
  return options;
}

}  // namespace window
