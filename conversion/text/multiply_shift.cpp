/*
 * Finds a multiplier by trial, marking the slots that the keys take until no two share one.
 */
#include "conversion/text/multiply_shift.h"

#include <vector>

namespace conversion::detail {

MultiplyShift SlotsApart(std::span<const std::uint64_t> keys, std::size_t least_slots) {
  constexpr std::uint64_t kFirst = 0x9E3779B97F4A7C15u;  // 2^64 over the golden ratio, odd
  MultiplyShift found{kFirst, 4};
  while ((std::size_t{1} << found.bits) < least_slots) ++found.bits;
  for (;; found.multiplier += 2) {
    std::vector<bool> used(std::size_t{1} << found.bits, false);
    bool apart = true;
    for (std::size_t i = 0; i < keys.size() && apart; ++i) {
      const std::size_t slot = SlotOf(keys[i], found.multiplier, found.bits);
      apart = !used[slot];
      used[slot] = true;
    }
    if (apart) return found;
    // After each 4096 multipliers without success the table doubles; equal keys would collide
    // under every multiplier, so the keys must differ.
    if ((found.multiplier - kFirst) / 2 % 4096 == 4095) ++found.bits;
  }
}

}  // namespace conversion::detail
