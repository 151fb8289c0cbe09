#include "conversion/map/value_rules.h"

namespace conversion {

bool IsSafeValue(std::string_view value) {
  return detail::ShapeOfBytes(value.data(), value.size()).safe;
}

bool IsWholeNumber(std::string_view value) {
  return detail::ShapeOfBytes(value.data(), value.size()).whole;
}

void AppendAsFraction(std::string_view value, std::string& out) {
  out.append(value);
  if (IsWholeNumber(value)) out.append(kFractionTail);
}

}  // namespace conversion
