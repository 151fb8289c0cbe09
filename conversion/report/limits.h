// What the game refuses or shows otherwise than a map draws it, as data: the most lines of each
// limited call it takes, the numbers an argument must lie within, and what an entry's own values
// ask for that no call carries. Every shell words its warnings from these rows.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "conversion/map/value_rules.h"
#include "conversion/text/simd.h"

namespace conversion::detail {

// The numbers that an argument of a call must lie within for the game to do what it asks.
struct ArgumentRange {
  std::array<std::size_t, 2> places;  // the arguments', from 0
  std::size_t place_count;            //   of which this many are checked
  std::int64_t low;                   // the bounds, both within
  std::int64_t high;
  std::array<std::int64_t, 2> refused;  // numbers within the bounds that it does not take
  std::size_t refused_count;
  // What the lines with a number outside do, after "N CALL lines " and after "CALL: N ".
  std::string_view english;
  std::string_view russian;
};

inline constexpr ArgumentRange kVehicleModel = {
    {0, 0},
    1,
    400,
    611,
    {537, 538},
    2,
    "make no vehicle (a train needs AddStaticVehicle, a model 400 to 611)",
    "не создают машину"};
inline constexpr ArgumentRange kStaticVehicleModel = {
    {0, 0},
    1,
    400,
    611,
    {0, 0},
    0,
    "make no vehicle (a train needs AddStaticVehicle, a model 400 to 611)",
    "не создают машину"};
inline constexpr ArgumentRange kPickupPosition = {{2, 3},
                                                  2,
                                                  -4096,
                                                  4096,
                                                  {0, 0},
                                                  0,
                                                  "stand outside -4096 to 4096 and will not show",
                                                  "вне −4096…4096, не видны"};

// A call whose lines the game takes only so many of, in a conversion: its texts say so after
// "N CALL lines; " and after "CALL: N, ", "{most}" standing for the number.
struct CallLimit {
  std::string_view call;
  std::uint64_t most;
  std::string_view english;
  std::string_view russian;
  // The numbers its arguments must lie within; none checked where its place_count is 0.
  ArgumentRange range = {};
};

// In the order every report gives their warnings.
inline constexpr CallLimit kCallLimits[] = {
    {"CreateObject", 1000, "the game makes at most {most} objects",
     "игра создаёт не больше {most}"},
    {"RemoveBuildingForPlayer", 1000, "a player's game takes at most about {most}",
     "игра игрока принимает не больше {most}"},
    {"CreateVehicle", 1999, "the game makes at most {most} vehicles",
     "игра создаёт не больше {most}", kVehicleModel},
    {"AddStaticVehicle", 1999, "the game makes at most {most} vehicles",
     "игра создаёт не больше {most}", kStaticVehicleModel},
    {"AddStaticVehicleEx", 1999, "the game makes at most {most} vehicles",
     "игра создаёт не больше {most}", kStaticVehicleModel},
    {"CreatePickup", 4096, "the game makes at most {most} pickups", "игра создаёт не больше {most}",
     kPickupPosition},
    {"AddStaticPickup", 4096, "the game makes at most {most} pickups",
     "игра создаёт не больше {most}", kPickupPosition},
    {"CreateDynamicPickup", 4096, "the game makes at most {most} pickups",
     "игра создаёт не больше {most}", kPickupPosition},
    {"CreateActor", 1000, "the game makes at most {most} actors", "игра создаёт не больше {most}"},
};
inline constexpr std::size_t kLimitedCalls = std::size(kCallLimits);
inline constexpr std::size_t kNoLimit = kLimitedCalls;

// The place in kCallLimits of the call named `name`, or kNoLimit.
constexpr std::size_t LimitOf(std::string_view name) {
  for (std::size_t i = 0; i < kLimitedCalls; ++i) {
    if (kCallLimits[i].call == name) return i;
  }
  return kNoLimit;
}

// What an entry's own values ask for that a call may not carry, and their warnings, "{count}"
// standing for the entries.
struct EntryCheck {
  std::string_view english;
  std::string_view russian;
};
// Objects and pickups in a world (`dimension`) other than 0 and -1, every world, or an
// `interior` other than 0, written by a call that carries neither.
inline constexpr EntryCheck kWorldNotCarried = {
    "{count} entries stand in a world or interior that their calls do not carry, and show in "
    "every one",
    "В другом мире или интерьере, которых вызов не передаёт: {count}."};
inline constexpr std::int64_t kShownInEveryWorld[] = {0, -1};
inline constexpr std::int64_t kShownInEveryInterior[] = {0};
// Vehicles with a `rotX` or `rotY` other than 0: the game stands a vehicle upright.
inline constexpr EntryCheck kTilted = {"{count} vehicles are tilted; a vehicle stands upright",
                                       "Наклонённые машины: {count}, встанут ровно."};
inline constexpr std::int64_t kUpright[] = {0};
// The checks of a line's values tell 0 and -1 alone.
static_assert(std::size(kShownInEveryWorld) == 2 && kShownInEveryWorld[0] == 0 &&
              kShownInEveryWorld[1] == -1 && kShownInEveryInterior[0] == 0 && kUpright[0] == 0);

// A number as the checks compare it with whole numbers.
struct CheckedNumber {
  std::uint32_t negative = 0;
  std::uint64_t whole = 0;     // the whole part, as large as any bound where it is longer
  std::uint32_t fraction = 0;  // whether a digit after the point is other than 0
};

// `value` read as a number, the number rule writing it out where it is not plain; nothing where
// it is no number.
std::optional<CheckedNumber> ReadNumber(std::string_view value);

// `number` against `bound`: below it, the same, or above it, as -1, 0 or 1.
VTC_ALWAYS_INLINE int Compare(const CheckedNumber& number, std::int64_t bound) {
  const std::uint64_t magnitude =
      bound < 0 ? 0 - static_cast<std::uint64_t>(bound) : static_cast<std::uint64_t>(bound);
  const int larger = static_cast<int>(number.whole > magnitude ||
                                      (number.whole == magnitude && number.fraction != 0)) -
                     static_cast<int>(number.whole < magnitude);
  if (magnitude == 0 && larger == 0) return 0;  // 0 and -0 alike
  if (bound >= 0) return number.negative != 0 ? -1 : larger;
  return number.negative != 0 ? -larger : 1;
}

// Whether `range` refuses `number`.
VTC_ALWAYS_INLINE bool Refused(const ArgumentRange& range, const CheckedNumber& number) {
  // Each comparison made, with no branch between them.
  unsigned refused = static_cast<unsigned>(Compare(number, range.low) < 0) |
                     static_cast<unsigned>(Compare(number, range.high) > 0);
  for (std::size_t i = 0; i < range.refused_count; ++i) {
    refused |= static_cast<unsigned>(Compare(number, range.refused[i]) == 0);
  }
  return refused != 0;
}

// Whether `number` is none of `allowed`.
VTC_ALWAYS_INLINE bool NoneOf(const CheckedNumber& number, std::span<const std::int64_t> allowed) {
  unsigned none = 1;
  for (const std::int64_t other : allowed)
    none &= static_cast<unsigned>(Compare(number, other) != 0);
  return none != 0;
}

// Whether `value`, any text, is a number that `range` refuses; a value that is no number is
// not judged.
inline bool Refuses(const ArgumentRange& range, std::string_view value) {
  const std::optional<CheckedNumber> number = ReadNumber(value);
  return number && Refused(range, *number);
}

// Whether `value`, any text, is a number and none of `allowed`.
inline bool IsNumberOtherThan(std::string_view value, std::span<const std::int64_t> allowed) {
  const std::optional<CheckedNumber> number = ReadNumber(value);
  return number && NoneOf(*number, allowed);
}

// A value of a map line read for the checks on a conversion's every entry: a plain number of up
// to 16 bytes, with a whole part of up to 8 digits, is read without a branch that its bytes
// decide, which a map's random-looking numbers would mispredict; `usable` is 0 for any other.
// `readable_begin` and `readable_end` bound the bytes around the value that may be read.
struct ShortNumber {
  std::uint32_t usable = 0;
  CheckedNumber number;
};

VTC_ALWAYS_INLINE ShortNumber ShortNumberOf(std::string_view value, const char* readable_begin,
                                            const char* readable_end) {
  ShortNumber read;
  const char* const data = value.data();
  const std::size_t size = value.size();
#ifdef VTC_SSE2
  if (size == 0 || size > 16) return read;
  // As NumberShapeOf loads a value: bit i of a mask, shifted right by `drop`, for byte i.
  const char* load = data;
  unsigned drop = 0;
  if (readable_end - data < 16) {
    if (data + size - readable_begin < 16) return read;
    load = data + size - 16;
    drop = static_cast<unsigned>(16 - size);
  }
  const __m128i v = Load16(load);
  const unsigned in_value = (1u << size) - 1;
  const auto bits = [drop, in_value](__m128i mask) { return Bits(mask) >> drop & in_value; };
  const unsigned digits = bits(InRange(v, '0', '9'));
  const unsigned points = bits(Equal(v, '.'));
  const unsigned zeros = bits(Equal(v, '0'));
  const unsigned minus = data[0] == '-' ? 1u : 0u;
  const unsigned point = static_cast<unsigned>(std::countr_zero(points | (1u << size)));
  // Digits after a leading '-', and at most one point, with a digit on either side.
  const bool shaped = ((digits | minus | points) == in_value) & ((points & (points - 1)) == 0) &
                      (point > minus) & (point + 1 != size);
  const unsigned whole_digits = point - minus;
  read.usable = shaped & (whole_digits <= 8);
  read.number.negative = minus;
  read.number.fraction = (digits & ~zeros & ~((2u << point) - 1)) != 0 ? 1u : 0u;
#else
  (void)readable_begin;
  (void)readable_end;
  const NumberShape shape = NumberShapeOfBytes(data, size);
  const std::size_t point = std::min(value.find('.'), size);
  const unsigned minus = size != 0 && data[0] == '-' ? 1u : 0u;
  const auto whole_digits = static_cast<unsigned>(point - minus);
  read.usable = (shape.integer | shape.decimal) & (whole_digits <= 8);
  if (read.usable == 0) return read;
  read.number.negative = minus;
  read.number.fraction =
      value.find_first_not_of('0', point + 1) != std::string_view::npos && point < size ? 1 : 0;
#endif
  // The whole part's digits, eight steps whatever their number.
  const unsigned counted = read.usable != 0 ? whole_digits : 0;
  std::uint64_t whole = 0;
  for (unsigned i = 0; i < 8; ++i) {
    const bool in = i < counted;
    const auto digit = static_cast<std::uint64_t>(data[in ? minus + i : 0] - '0');
    whole = in ? whole * 10 + digit : whole;
  }
  read.number.whole = whole;
  return read;
}

// Refuses and IsNumberOtherThan for a value of a map line, as ShortNumberOf reads it.
VTC_ALWAYS_INLINE bool RefusesInLine(const ArgumentRange& range, std::string_view value,
                                     const char* readable_begin, const char* readable_end) {
  const ShortNumber read = ShortNumberOf(value, readable_begin, readable_end);
  if (read.usable == 0) [[unlikely]] {
    return Refuses(range, value);
  }
  return Refused(range, read.number);
}
// IsNumberOtherThan for a whole number of up to 8 bytes, `allows_minus_one` telling whether -1
// is allowed beside 0, read as one word: no branch that its bytes decide. Returns 2 where the
// value is of another shape, or where the bytes around it cannot be read so.
VTC_ALWAYS_INLINE unsigned OtherWholeInWord(std::string_view value, bool allows_minus_one,
                                            const char* readable_begin, const char* readable_end) {
  const std::size_t size = value.size();
  const char* const data = value.data();
  if (size == 0 || size > 8) return 2;
  std::uint64_t word = 0;
  if (readable_end - data >= 8) {
    std::memcpy(&word, data, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    word &= ~std::uint64_t{0} >> (64 - 8 * size);
  } else if (data + size - readable_begin >= 8) {
    std::memcpy(&word, data + size - 8, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    word >>= 64 - 8 * size;
  } else {
    return 2;
  }
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  const std::uint64_t in_value = ~std::uint64_t{0} >> (64 - 8 * size);
  const std::uint64_t minus = (word & 0xFF) == '-' ? 1u : 0u;
  // A leading '-' read as a '0', then every byte a digit: its value in its byte.
  const std::uint64_t digits =
      ((word & ~(0xFF * minus)) | ('0' * minus)) ^ ('0' * kOnes & in_value);
  const std::uint64_t not_digit = ((digits + 0x76 * kOnes) | digits) & (0x80 * kOnes) & in_value;
  if ((not_digit != 0) | ((minus != 0) & (size == 1))) return 2;
  const bool zero = digits == 0;
  const bool minus_one = (minus != 0) & (digits == std::uint64_t{1} << (8 * (size - 1)));
  return !(zero | (minus_one & allows_minus_one)) ? 1u : 0u;
}

// IsNumberOtherThan for a value of a map line: a whole number of up to 8 bytes, as nearly every
// entry writes there, read as OtherWholeInWord reads it; any other the slow way. `allowed` holds
// 0, perhaps -1, and no other.
VTC_ALWAYS_INLINE bool IsNumberOtherThanInLine(std::string_view value,
                                               std::span<const std::int64_t> allowed,
                                               const char* readable_begin,
                                               const char* readable_end) {
  bool allows_minus_one = false;
  for (const std::int64_t number : allowed) allows_minus_one = allows_minus_one || number == -1;
  const unsigned other = OtherWholeInWord(value, allows_minus_one, readable_begin, readable_end);
  if (other == 2) [[unlikely]] {
    return IsNumberOtherThan(value, allowed);
  }
  return other != 0;
}

// `text` with "{most}", "{count}" and "{call}" replaced by their values.
std::string FilledIn(std::string_view text, std::uint64_t most, std::uint64_t count,
                     std::string_view call = {});

}  // namespace conversion::detail
