/*
 * Tests a value's bytes against a compile-time table; an empty value passes.
 */
#include "conversion/map/value_rules.h"

#include <algorithm>

namespace conversion {

bool IsSafeValue(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    // Uncast, a signed char could index below zero.
    return (detail::kValueBytes[static_cast<unsigned char>(c)] & detail::kSafeByte) != 0;
  });
}

}  // namespace conversion
