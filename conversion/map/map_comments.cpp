/*
 * Cuts XML comments out of map text handed over line by line and in order, as an open comment
 * carries over from one call to the next.
 */
#include "conversion/map/map_comments.h"

#include <cstring>

namespace conversion::detail {

// A '!' outside a comment costs only a copy of the line.
bool MayOpenComment(std::string_view text) {
  return std::memchr(text.data(), kCommentOpen[1], text.size()) != nullptr;
}

std::string_view MapComments::MapText(std::string_view line, std::string& scratch) {
  if (!open_ && !MayOpenComment(line)) return line;
  scratch.clear();
  std::size_t at = 0;
  while (at < line.size()) {
    if (open_) {
      const std::size_t close = line.find(kCommentClose, at);
      // The comment stays open for the next line; text before it is kept.
      if (close == std::string_view::npos) return scratch;
      open_ = false;
      at = close + kCommentClose.size();
      // The blank is written at the close, so "a<!--x-->b" gives "a b", not "ab".
      scratch.push_back(' ');
    } else {
      const std::size_t opening = line.find(kCommentOpen, at);
      scratch.append(line.substr(
          at, opening == std::string_view::npos ? std::string_view::npos : opening - at));
      if (opening == std::string_view::npos) break;
      open_ = true;
      // The closing "-->" comes after the opening, which cannot be its own start.
      at = opening + kCommentOpen.size();
    }
  }
  return scratch;
}

}  // namespace conversion::detail
