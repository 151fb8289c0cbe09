/*
 * Splits a text once, up front, into views that share its bytes.
 */
#include "text_lines.h"

namespace conversion {

TextLines::TextLines(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines_.push_back(text.substr(start));
      break;
    }
    lines_.push_back(text.substr(start, end - start));
    // "a\r\n" gives one line: the pair counts once, and no empty line follows.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

}  // namespace conversion
