/*
 * Checks what a ConversionSummary counts while map lines are converted: the calls written, the
 * elements that gave none, and the objects whose scale got lost. Most tests convert a line or a
 * short map and compare the counts, often through Describe, which puts a whole summary into one
 * string. Others fill a summary by hand to check how its lists are ordered and how two summaries
 * add up. The last one ends a pass with a ConversionError and looks at what had been counted until
 * then.
 */
#include "conversion/summary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/lines.h"
#include "conversion/maps.h"
#include "conversion/report/counting.h"
#include "vector_sink.h"

namespace conversion {
namespace {

using detail::ScaleNotCarried;

// A summary in one line, so that a table states it whole.
std::string Describe(const ConversionSummary& summary) {
  // An empty list gives an empty text, so a summary that counted nothing reads `written: ; not
  // converted: ; scale: 0`. The expected strings of the tables rely on this exact form.
  std::string text = "written: " + ConversionSummary::List(summary.WrittenCalls());
  text += "; not converted: " + ConversionSummary::List(summary.NotConvertedElements());
  text += "; scale: " + std::to_string(summary.scale_not_carried);
  return text;
}

// Converts the line twice, with and without a summary, into two strings. Both the returned results
// and the written text must agree before the counts are worth describing.
std::string SummaryOf(std::string_view line, ConversionOptions options = {}) {
  std::string out;
  std::string plain;
  ConversionSummary summary;
  // Counting never changes what a line writes.
  EXPECT_EQ(ConvertMapLine(line, out, options, summary), ConvertMapLine(line, plain, options));
  EXPECT_EQ(out, plain) << line;
  return Describe(summary);
}

constexpr ConversionOptions kRemovals{.removals = true};
constexpr ConversionOptions kWorld{.world = true};

TEST(ConversionSummary, countsEachLineByWhatItWroteOrTheElementItHolds) {
  // Each line stands alone, so a case shows its whole effect: one call, two for a removal with a
  // LOD model, one element, or nothing. The name is what follows the '<' of the tag, so `text
  // <<x>` counts as `<x`. The frame is known by its whole name: `map` is passed over, `mapper` is
  // counted.
  const struct {
    const char* line;
    ConversionOptions options;
    const char* summary;
  } cases[] = {
      {R"(<object id="o" model="1" posX="1" posY="2" posZ="3" />)",
       {},
       "written: CreateObject 1; not converted: ; scale: 0"},
      {R"(<object id="o" model="1" posX="1" posY="2" posZ="3" />)", kWorld,
       "written: CreateDynamicObject 1; not converted: ; scale: 0"},
      {R"(<vehicle id="v" model="411" posX="1" posY="2" posZ="3" />)",
       {},
       "written: CreateVehicle 1; not converted: ; scale: 0"},
      // An entry without a value its call takes writes nothing, known by its marker too.
      {R"(<vehicle id="v" model="411" />)", {}, "written: ; not converted: vehicle 1; scale: 0"},
      {R"(<pickup posX="1" posY="2" posZ="3" type="34"/>)", kWorld,
       "written: CreateDynamicPickup 1; not converted: ; scale: 0"},
      {R"(<pickup id="p" type="health" posX="1" posY="2" posZ="3" />)",
       {},
       "written: CreatePickup 1; not converted: ; scale: 0"},
      // A removal with a LOD model writes two calls; without the option it writes none.
      {R"(<removeWorldObject radius="7" model="4" lodModel="5" posX="1" posY="2" posZ="3"/>)",
       kRemovals, "written: RemoveBuildingForPlayer 2; not converted: ; scale: 0"},
      {R"(<removeWorldObject radius="7" model="4" lodModel="0" posX="1" posY="2" posZ="3"/>)",
       kRemovals, "written: RemoveBuildingForPlayer 1; not converted: ; scale: 0"},
      {R"(<removeWorldObject radius="7" model="4" posX="1" posY="2" posZ="3"/>)",
       {},
       "written: ; not converted: removeWorldObject 1; scale: 0"},
      {R"(<removeWorldObject model="4" />)", kRemovals,
       "written: ; not converted: removeWorldObject 1; scale: 0"},
      // Elements that no call takes, and entries the tag rule finds incomplete.
      {R"(<checkpoint id="c1" type="checkpoint" />)",
       {},
       "written: ; not converted: checkpoint 1; scale: 0"},
      {R"(  <racepickup id="r" type="nitro" posX="1" posY="2" posZ="3"/>)",
       {},
       "written: ; not converted: racepickup 1; scale: 0"},
      {"<ped\tid=\"p\"/>", {}, "written: ; not converted: ped 1; scale: 0"},
      {"<spawnpoint_onfoot>", {}, "written: ; not converted: spawnpoint_onfoot 1; scale: 0"},
      {"<finish/>", {}, "written: ; not converted: finish 1; scale: 0"},
      {R"(<object name="x">)", {}, "written: ; not converted: object 1; scale: 0"},
      {R"(<pickup type="weapon" weapon="34" posX="1" posY="2" posZ="3"/>)",
       {},
       "written: ; not converted: pickup 1; scale: 0"},
      {"text <<x>", {}, "written: ; not converted: <x 1; scale: 0"},
      // Closing tags, comments, declarations and what is no start tag are passed over; the
      // first start tag after them counts.
      {"</track><track>", {}, "written: ; not converted: track 1; scale: 0"},
      {"<!-- a note --> <marker id=\"m\"/>", {}, "written: ; not converted: marker 1; scale: 0"},
      {"</map>", {}, "written: ; not converted: ; scale: 0"},
      {R"(<?xml version="1.0"?>)", {}, "written: ; not converted: ; scale: 0"},
      {"<!DOCTYPE map>", {}, "written: ; not converted: ; scale: 0"},
      {"< object> <> <", {}, "written: ; not converted: ; scale: 0"},
      {"no tag at all", {}, "written: ; not converted: ; scale: 0"},
      {"", {}, "written: ; not converted: ; scale: 0"},
      // The frame is not counted.
      {R"(<map edf:definitions="race">)", {}, "written: ; not converted: ; scale: 0"},
      {"<map>", {}, "written: ; not converted: ; scale: 0"},
      {"<mapper/>", {}, "written: ; not converted: mapper 1; scale: 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(SummaryOf(c.line, c.options), c.summary) << c.line;
}

TEST(ConversionSummary, countsObjectsWhoseScaleIsANumberOtherThanOne) {
  // An object counts only when it also wrote a call, so one without a position gives 0 even with
  // scale="2". Single quotes, a tab before the name and blanks around '=' still make an attribute,
  // while `scale='2'` inside the value of `name` does not.
  const struct {
    const char* line;
    std::uint64_t counted;
  } cases[] = {
      {R"(<object id="o" model="1" scale="2" posX="1" posY="2" posZ="3" />)", 1},
      {R"(<object model="1" posX="1" posY="2" posZ="3" scale = "0.5"/>)", 1},
      {"<object id=\"o\" model=\"1\"\tscale='1.5' posX=\"1\" posY=\"2\" posZ=\"3\" />", 1},
      {R"(<object id="o" model="1" scale="1" posX="1" posY="2" posZ="3" />)", 0},
      // Not an attribute `scale`: no blank before it, or inside another value.
      {R"(<object id="o" model="1" xscale="2" posX="1" posY="2" posZ="3" />)", 0},
      {R"(<object id="o" model="1" name="x scale='2'" posX="1" posY="2" posZ="3" />)", 0},
      // Only objects that wrote a call.
      {R"(<object name="o" model="1" scale="2" />)", 0},
      {R"(<object id="o" model="1" scale="2" />)", 0},
      {R"(<vehicle id="v" model="411" scale="2" posX="1" posY="2" posZ="3" />)", 0},
      {R"(<checkpoint id="c" scale="2" />)", 0},
  };
  for (const auto& c : cases) {
    // Neither CreateObject nor CreateDynamicObject carries a scale, so the count has to be the
    // same with both sets of options.
    for (ConversionOptions options : {ConversionOptions{}, kWorld}) {
      std::string out;
      ConversionSummary summary;
      ConvertMapLine(c.line, out, options, summary);
      EXPECT_EQ(summary.scale_not_carried, c.counted) << c.line;
    }
  }
  // Too long to be read in bulk, the line is read a byte at a time.
  std::string out;
  ConversionSummary summary;
  ConvertMapLine(std::string(3000, ' ') +
                     R"(<object id="o" model="1" scale="3" posX="1" posY="2" posZ="3" />)",
                 out, {}, summary);
  EXPECT_EQ(summary.scale_not_carried, 1u);
}

TEST(ScaleNotCarried, takesDecimalNumbersOtherThanOne) {
  // Leading zeros, a plus sign and a fraction of zeros, even an empty one as in `1.`, leave the
  // value at one, so no scale is lost.
  for (const char* one : {"1", "1.0", "1.000", "01", "+1", "1.", "+001.00"}) {
    EXPECT_FALSE(ScaleNotCarried(one)) << one;
  }
  for (const char* other : {"2", "0.5", ".5", "-1", "-1.0", "0", "10", "1.01", "11", "-0"}) {
    EXPECT_TRUE(ScaleNotCarried(other)) << other;
  }
  // What is not a plain decimal number is not counted either. That includes 1e0, since exponents
  // are not read here, and a 1 with a blank beside it.
  for (const char* no_number :
       {"", ".", "+", "-", "abc", "1e0", " 1", "1 ", "1,5", "--1", "1.2.3", "0x1", "inf", "nan"}) {
    EXPECT_FALSE(ScaleNotCarried(no_number)) << no_number;
  }
}

TEST(ConversionSummary, listsCallsInTheirOrderAndElementsByCountThenBytes) {
  ConversionSummary summary;
  // The first entry is written out as std::pair because it alone gives the list its element type;
  // the braces after it are converted to that type. The calls are counted in another order than
  // the one expected below.
  for (const auto& [call, count] : {std::pair{"RemoveBuildingForPlayer", std::uint64_t{2}},
                                    {"CreatePickup", 1},
                                    {"CreateDynamicObject", 3}}) {
    summary.CountCall(call, count);
  }
  // Four elements share the count 2, so their bytes decide: B is 0x42, a 0x61, b 0x62, and the
  // last starts with 0xD0. The bytes have to be compared as unsigned, or 0xD0 would be negative
  // and come first.
  for (const auto& [element, count] : {std::pair{"b", std::uint64_t{2}},
                                       {"a", 2},
                                       {"B", 2},
                                       {"\xD0\xBF", 2},
                                       {"z", 5},
                                       {"c", 1}}) {
    summary.CountElement(element, count);
  }
  EXPECT_EQ(ConversionSummary::List(summary.WrittenCalls()),
            "CreateDynamicObject 3, CreatePickup 1, RemoveBuildingForPlayer 2");
  EXPECT_EQ(ConversionSummary::List(summary.NotConvertedElements()),
            "z 5, B 2, a 2, b 2, \xD0\xBF 2, c 1");
  EXPECT_TRUE(ConversionSummary().WrittenCalls().empty());
}

TEST(ConversionSummary, addsAnotherSummary) {
  ConversionSummary total;
  total.CountCall("CreateObject", 1);
  total.CountCall("CreateVehicle", 2);
  total.CountElement("checkpoint", 2);
  total.scale_not_carried = 1;
  // Covers a name on both sides, CreateObject with 1 + 4 = 5, and names that only one side has,
  // which keep their count: CreateVehicle 2 and RemoveBuildingForPlayer 7. The scale adds up to 1
  // + 5 = 6.
  ConversionSummary other;
  other.CountCall("CreateObject", 4);
  other.CountCall("RemoveBuildingForPlayer", 7);
  other.CountElement("checkpoint", 3);
  other.CountElement("ped", 1);
  other.scale_not_carried = 5;
  total += other;
  EXPECT_EQ(Describe(total),
            "written: CreateObject 5, CreateVehicle 2, RemoveBuildingForPlayer 7; "
            "not converted: checkpoint 5, ped 1; scale: 6");
}

// The pass counts what it appends, also when a conversion error ends it.
TEST(ConvertMapLines, summaryHoldsWhatWasWrittenBeforeAnError) {
  // The pickup of type weapon is what ends the pass. It has an id; the one without an id in the
  // table above is only counted as not converted. The spawnpoint and object b come after it and
  // must not appear in the counts. The line breaks stand in ordinary literals, as a raw one would
  // keep \n as two characters.
  const std::string text =
      "<map>\n"
      R"(<object id="a" model="1" scale="2" posX="1" posY="2" posZ="3" />)"
      "\n<checkpoint id=\"c\"/>\n<checkpoint id=\"d\"/>\n"
      R"(<vehicle id="v" model="411" posX="1" posY="2" posZ="3" />)"
      "\n"
      R"(<pickup id="p" type="weapon" posX="1" posY="2" posZ="3" />)"
      "\n<spawnpoint id=\"s\"/>\n"
      R"(<object id="b" model="1" />)"
      "\n</map>\n";
  const TextLines input(text);
  VectorSink output;
  ConversionSummary summary;
  EXPECT_THROW(ConvertMapLines(input, output, {}, summary), ConversionError);
  // Object a and vehicle v were appended before the error, which matches the two calls in the
  // summary.
  EXPECT_EQ(output.lines.size(), 2u);
  EXPECT_EQ(Describe(summary),
            "written: CreateObject 1, CreateVehicle 1; not converted: checkpoint 2; scale: 1");
}

}  // namespace
}  // namespace conversion
