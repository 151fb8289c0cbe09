// generate-map ENTRIES [SEED]: writes a generated map to standard output.
#include <cstdio>
#include <cstdlib>

#include "map_generator.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("Usage: generate-map ENTRIES [SEED]\n", stderr);
    return 2;
  }
  const std::size_t entries = std::strtoull(argv[1], nullptr, 10);
  const unsigned seed = argc == 3 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1;
  const std::string map = bench::GenerateMap(entries, seed);
  // A short write or a failed flush gives status 1. The flush is checked too because fwrite may
  // merely fill the buffer, so a full disk can first show there.
  return std::fwrite(map.data(), 1, map.size(), stdout) == map.size() && std::fflush(stdout) == 0
             ? 0
             : 1;
}
