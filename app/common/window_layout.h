// The main window's design: places and sizes in pixels at 96 dots per inch, and its font.
#pragma once

#include <string_view>

namespace window {

struct Rect {
  int left;
  int top;
  int width;
  int height;
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// The dots per inch the design is laid out for.
inline constexpr int kDesignDpi = 96;

// The window on the screen, frame included: placed where designed, not centred.
inline constexpr Rect kWindowRect{307, 114, 898, 590};

// The controls, measured from the top-left corner of the client area, in tab order.
inline constexpr Rect kMemo1Rect{136, 72, 665, 161};    // the input pane
inline constexpr Rect kMemo2Rect{136, 248, 665, 201};   // the output pane
inline constexpr Rect kButton1Rect{384, 472, 129, 57};  // convert
inline constexpr Rect kButton2Rect{392, 16, 113, 41};   // import
// Convert back: the convert button's size, on its row, its right edge on the panes' right edge.
// Its caption takes two lines.
inline constexpr Rect kButton3Rect{672, 472, 129, 57};
// The options' check boxes: see option_boxes.h.
// The format list's label and the list, in the gap between the convert and convert-back buttons;
// the list is last in the tab order. Its height is that of the list when closed, as the toolkit
// draws it for the font; kFormatListRect gives the height asked for.
inline constexpr Rect kFormatLabelRect{529, 472, 127, 14};
inline constexpr Rect kFormatListRect{529, 490, 127, 21};
// The status line: one line of text in the band under the buttons and boxes, as wide as the
// panes, outside the tab order.
inline constexpr Rect kLabel1Rect{136, 534, 665, 14};

// The window's font; the buttons use its bold weight.
inline constexpr std::string_view kFontFace = "MS Sans Serif";
// Negative: the height of the characters without internal leading, in pixels.
inline constexpr int kFontHeight = -11;

}  // namespace window
