// A LineSink that keeps the lines it is given, for tests of the pass.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "conversion/lines.h"

namespace conversion {

class VectorSink final : public LineSink {
 public:
  void AppendLine(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

}  // namespace conversion
