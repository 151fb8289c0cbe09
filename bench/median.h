// The figure a benchmark prints for a step timed in several rounds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

// The middle time, or the mean of the two in the middle: a busy moment of a shared machine
// moves it less than it moves a mean, and unlike the best run it is what users meet.
inline double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const std::size_t middle = times.size() / 2;
  return times.size() % 2 != 0 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}

}  // namespace bench
