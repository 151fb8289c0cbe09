// Slots of a table looked up by a 64-bit key in one multiplication: the key times a multiplier,
// its top bits the slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace conversion::detail {

struct MultiplyShift {
  std::uint64_t multiplier = 0;
  unsigned bits = 0;  // the table has 2^bits slots
};

inline std::size_t SlotOf(std::uint64_t key, std::uint64_t multiplier, unsigned bits) {
  return static_cast<std::size_t>((key * multiplier) >> (64 - bits));
}

// A multiplier that gives each of `keys`, all different, a slot of its own, in a table of at
// least `least_slots` slots (and 16); where many keys crowd it, the table grows rather than the
// search going on long.
MultiplyShift SlotsApart(std::span<const std::uint64_t> keys, std::size_t least_slots);

}  // namespace conversion::detail
