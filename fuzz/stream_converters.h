// The stream converters a fuzz target runs its inputs through.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "conversion/stream.h"

namespace fuzz {

// Kept across inputs, so that no thread starts per input: for each of kPieceSizes, a converter on
// one thread and one on three. `piece_index` indexes kPieceSizes.
template <const auto& kPieceSizes>
conversion::StreamConverter& Converter(std::size_t threads, std::size_t piece_index) {
  static const auto converters = [] {
    std::vector<std::unique_ptr<conversion::StreamConverter>> made;
    for (std::size_t count : {1u, 3u}) {
      for (std::size_t size : kPieceSizes) {
        made.push_back(std::make_unique<conversion::StreamConverter>(count, size));
      }
    }
    return made;
  }();
  return *converters[(threads == 1 ? 0 : std::size(kPieceSizes)) + piece_index];
}

}  // namespace fuzz
