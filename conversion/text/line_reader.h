// Splits a stream of bytes into lines as its chunks arrive.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "conversion/text/byte_scan.h"

namespace conversion::detail {

// Lines end at CR LF, LF or a lone CR; a chunk boundary may fall anywhere, even between the CR
// and LF of one pair. Only a line that spans chunks is copied, so memory stays at about the
// longest such line.
class LineReader {
 public:
  // Calls on_line(std::string_view) for every line that `chunk` completes.
  template <class OnLine>
  void Feed(std::string_view chunk, OnLine&& on_line);

  // Calls on_line for a last line that has no line break.
  template <class OnLine>
  void Finish(OnLine&& on_line);

 private:
  std::string partial_;    // the start of a line cut by a chunk boundary
  bool after_cr_ = false;  // the last chunk ended in CR, so a leading LF belongs to it
};

template <class OnLine>
void LineReader::Feed(std::string_view chunk, OnLine&& on_line) {
  const char* p = chunk.data();
  const char* const end = p + chunk.size();
  if (after_cr_ && p != end) {
    after_cr_ = false;
    if (*p == '\n') ++p;
  }
  const auto find = [end](const char* from, char c) { return FindByte(from, end, c); };
  // The next LF and CR are searched once each and kept until p passes them, so a text of lone
  // CRs costs no more than one of LFs.
  const char* lf = find(p, '\n');
  const char* cr = find(p, '\r');
  while (true) {
    if (lf < p) lf = find(p, '\n');
    if (cr < p) cr = find(p, '\r');
    const char* const line_end = lf < cr ? lf : cr;
    if (line_end == end) break;
    if (partial_.empty()) {
      on_line(std::string_view(p, static_cast<std::size_t>(line_end - p)));
    } else {
      partial_.append(p, line_end);
      on_line(std::string_view(partial_));
      partial_.clear();
    }
    p = line_end + 1;
    if (*line_end == '\r') {
      if (p == end) {
        after_cr_ = true;
        break;
      }
      if (*p == '\n') ++p;
    }
  }
  partial_.append(p, end);
}

template <class OnLine>
void LineReader::Finish(OnLine&& on_line) {
  if (!partial_.empty()) on_line(std::string_view(partial_));
  partial_.clear();
  after_cr_ = false;
}

}  // namespace conversion::detail
