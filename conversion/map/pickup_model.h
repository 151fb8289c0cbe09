// Translation of a pickup's type text into the model number of the target platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace conversion {

// The model number of the pickup for weapon number `weapon`; numbers without a weapon pickup
// map to themselves.
std::int32_t WeaponPickupModel(std::int32_t weapon);

// The pickup type text that gives model `model` back: "health", "armor", or, in plain decimal,
// the weapon number whose pickup model it is, or the model itself where the weapon table gives
// it back unchanged; nothing for a model that no type gives.
std::optional<std::string> PickupTypeFor(std::int64_t model);

// The model text for a pickup type: "health", "armor", or a whole integer (decimal, or
// hexadecimal after "$", "x", "X", "0x" or "0X") taken as a weapon number; nothing for any other
// text.
std::optional<std::string> TryPickupModelFor(std::string_view type_text);

// The same, but throws ConversionError for a type text that has no model.
std::string PickupModelFor(std::string_view type_text);

}  // namespace conversion
