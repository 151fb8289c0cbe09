// A loop whose index is known when compiled, for code made for each step of a kind.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace conversion::detail {

// Calls `step` with std::integral_constant<std::size_t, i> for each i in [0, kCount).
template <std::size_t kCount, class Step>
[[gnu::always_inline]] inline void ForEachIndex(Step&& step) {
  [&step]<std::size_t... kIndex>(std::index_sequence<kIndex...>) {
    (step(std::integral_constant<std::size_t, kIndex>{}), ...);
  }
  (std::make_index_sequence<kCount>{});
}

}  // namespace conversion::detail
