#include <algorithm>

#include "conversion/format.h"

namespace conversion {

const std::vector<ShippedFormat>& ShippedFormats() {
  // Made from the format files when they change; in the order of their names.
  static const std::vector<ShippedFormat> formats = [] {
    std::vector<ShippedFormat> made = {
#include "shipped_formats.inc"
    };
    std::sort(made.begin(), made.end(),
              [](const ShippedFormat& a, const ShippedFormat& b) { return a.name < b.name; });
    return made;
  }();
  return formats;
}

const ShippedFormat* FindShippedFormat(std::string_view name) {
  const std::vector<ShippedFormat>& formats = ShippedFormats();
  const auto found =
      std::find_if(formats.begin(), formats.end(),
                   [name](const ShippedFormat& format) { return format.name == name; });
  return found == formats.end() ? nullptr : &*found;
}

}  // namespace conversion
