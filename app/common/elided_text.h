// How a line of text too wide for its place is cut, alike in every window.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace window {

// What ends a cut text.
inline constexpr std::string_view kEllipsis = "…";

// UTF-8 `text` as a line `width` wide shows it: whole when `text_width(text)` is at most
// `width`, else the longest beginning that fits with kEllipsis after it, cut between characters,
// blanks before the cut dropped. Only kEllipsis when not even one character fits.
template <class TextWidth>
std::string ElidedText(std::string_view text, int width, TextWidth text_width) {
  if (text_width(text) <= width) return std::string(text);
  std::vector<std::size_t> cuts{0};  // where each character starts
  for (std::size_t i = 1; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) cuts.push_back(i);
  }
  std::string candidate;
  const auto fits = [&](std::size_t cut) {
    candidate.assign(text.substr(0, cut));
    candidate += kEllipsis;
    return text_width(std::string_view(candidate)) <= width;
  };
  // The widths of the beginnings grow with their length: the longest that fits is searched for.
  std::size_t low = 0;
  std::size_t high = cuts.size() - 1;
  while (low < high) {
    const std::size_t middle = low + (high - low + 1) / 2;
    if (fits(cuts[middle])) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  std::string_view kept = text.substr(0, cuts[low]);
  while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
  std::string elided(kept);
  elided += kEllipsis;
  return elided;
}

}  // namespace window
