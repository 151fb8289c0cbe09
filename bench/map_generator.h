// Generates large map texts for the benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// A map of `entries` lines of mixed kinds (objects, vehicles, pickups, and a few removed
// buildings) in both the compact and the map editors' attribute layouts, between a <map> header
// and footer, lines ending in LF. Entries stand in other worlds and interiors, and vehicles give
// their colours, as often as on real maps. The same `seed` gives the same text. Every pickup
// type converts.
std::string GenerateMap(std::size_t entries, unsigned seed = 1);

}  // namespace bench
