/*
 * Checks the warnings a conversion leaves in its ConversionSummary: too many lines of one call,
 * arguments outside a call's range, worlds, interiors and tilts that get lost, and sums over
 * several files and threads. Small builders make map text, WarningsOf or ByFormat converts it, and
 * the tests compare the summary's warnings with tables of expected text. The sample entries draw
 * no warning of their own, so what a case changes decides the outcome. The last test works below
 * the converters and compares the in-line number checks with the exact ones.
 */
#include "conversion/report/limits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversion/format.h"
#include "conversion/lines.h"
#include "conversion/maps.h"
#include "conversion/stream.h"
#include "conversion/summary.h"
#include "vector_sink.h"

namespace conversion {
namespace {

using Warning = ConversionSummary::Warning;

// `count` copies of `line`, each with its own id.
std::string Lines(std::string_view line, std::size_t count) {
  // Every copy ends in '\n', so the converter sees `count` entry lines; a count of 0 gives an
  // empty map.
  std::string map;
  for (std::size_t i = 0; i < count; ++i) map.append(line).push_back('\n');
  return map;
}

// The warnings of a map converted by the built-in calls with `options`, or by `format`.
std::vector<Warning> WarningsOf(const std::string& map, ConversionOptions options) {
  // The written calls are not looked at. The summary starts empty on each call, so counts never
  // add up between two conversions.
  VectorSink output;
  ConversionSummary summary;
  ConvertMapLines(TextLines(map), output, options, summary);
  return summary.Warnings();
}
std::vector<Warning> ByFormat(const std::string& map, const std::string& format) {
  VectorSink output;
  ConversionSummary summary;
  ConvertMapLinesByFormat(TextLines(map), output, Format::Compile(format), summary);
  return summary.Warnings();
}

// This entry and those below stand well inside -4096 to 4096 and name no interior, dimension or
// tilt, so they stay silent until their number passes a limit.
constexpr std::string_view kObject = R"(<object id="o" model="1337" posX="1" posY="2" posZ="3" />)";
constexpr std::string_view kVehicle =
    R"(<vehicle id="v" model="411" posX="1" posY="2" posZ="3" />)";
constexpr std::string_view kPickup =
    R"(<pickup id="p" type="health" posX="1" posY="2" posZ="3" />)";
// MODEL is a mark that Removals replaces, not a value to convert.
constexpr std::string_view kRemoval =
    R"(<removeWorldObject radius="5" model="MODEL" posX="1" posY="2" posZ="3" />)";
constexpr std::string_view kActor =
    R"(<ped id="a" model="7" posX="1" posY="2" posZ="3" rotZ="90" />)";

// Removals are written once each: the copies differ in their model, and in their LOD model
// where they have one.
std::string Removals(std::size_t count, bool lod_models = false) {
  std::string map;
  for (std::size_t i = 0; i < count; ++i) {
    std::string line(kRemoval);
    // The 5 is the length of MODEL. Models run from 1000, so the 500th entry has 1499, and a test
    // can tell which entry repeats another.
    line.replace(line.find("MODEL"), 5, std::to_string(1000 + i));
    // LOD models start at 5000, so that for the counts used here no LOD line equals a model line.
    // The first entry becomes model="1000" lodModel="5000" posX="1".
    if (lod_models)
      line.insert(line.find(" posX"), " lodModel=\"" + std::to_string(5000 + i) + "\"");
    map.append(line).push_back('\n');
  }
  return map;
}

// Each limited call, built in and in a format: at its limit it says nothing, one line over it
// says so in both languages.
TEST(CallLimits, AtTheLimitNothingOneOverAWarning) {
  const struct {
    std::function<std::vector<Warning>(std::size_t)> convert;
    // The largest number of lines that draws no warning: 1999 for vehicles, where 2000 is the
    // first that does.
    std::uint64_t most;
    Warning warning;  // for most + 1 lines
  } cases[] = {
      {[](std::size_t n) { return WarningsOf(Lines(kObject, n), ConversionOptions{}); },
       1000,
       {"1001 CreateObject lines; the game makes at most 1000 objects",
        "CreateObject: 1001, игра создаёт не больше 1000."}},
      {[](std::size_t n) { return WarningsOf(Removals(n), {.removals = true}); },
       1000,
       {"1001 RemoveBuildingForPlayer lines; a player's game takes at most about 1000",
        "RemoveBuildingForPlayer: 1001, игра игрока принимает не больше 1000."}},
      {[](std::size_t n) { return WarningsOf(Lines(kVehicle, n), ConversionOptions{}); },
       1999,
       {"2000 CreateVehicle lines; the game makes at most 1999 vehicles",
        "CreateVehicle: 2000, игра создаёт не больше 1999."}},
      {[](std::size_t n) { return WarningsOf(Lines(kPickup, n), ConversionOptions{}); },
       4096,
       {"4097 CreatePickup lines; the game makes at most 4096 pickups",
        "CreatePickup: 4097, игра создаёт не больше 4096."}},
      {[](std::size_t n) { return WarningsOf(Lines(kPickup, n), {.world = true}); },
       4096,
       {"4097 CreateDynamicPickup lines; the game makes at most 4096 pickups",
        "CreateDynamicPickup: 4097, игра создаёт не больше 4096."}},
      // Formats: the call the template holds counts, wherever it stands in the line.
      {[](std::size_t n) {
         // The call stands between `new o = ` and a comment, so it has to be found inside the line
         // to be counted.
         return ByFormat(Lines(kObject, n),
                         "object: new o = CreateObject({model}, 0.0, 0.0, "
                         "0.0, 0.0, 0.0, 0.0); // {id}");
       },
       1000,
       {"1001 CreateObject lines; the game makes at most 1000 objects",
        "CreateObject: 1001, игра создаёт не больше 1000."}},
      {[](std::size_t n) {
         // The warning names the call as the template writes it, while the limit is the same 1999
         // as for CreateVehicle.
         return ByFormat(Lines(kVehicle, n),
                         "vehicle: AddStaticVehicleEx({model}, {posX:f}, {posY:f}, {posZ:f}, "
                         "0.0, -1, -1, 600);");
       },
       1999,
       {"2000 AddStaticVehicleEx lines; the game makes at most 1999 vehicles",
        "AddStaticVehicleEx: 2000, игра создаёт не больше 1999."}},
      {[](std::size_t n) {
         return ByFormat(Lines(kPickup, n),
                         "pickup: AddStaticPickup({@pickupModel}, 2, {posX:f}, {posY:f}, "
                         "{posZ:f});");
       },
       4096,
       {"4097 AddStaticPickup lines; the game makes at most 4096 pickups",
        "AddStaticPickup: 4097, игра создаёт не больше 4096."}},
      {[](std::size_t n) {
         return ByFormat(Lines(kActor, n),
                         "ped: CreateActor({model}, {posX:f}, {posY:f}, {posZ:f}, {rotZ:f});");
       },
       1000,
       {"1001 CreateActor lines; the game makes at most 1000 actors",
        "CreateActor: 1001, игра создаёт не больше 1000."}},
  };
  // Whole vectors are compared, so a second, unexpected warning fails a case too. The first run
  // catches a limit that is too low, the second one that is too high.
  for (const auto& c : cases) {
    EXPECT_EQ(c.convert(c.most), std::vector<Warning>{}) << c.warning.english;
    EXPECT_EQ(c.convert(c.most + 1), std::vector<Warning>{c.warning});
  }
}

// A removal's LOD model writes a line of its own, which counts; a repeat left out does not.
TEST(CallLimits, LodModelsCountRepeatsDoNot) {
  const std::string map = Removals(500, true);  // 1000 lines
  EXPECT_EQ(WarningsOf(map, {.removals = true}), std::vector<Warning>{});
  // Removals(1) is the entry with model 1000 and no LOD model. Its line equals one already
  // written, so it is left out and the count stays at 1000.
  EXPECT_EQ(WarningsOf(map + Removals(1), {.removals = true}), std::vector<Warning>{});
  // Removals(500) is a prefix of Removals(501), so the substr leaves only the last entry, with
  // model 1500. No earlier line has that model, so it makes 1001.
  const std::vector<Warning> over =
      WarningsOf(map + Removals(501).substr(Removals(500).size()), {.removals = true});
  // front() needs an element, so the test has to stop here when there is no warning.
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(over.front().english,
            "1001 RemoveBuildingForPlayer lines; a player's game takes at most about 1000");
}

// An argument outside what the game takes, at either bound, by every call of the table that
// checks one; the same number in other forms alike.
TEST(CallLimits, ArgumentsOutsideTheirRange) {
  // A mark in the text rather than a number lets a case give forms such as 0400 or 4.11e2, which a
  // numeric parameter would lose.
  const std::string vehicle_at = R"(<vehicle id="v" model="{model}" posX="1" posY="2" posZ="3" />)";
  const auto vehicle = [&](std::string_view model) {
    // A fresh copy keeps the mark in vehicle_at. replace returns a reference to this local, but
    // the lambda's deduced return type is std::string, so the caller gets its own value.
    std::string line = vehicle_at;
    return line.replace(line.find("{model}"), 7, model);
  };
  const std::string pickup_at = R"(<pickup id="p" type="health" posX="{x}" posY="{y}" posZ="3" />)";
  const auto pickup = [&](std::string_view x, std::string_view y) {
    std::string line = pickup_at;
    // Each mark is 3 characters long, and what replaces it may have any length, such as the 24
    // digits of one case.
    line.replace(line.find("{x}"), 3, x);
    return line.replace(line.find("{y}"), 3, y);
  };
  // This call takes trains: model 537 passes here, while CreateVehicle reports it. Model 612 is
  // out of range for both.
  const std::string kStaticVehicle =
      "vehicle: AddStaticVehicle({model}, {posX:f}, {posY:f}, {posZ:f}, 0.0, -1, -1);";
  const std::string kStaticPickup =
      "pickup: AddStaticPickup(1240, 2, {posX:f}, {posY:f}, {posZ:f}, -1);";
  // Bounds are tried from both sides: 400 and 611 pass, 399 and 612 do not. Numbers are judged by
  // value, so 4.11e2 counts as 411 and 5e3 as 5000.
  const struct {
    std::string line;
    // Empty braces here mean no format at all, not an empty one. When a format is given, `options`
    // has no effect.
    std::optional<std::string> format;  // else the built-in calls
    ConversionOptions options;
    std::string warning;  // empty for none
  } cases[] = {
      {vehicle("400"), {}, {}, ""},
      {vehicle("611"), {}, {}, ""},
      {vehicle("399"),
       {},
       {},
       "1 CreateVehicle lines make no vehicle (a train needs "
       "AddStaticVehicle, a model 400 to 611)"},
      {vehicle("612"),
       {},
       {},
       "1 CreateVehicle lines make no vehicle (a train needs "
       "AddStaticVehicle, a model 400 to 611)"},
      {vehicle("537"),
       {},
       {},
       "1 CreateVehicle lines make no vehicle (a train needs "
       "AddStaticVehicle, a model 400 to 611)"},
      {vehicle("538"),
       {},
       {.colours = true},
       "1 CreateVehicle lines make no vehicle (a train "
       "needs AddStaticVehicle, a model 400 to 611)"},
      {vehicle("4.11e2"), {}, {}, ""},
      {vehicle("0400"), {}, {}, ""},
      {vehicle("537"), kStaticVehicle, {}, ""},
      {vehicle("612"),
       kStaticVehicle,
       {},
       "1 AddStaticVehicle lines make no vehicle (a train "
       "needs AddStaticVehicle, a model 400 to 611)"},
      // A plain placeholder copies what it is given: a value that is no number is not judged.
      {vehicle("x"), "vehicle: CreateVehicle({model}, 1.0, 2.0, 3.0, 0.0, -1, -1, 60);", {}, ""},
      {vehicle("1"),
       "vehicle: CreateVehicle({model}, 1.0, 2.0, 3.0, 0.0, -1, -1, 60);",
       {},
       "1 CreateVehicle lines make no vehicle (a train needs AddStaticVehicle, a model 400 to "
       "611)"},
      {pickup("4096", "-4096"), {}, {}, ""},
      {pickup("-4096.000", "4096.0"), {}, {}, ""},
      {pickup("4096.001", "0"),
       {},
       {},
       "1 CreatePickup lines stand outside -4096 to 4096 and "
       "will not show"},
      {pickup("0", "-4096.5"),
       {},
       {.world = true},
       "1 CreateDynamicPickup lines stand outside "
       "-4096 to 4096 and will not show"},
      {pickup("5e3", "0"),
       {},
       {},
       "1 CreatePickup lines stand outside -4096 to 4096 and will "
       "not show"},
      {pickup("-123456789012345678901234", "0"),
       {},
       {},
       "1 CreatePickup lines stand outside "
       "-4096 to 4096 and will not show"},
      {pickup("4097", "4097"),
       kStaticPickup,
       {},
       "1 AddStaticPickup lines stand outside -4096 "
       "to 4096 and will not show"},
      {pickup("1", "2"), kStaticPickup, {}, ""},
  };
  for (const auto& c : cases) {
    const std::vector<Warning> warnings =
        c.format ? ByFormat(c.line, *c.format) : WarningsOf(c.line, c.options);
    if (c.warning.empty()) {
      EXPECT_EQ(warnings, std::vector<Warning>{}) << c.line;
    } else {
      ASSERT_EQ(warnings.size(), 1u) << c.line;
      EXPECT_EQ(warnings.front().english, c.warning) << c.line;
    }
  }
  // The table holds English text only, so one entry of each kind checks the Russian. front() needs
  // a warning to exist: 537 is a train and 9000 lies beyond 4096.
  EXPECT_EQ(WarningsOf(vehicle("537"), ConversionOptions{}).front().russian,
            "CreateVehicle: 1 не создают машину.");
  EXPECT_EQ(WarningsOf(pickup("9000", "1"), ConversionOptions{}).front().russian,
            "CreatePickup: 1 вне −4096…4096, не видны.");
}

// Objects and pickups in a world or interior that their call does not carry, and tilted
// vehicles: each entry counted once, whatever its form of the number.
TEST(EntryChecks, WorldsInteriorsAndTilts) {
  const auto object = [](std::string_view attributes) {
    return "<object id=\"o\" model=\"1\" posX=\"1\" posY=\"2\" posZ=\"3\" " +
           std::string(attributes) + " />";
  };
  // Model 411 lies within 400 to 611, so only the rotation of a case can warn.
  const auto vehicle = [](std::string_view attributes) {
    return "<vehicle id=\"v\" model=\"411\" posX=\"1\" posY=\"2\" posZ=\"3\" " +
           std::string(attributes) + " />";
  };
  const std::string elsewhere =
      "entries stand in a world or interior that their calls do not carry, and show in every one";
  const std::string tilted = "vehicles are tilted; a vehicle stands upright";
  // Values are judged as numbers: -0 and 0.0 are 0, -1.00 is -1 and 1e1 is 10. Interior 0 with
  // dimension 0 or -1 is silent, and so is text that is no number, such as abc.
  const struct {
    std::string map;
    ConversionOptions options;
    std::string warning;  // after the count, empty for none
    std::uint64_t count = 1;
  } cases[] = {
      {object(R"(interior="0" dimension="-1")"), {}, ""},
      {object(R"(interior="0.0" dimension="0")"), {}, ""},
      {object(R"(interior="-0" dimension="-1.00")"), {}, ""},
      {object(R"(interior="5")"), {}, elsewhere},
      {object(R"(dimension="7")"), {}, elsewhere},
      {object(R"(dimension="-2" interior="3")"), {}, elsewhere},  // one entry
      {object(R"(dimension="1e1")"), {}, elsewhere},
      {object(R"(interior="abc" dimension="")"), {}, ""},  // no numbers
      {object(R"(interior="5" dimension="7")"), {.world = true}, ""},
      {R"(<pickup id="p" type="health" posX="1" posY="2" posZ="3" interior="1" />)", {}, elsewhere},
      {object(R"(interior="5")") + "\n" + object(R"(dimension="9")"), {}, elsewhere, 2},
      {vehicle(R"(rotX="0" rotY="0.000")"), {}, ""},
      {vehicle(R"(rotX="-0.0")"), {}, ""},
      {vehicle(R"(rotX="10")"), {}, tilted},
      {vehicle(R"(rotX="0" rotY="-0.5")"), {.colours = true}, tilted},
      {vehicle(R"(rotY="1e-3")"), {}, tilted},
      {vehicle(R"(rotX="up")"), {}, ""},
      {vehicle(R"(rotX="5" rotY="5")") + "\n" + vehicle(R"(rotX="1")"), {}, tilted, 2},
  };
  for (const auto& c : cases) {
    const std::vector<Warning> warnings = WarningsOf(c.map, c.options);
    if (c.warning.empty()) {
      EXPECT_EQ(warnings, std::vector<Warning>{}) << c.map;
    } else {
      ASSERT_EQ(warnings.size(), 1u) << c.map;
      // Entries are counted, not attributes: two vehicles, the first with both rotX and rotY set,
      // give `2 vehicles are tilted; a vehicle stands upright`.
      EXPECT_EQ(warnings.front().english, std::to_string(c.count) + " " + c.warning) << c.map;
    }
  }
  // The Russian text has its count at the end or in the middle, so it cannot be built like the
  // English one and is spelled out whole.
  EXPECT_EQ(WarningsOf(object(R"(interior="2")"), ConversionOptions{}).front().russian,
            "В другом мире или интерьере, которых вызов не передаёт: 1.");
  EXPECT_EQ(WarningsOf(vehicle(R"(rotX="2")"), ConversionOptions{}).front().russian,
            "Наклонённые машины: 1, встанут ровно.");

  // A format's rules carry what a placeholder of theirs reads.
  const std::string streamed =
      "object: CreateDynamicObject({model}, {posX:f}, {posY:f}, {posZ:f}, 0.0, 0.0, 0.0, "
      "{dimension|-1}, {interior|-1});";
  // The template hands both values to the call, so neither is lost and nothing is reported.
  EXPECT_EQ(ByFormat(object(R"(interior="5" dimension="7")"), streamed), std::vector<Warning>{});
  const std::string only_world =
      "object: CreateDynamicObject({model}, {posX:f}, {posY:f}, {posZ:f}, 0.0, 0.0, 0.0, "
      "{dimension|-1});";
  // This template reads dimension but not interior: world 7 is carried and silent, while interior
  // 5 in the next check still warns.
  EXPECT_EQ(ByFormat(object(R"(dimension="7")"), only_world), std::vector<Warning>{});
  EXPECT_EQ(ByFormat(object(R"(interior="5")"), only_world).size(), 1u);
  // The template reads rotX and rotY only into its trailing comment, and the tilt is still
  // reported.
  EXPECT_EQ(ByFormat(vehicle(R"(rotY="3")"),
                     "vehicle: AddStaticVehicle({model}, {posX:f}, {posY:f}, {posZ:f}, 0.0, -1, "
                     "-1); // {rotX|0} {rotY|0}")
                .size(),
            1u);
}

// A run of many files on many threads says what all of them wrote, added up, in one order.
TEST(CallLimits, FilesAndThreadsAddUp) {
  // 600 and 401 objects pass the limit of 1000 only when added up. Model 7 lies below 400, which
  // gives the second warning. The removals are converted without their option, so they write
  // nothing and add no warning.
  const std::vector<std::string> texts = {
      Lines(kObject, 600) + Lines(R"(<vehicle id="v" model="7" posX="1" posY="2" posZ="3" />)", 2),
      Lines(kObject, 401), Removals(3)};
  for (std::size_t threads : {1u, 4u}) {
    StreamConverter converter(threads, 1000);
    // `at` is the place in the current text and `input` its index. They are plain locals without a
    // lock, so this reader needs its calls to come one at a time, text by text.
    std::size_t at = 0;
    std::size_t input = 0;
    const auto read = [&](std::size_t which, std::span<char> buffer) -> std::optional<std::size_t> {
      // A new index means a new text, read from its start. Returning to an earlier text would also
      // begin at 0, not where it was left.
      if (which != input) at = 0;
      input = which;
      // A buffer smaller than the text gets it in pieces over several calls. Once the text is used
      // up this is 0.
      const std::size_t got = std::min(buffer.size(), texts[which].size() - at);
      std::memcpy(buffer.data(), texts[which].data() + at, got);
      at += got;
      return got;
    };
    ConversionSummary summary;
    converter.Convert(
        texts.size(), read, [](std::string_view) { return true; }, {}, &summary);
    // The comparison fixes the order too: the limit on lines comes before the refused arguments,
    // with one thread as with four.
    EXPECT_EQ(summary.Warnings(),
              (std::vector<Warning>{
                  {"1001 CreateObject lines; the game makes at most 1000 objects",
                   "CreateObject: 1001, игра создаёт не больше 1000."},
                  {"2 CreateVehicle lines make no vehicle (a train needs AddStaticVehicle, a "
                   "model 400 to 611)",
                   "CreateVehicle: 2 не создают машину."}}))
        << threads << " threads";
  }
}

// The checks read a line's short numbers without a branch on their bytes: they judge every value,
// wherever it stands in its line, as the exact reading does.
TEST(NumberChecks, InLineAgreesWithTheExactReading) {
  // Signed and repeated zeros, values on and next to the bound 4096, exponents and strings that
  // are no number, with lengths from the empty string up to 18 characters.
  const char* const values[] = {"0",        "-1",          "1",
                                "-0",       "00",          "-01",
                                "10",       "-10",         "4096",
                                "-4096",    "4097",        "4096.0",
                                "4096.5",   "-4096.0001",  "0.0",
                                "-0.000",   "12345678",    "123456789",
                                "1.5",      ".5",          "5.",
                                "-",        "--1",         "1-",
                                "1e3",      " 1",          "x",
                                "",         "0x10",        "1234567890123456.5",
                                "99999999", "-99999999.9", "3.14159265358979"};
  // Zero, one or twenty blanks on each side give nine placings for each value. With none on either
  // side, the line is the value itself, with no byte of the line around it.
  const std::string paddings[] = {"", " ", std::string(20, ' ')};
  for (const char* value : values) {
    for (const std::string& before : paddings) {
      for (const std::string& after : paddings) {
        const std::string line = before + value + after;
        // The view points into the line's own buffer, not at `value`, because it has to lie
        // between the `begin` and `end` that the in-line checks are given.
        const std::string_view in_line(line.data() + before.size(), std::strlen(value));
        const char* const begin = line.data();
        const char* const end = line.data() + line.size();
        for (const auto allowed : {std::span<const std::int64_t>(detail::kShownInEveryWorld),
                                   std::span<const std::int64_t>(detail::kUpright)}) {
          // The exact function gives the expected result, so a value added to the list needs no
          // answer written beside it.
          EXPECT_EQ(detail::IsNumberOtherThanInLine(in_line, allowed, begin, end),
                    detail::IsNumberOtherThan(in_line, allowed))
              << "'" << value << "' in '" << line << "'";
        }
        for (const detail::ArgumentRange* range :
             {&detail::kVehicleModel, &detail::kPickupPosition}) {
          EXPECT_EQ(detail::RefusesInLine(*range, in_line, begin, end),
                    detail::Refuses(*range, in_line))
              << "'" << value << "' in '" << line << "'";
        }
      }
    }
  }
}

}  // namespace
}  // namespace conversion
