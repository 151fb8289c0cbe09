// Throughput of the conversion engine on generated map lines, without any input or output.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "conversion/lines.h"
#include "conversion/maps.h"
#include "map_generator.h"

namespace {

// The map is generated on the first call and kept until the program ends, so all three arguments
// convert the same text and none builds it again.
const std::string& Map() {
  static const std::string map = bench::GenerateMap(100000);
  return map;
}

// Argument 0: the output options off; 1: all on; 2: off, and the conversion counted.
void BM_ConvertMapLine(benchmark::State& state) {
  // The text is generated and split before the timed loop, so neither cost is in the figures.
  const conversion::TextLines lines(Map());
  const bool all = state.range(0) == 1;
  const bool counted = state.range(0) == 2;
  const conversion::ConversionOptions options{.removals = all, .world = all, .colours = all};
  state.SetLabel(all       ? "all output options"
                 : counted ? "output options off, counted"
                           : "output options off");
  std::string out;
  // Clearing the string below keeps its storage, so lines of up to 256 characters of output cause
  // no allocation while timed.
  out.reserve(256);
  conversion::ConversionSummary summary;
  for (auto _ : state) {
    for (std::size_t i = 0; i < lines.LineCount(); ++i) {
      out.clear();
      // Keeps the result in use, since the compiler could otherwise drop work whose outcome nobody
      // reads.
      benchmark::DoNotOptimize(
          counted ? conversion::ConvertMapLine(lines.Line(i), out, options, summary)
                  : conversion::ConvertMapLine(lines.Line(i), out, options));
    }
  }
  // One iteration converts the whole map, so its full size counts as bytes, line breaks included,
  // and the items are lines, header and footer among them, not entries.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Map().size()));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.LineCount()));
}
BENCHMARK(BM_ConvertMapLine)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One kind of line at a time, to see where the time goes.
void BM_ConvertOneLine(benchmark::State& state, std::string_view line) {
  std::string out;
  out.reserve(256);
  for (auto _ : state) {
    out.clear();
    benchmark::DoNotOptimize(conversion::ConvertMapLine(line, out));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}
BENCHMARK_CAPTURE(
    BM_ConvertOneLine, compact_object,
    std::string_view(
        R"(  <object id="o1" model="7894" interior="0" posX="2077.865510" posY="2613.234436" posZ="1018.476243" rotX="139" rotY="67" rotZ="142" />)"));
// The delimiter m is needed here: the text holds a parenthesis followed by a quote, in "object
// (1)", which would end a plain raw string early. The vehicle and pickup lines need it for the
// same reason.
BENCHMARK_CAPTURE(
    BM_ConvertOneLine, editor_object,
    std::string_view(
        R"m(    <object id="object (1)" breakable="true" interior="0" collisions="true" alpha="255" model="1337" doublesided="false" scale="1" dimension="0" posX="-1814.694638" posY="-529.272725" posZ="1029.924551" rotX="4" rotY="5" rotZ="6"></object>)m"));
BENCHMARK_CAPTURE(
    BM_ConvertOneLine, vehicle,
    std::string_view(
        R"m(  <vehicle id="vehicle (5)" paint="3" interior="0" alpha="255" model="546" plate="PL5" dimension="0" color="1,1,1,1" posX="-1814.694638" posY="-529.272725" posZ="1029.924551" rotX="213" rotY="35" rotZ="241" upgrades="1010,1087" />)m"));
BENCHMARK_CAPTURE(
    BM_ConvertOneLine, pickup,
    std::string_view(
        R"m(  <pickup id="pickup (0)" type="health" interior="0" dimension="0" count="1" delay="30000" posX="2994.243093" posY="-2231.253313" posZ="2595.344168" rotX="0" rotY="0" rotZ="0" />)m"));
// A map header holds nothing to convert, so this times how fast such a line is passed over.
BENCHMARK_CAPTURE(BM_ConvertOneLine, no_entry, std::string_view(R"(<map name="harbour">)"));

}  // namespace

// The flag --benchmark_filter picks benchmarks by name, such as BM_ConvertMapLine/2 or
// BM_ConvertOneLine/vehicle.
BENCHMARK_MAIN();
