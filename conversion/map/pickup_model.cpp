/*
 * Translates between a pickup's type text and its model number, in both directions, from two
 * constant tables: one of words, one of weapon number ranges with an offset each. Going forward,
 * the words are tried first, then the text is parsed as a 32-bit integer and shifted by the offset
 * of its range. Going back, the same tables are searched by model, so an entry changed there
 * changes both directions together. Failure travels as an empty optional, and only PickupModelFor
 * turns it into an exception.
 */
#include "conversion/map/pickup_model.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "conversion/lines.h"

namespace conversion {
namespace {

struct WeaponRange {
  std::int32_t first;
  std::int32_t last;
  std::int32_t offset;  // model = weapon + offset
};

// Weapons without an entry here (0, 19 to 21, above 46, negative) map to themselves.
constexpr WeaponRange kWeaponRanges[] = {
    {1, 1, 330},   {2, 8, 331},   {9, 9, 332},   {10, 15, 311}, {16, 18, 326},
    {22, 29, 324}, {30, 31, 325}, {32, 32, 340}, {33, 45, 324}, {46, 46, 325},
};

// The pickup types written as words, and their models.
struct NamedPickup {
  std::string_view type;
  std::int32_t model;
};
constexpr NamedPickup kNamedPickups[] = {{"health", 1240}, {"armor", 1242}};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal digits, at most eight after leading zeros, as a 32-bit pattern.
std::optional<std::uint32_t> ReadHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  int significant = 0;
  for (char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    // Leading zeros don't count towards the eight digits, so "$00000000FF" is 255.
    if (value == 0 && d == 0) continue;
    if (++significant > 8) return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(d);
  }
  return value;
}

// Decimal digits whose value is at most `limit`.
std::optional<std::uint32_t> ReadDecimal(std::string_view digits, std::uint32_t limit) {
  if (digits.empty()) return std::nullopt;
  // 64 bits wide, so that one more digit on a value within the limit can't wrap before the check
  // below.
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Optional leading blanks, an optional sign, then decimal digits within 32 bits or a prefixed
// hexadecimal pattern; nothing may follow.
std::optional<std::int32_t> ReadWholeInteger(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::optional<std::uint32_t> magnitude;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    magnitude = ReadHex(text.substr(2));
  } else if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
    magnitude = ReadHex(text.substr(1));
  } else {
    // The negative side reaches one further, as in two's complement: "-2147483648" is read,
    // "2147483648" is not.
    magnitude = ReadDecimal(text, negative ? 2147483648u : 2147483647u);
  }
  if (!magnitude) return std::nullopt;
  // Unsigned negation wraps, so "-$80000000" and "-2147483648" both give the lowest value.
  const std::uint32_t bits = negative ? 0u - *magnitude : *magnitude;
  return static_cast<std::int32_t>(bits);
}

}  // namespace

// Weapon 22 lies in the range 22 to 29 with offset 324, so it gives 346; weapon 19 lies in none
// and stays 19.
std::int32_t WeaponPickupModel(std::int32_t weapon) {
  for (const WeaponRange& range : kWeaponRanges) {
    if (weapon >= range.first && weapon <= range.last) return weapon + range.offset;
  }
  return weapon;
}

std::optional<std::string> PickupTypeFor(std::int64_t model) {
  for (const NamedPickup& named : kNamedPickups) {
    if (model == named.model) return std::string(named.type);
  }
  // Checked before narrowing: 4294967315 would otherwise wrap to 19 and be given a type.
  if (model < INT32_MIN || model > INT32_MAX) return std::nullopt;
  const auto model32 = static_cast<std::int32_t>(model);
  for (const WeaponRange& range : kWeaponRanges) {
    // The shifted ranges don't overlap, so at most one weapon fits: 346 gives "22".
    if (model32 >= range.first + range.offset && model32 <= range.last + range.offset) {
      return std::to_string(model32 - range.offset);
    }
  }
  // A number that is itself a weapon with an entry can't stand for itself: type "5" gives model
  // 336, so model 5 has no type.
  if (WeaponPickupModel(model32) != model32) return std::nullopt;
  return std::to_string(model32);
}

std::optional<std::string> TryPickupModelFor(std::string_view type_text) {
  for (const NamedPickup& named : kNamedPickups) {
    if (type_text == named.type) return std::to_string(named.model);
  }
  // The words match only exactly, so "Health" reaches this parse and fails there.
  const std::optional<std::int32_t> weapon = ReadWholeInteger(type_text);
  if (!weapon) return std::nullopt;
  return std::to_string(WeaponPickupModel(*weapon));
}

std::string PickupModelFor(std::string_view type_text) {
  std::optional<std::string> model = TryPickupModelFor(type_text);
  if (!model) throw ConversionError(type_text);
  return std::move(*model);
}

}  // namespace conversion
