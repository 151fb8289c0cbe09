#include "conversion/map/value_rules.h"

namespace conversion {

bool IsSafeValue(std::string_view value) {
  return detail::ShapeOfBytes(value.data(), value.size()).safe;
}

}  // namespace conversion
