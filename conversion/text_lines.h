// A whole text in memory, seen as lines.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "map_conversion.h"

namespace conversion {

// The lines of a text held by the caller, split at CR LF, LF and lone CR.
class TextLines final : public LineSource {
 public:
  // `text` must outlive this object.
  explicit TextLines(std::string_view text);

  std::size_t LineCount() const override { return lines_.size(); }
  std::string_view Line(std::size_t index) const override { return lines_.at(index); }

 private:
  std::vector<std::string_view> lines_;
};

}  // namespace conversion
