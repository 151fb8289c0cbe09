// The output options of the conversion: removed buildings, worlds and interiors, vehicle colours.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "conversion/lines.h"
#include "conversion/map/vehicle_colours.h"
#include "conversion/maps.h"
#include "vector_sink.h"

namespace conversion {
namespace {

constexpr ConversionOptions kNone{};
constexpr ConversionOptions kRemovals{.removals = true};
constexpr ConversionOptions kWorld{.world = true};
constexpr ConversionOptions kColours{.colours = true};
constexpr ConversionOptions kAll{.removals = true, .world = true, .colours = true};

// Keeps a line that gives no call (nullopt) apart from one that gives text; whatever stands in out
// after a false is dropped. A ConversionError is not caught here, so a row whose line raises one
// fails.
std::optional<std::string> Convert(std::string_view line, ConversionOptions options) {
  std::string out;
  if (!ConvertMapLine(line, out, options)) return std::nullopt;
  return out;
}

struct OptionCase {
  const char* what;
  ConversionOptions options;
  std::string line;
  std::optional<std::string> calls;  // the call lines, separated by LF; nullopt: none
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OptionCase. It puts the row's description beside a test name that holds only an index.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.what; }

class ConversionOptionsTest : public testing::TestWithParam<OptionCase> {};

// As for the plain conversion, padding makes the line too long to be read in bulk, so both
// readings are checked against the table.
TEST_P(ConversionOptionsTest, GivesCallLines) {
  const OptionCase& c = GetParam();
  EXPECT_EQ(Convert(c.line, c.options), c.calls) << c.line;
  EXPECT_EQ(Convert(std::string(3000, ' ') + c.line, c.options), c.calls) << "padded";
}

// Interior and dimension are both non-zero and differ, so a swap would show: the line names
// interior 21 first, but the dynamic call ends in 2695,21.
const std::string kEditorObject =
    R"m(<object id="x" breakable="true" interior="21" collisions="true" alpha="255" model="14794" doublesided="false" scale="1" dimension="2695" posX="1" posY="2" posZ="3" rotX="0" rotY="0" rotZ="0"></object>)m";
const std::string kCompactObject =
    R"(<object id="o1" model="1337" interior="0" posX="10.5" posY="-3" posZ="4" rotX="0" rotY="0" rotZ="90" />)";
// The numbers are read as red, green, blue triples, of which the first two count: 95,10,21 gives
// palette index 43 and 245,245,245 gives index 1. The zeros behind them do not reach the call.
const std::string kRgbVehicle =
    R"(<vehicle id="v2" color="95,10,21,245,245,245,0,0,0,0,0,0" model="411" posX="1" posY="2" posZ="3" rotZ="180" />)";
const std::string kTagPickup =
    R"(<pickup posX="1" posY="2" posZ="3" type="34" dimension="12" amount="20"/>)";
// The raw string needs its delimiter m, because the id ends in a parenthesis followed by a double
// quote, which would close a plain raw literal there.
const std::string kRemoval =
    R"m(<removeWorldObject id="removeWorldObject (newbuildsm01) (2)" radius="76.971939" interior="0" model="4019" lodModel="4025" posX="1777.8359" posY="-1773.9062" posZ="12.52344" rotX="0" rotY="0" rotZ="0"></removeWorldObject>)m";
const std::string kRemovalCall =
    "RemoveBuildingForPlayer(playerid,4019,1777.8359,-1773.9062,12.52344,76.971939);";
const std::string kLodRemovalCall =
    "RemoveBuildingForPlayer(playerid,4025,1777.8359,-1773.9062,12.52344,76.971939);";

// Builds a vehicle without id and rotZ, so it is known by its tag alone and its rows expect the
// rotation 0.0. The colour goes in unescaped: a double quote in it would end the attribute early.
std::string Vehicle(std::string_view color) {
  return R"(<vehicle posX="1" posY="2" posZ="3" model="446" color=")" + std::string(color) +
         R"(" />)";
}

// Changes the first occurrence only, in its own copy, so the shared constants stay as they are.
// The text to replace must occur: otherwise find gives npos and replace throws std::out_of_range,
// and as the table is filled before main runs, that would end the program before any test.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

const OptionCase kOptionCases[] = {
    // All three on.
    {"world: editor object", kAll, kEditorObject,
     "CreateDynamicObject(14794,1.0,2.0,3.0,0.0,0.0,0.0,2695,21);"},
    {"world: compact object without dimension", kAll, kCompactObject,
     "CreateDynamicObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0,0,0);"},
    {"world: marker object without rotZ", kAll,
     R"(<object id="nz" model="5" interior="2" dimension="9" posX="1" posY="2" posZ="3" rotX="4" rotY="5" />)",
     "CreateDynamicObject(5,1.0,2.0,3.0,4.0,5.0,0.0,9,2);"},
    {"world: tag object", kAll,
     R"(<object name="x" posX="1" posY="2" posZ="3" model="7" dimension="-1"/>)",
     "CreateDynamicObject(7,1.0,2.0,3.0,0.0,0.0,0.0,-1,0);"},
    {"world: tag pickup", kAll, kTagPickup, "CreateDynamicPickup(358,22,1.0,2.0,3.0,12,0);"},
    {"world: marker pickup", kAll,
     R"(<pickup id="p1" type="health" interior="3" posX="1" posY="2" posZ="3" rotX="0" />)",
     "CreateDynamicPickup(1240,22,1.0,2.0,3.0,0,3);"},
    {"world: marker pickup without posZ", kAll,
     R"(<pickup id="p1" type="armor" dimension="4" posX="1" posY="2" />)", std::nullopt},
    {"world: whole numbers, an empty one 0", kAll,
     R"(<object name="x" posX="1" posY="2" posZ="3" model="7" dimension="" interior=" +3.0E0 "/>)",
     "CreateDynamicObject(7,1.0,2.0,3.0,0.0,0.0,0.0,0,3);"},
    {"world: only whole names count", kAll,
     R"(<object name="x" posX="1" posY="2" posZ="3" model="7" imension="5" xdimension="6" Dimension="8" dimensions="9" interiors="1"/>)",
     "CreateDynamicObject(7,1.0,2.0,3.0,0.0,0.0,0.0,0,0);"},
    {"world: first of a name counts, any quotes", kAll,
     R"(<object name="x" dimension = '5' dimension="6" posX="1" posY="2" posZ="3" model="7"/>)",
     "CreateDynamicObject(7,1.0,2.0,3.0,0.0,0.0,0.0,5,0);"},
    {"colours: red, green, blue", kAll, kRgbVehicle,
     "CreateVehicle(411,1.0,2.0,3.0,180.0,43,1,60000);"},
    {"colours: palette numbers", kAll, Vehicle("37 1 0 0"),
     "CreateVehicle(446,1.0,2.0,3.0,0.0,37,1,60000);"},
    {"colours: one number", kAll, Vehicle("7"), "CreateVehicle(446,1.0,2.0,3.0,0.0,7,-1,60000);"},
    {"colours: above 255", kAll, Vehicle("256 1"),
     "CreateVehicle(446,1.0,2.0,3.0,0.0,-1,-1,60000);"},
    {"colours: a word", kAll, Vehicle("red"), "CreateVehicle(446,1.0,2.0,3.0,0.0,-1,-1,60000);"},
    {"colours: no color", kAll, R"(<vehicle posX="1" posY="2" posZ="3" model="446" />)",
     "CreateVehicle(446,1.0,2.0,3.0,0.0,-1,-1,60000);"},
    {"colours: marker vehicle without rotZ", kAll,
     R"(<vehicle id="v" color="3,4" model="411" posX="1" posY="2" posZ="3" />)",
     "CreateVehicle(411,1.0,2.0,3.0,0.0,3,4,60000);"},
    {"colours: vehicle never gets a world", kAll,
     R"(<vehicle id="v" dimension="5" interior="6" color="3,4" model="411" posX="1" posY="2" posZ="3" rotZ="9" upgrades="1010" />)",
     "CreateVehicle(411,1.0,2.0,3.0,9.0,3,4,60000);"},
    {"removal with a LOD model", kAll, kRemoval, kRemovalCall + "\n" + kLodRemovalCall},
    {"removal with LOD model 0", kAll, Replaced(kRemoval, "4025", "0"), kRemovalCall},
    {"removal without a LOD model", kAll, Replaced(kRemoval, R"(lodModel="4025")", ""),
     kRemovalCall},
    {"removal without radius", kAll, Replaced(kRemoval, R"(radius="76.971939")", ""), std::nullopt},
    {"removal without model", kAll, Replaced(kRemoval, R"( model="4019")", ""), std::nullopt},
    {"removal: its tag must be followed by a blank", kAll,
     Replaced(kRemoval, "<removeWorldObject ", "<removeWorldObjects "), std::nullopt},
    {"removal: the first tag of a kind counts", kAll,
     R"(<removeWorldObject model="1" posX="2" posY="3" posZ="4" radius="5" /> <object model="9" posX="1" posY="1" posZ="1" />)",
     "RemoveBuildingForPlayer(playerid,1,2.0,3.0,4.0,5.0);"},
    {"removal: a marker wins over its tag", kAll,
     R"(<removeWorldObject model="1" posX="2" posY="3" posZ="4" radius="5" object id="o" />)",
     "CreateDynamicObject(1,2.0,3.0,4.0,0.0,0.0,0.0,0,0);"},

    // Each alone.
    {"world alone", kWorld, kEditorObject,
     "CreateDynamicObject(14794,1.0,2.0,3.0,0.0,0.0,0.0,2695,21);"},
    {"world alone leaves colours", kWorld, kRgbVehicle,
     "CreateVehicle(411,1.0,2.0,3.0,180.0,-1,-1,60000);"},
    {"world alone leaves removals out", kWorld, kRemoval, std::nullopt},
    {"colours alone", kColours, kRgbVehicle, "CreateVehicle(411,1.0,2.0,3.0,180.0,43,1,60000);"},
    {"colours alone leaves objects", kColours, kEditorObject,
     "CreateObject(14794,1.0,2.0,3.0,0.0,0.0,0.0);"},
    {"removals alone", kRemovals, kRemoval, kRemovalCall + "\n" + kLodRemovalCall},
    {"removals alone leaves pickups", kRemovals, kTagPickup, "CreatePickup(358,22,1.0,2.0,3.0);"},

    // All off: the plain calls.
    {"off: object", kNone, kEditorObject, "CreateObject(14794,1.0,2.0,3.0,0.0,0.0,0.0);"},
    {"off: vehicle", kNone, kRgbVehicle, "CreateVehicle(411,1.0,2.0,3.0,180.0,-1,-1,60000);"},
    {"off: removal is no entry", kNone, kRemoval, std::nullopt},
    // The values are still the line's first of each name.
    {"off: after a removal's tag, the next tag of a kind counts", kNone,
     R"(<removeWorldObject model="1" posX="2" posY="3" posZ="4" radius="5" /> <object model="9" posX="1" posY="1" posZ="1" />)",
     "CreateObject(1,2.0,3.0,4.0,0.0,0.0,0.0);"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConversionOptionsTest, testing::ValuesIn(kOptionCases),
                         [](const testing::TestParamInfo<OptionCase>& case_info) {
                           // GoogleTest allows only letters, digits and underscores in such a
                           // name, which rules out the blanks and colons of the descriptions. The
                           // index is the row's place in the table, so a row put in the middle
                           // renames those after it.
                           return "case" + std::to_string(case_info.index);
                         });

TEST(ConversionOptions, NeverRaiseTheErrorAndKeepItsMessage) {
  const std::string line =
      R"(<pickup id="p" type="weapon" dimension="1" interior="2" posX="1" posY="2" posZ="3" />)";
  for (const ConversionOptions options : {kNone, kAll}) {
    // Text put in beforehand shows that a failing line adds nothing to out, not even the start of
    // a call, whether the options are off or on.
    std::string out = "kept";
    try {
      ConvertMapLine(line, out, options);
      ADD_FAILURE() << "no error";
    } catch (const ConversionError& error) {
      EXPECT_EQ(error.message(), "'weapon' is not a valid integer value");
    }
    EXPECT_EQ(out, "kept");
  }
}

// A removal with a LOD model gives two lines of the pane, where it stands in the input.
TEST(ConversionOptions, PassAppendsEachCallLineApart) {
  // The three lines end in LF, in CRLF and in nothing, so no CR may reach the calls and the last
  // line must not be lost.
  const std::string text = "<object id=\"o\" model=\"1\" posX=\"1\" posY=\"2\" posZ=\"3\" />\n" +
                           kRemoval + "\r\n" + kTagPickup;
  const TextLines input(text);
  VectorSink output;
  ConvertMapLines(input, output, kAll);
  EXPECT_EQ(output.lines, (std::vector<std::string>{
                              "CreateDynamicObject(1,1.0,2.0,3.0,0.0,0.0,0.0,0,0);", kRemovalCall,
                              kLodRemovalCall, "CreateDynamicPickup(358,22,1.0,2.0,3.0,12,0);"}));
}

TEST(VehicleColours, ReadsPaletteNumbersAndRedGreenBlue) {
  // One to five numbers are palette indices, of which the first two count, with -1 for a missing
  // second; from six on they are triples. A number has at most three digits and ends at 255, so
  // 037 is 37 but 0037 is refused. Numbers that are not used are checked too: the 999 in seventh
  // place spoils the whole text.
  const std::pair<std::string_view, std::optional<std::array<int, 2>>> cases[] = {
      {"37 1 0 0", std::array{37, 1}},
      {"037", std::array{37, -1}},
      {" ,\t5,, 6 ", std::array{5, 6}},
      {"1,2,3,4,5", std::array{1, 2}},
      {"255", std::array{255, -1}},
      // Six or more: the nearest palette colours.
      {"245,245,245,0,0,0", std::array{1, 0}},
      {"95,10,21,245,245,245,0,0,0,0,0,0", std::array{43, 1}},
      // Indices 0 and 127 are both black: a tie takes the lower.
      {"0 0 0 1 1 1", std::array{0, 0}},
      {"", std::nullopt},
      {" , ", std::nullopt},
      {"0037", std::nullopt},
      {"256", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1.5", std::nullopt},
      {"1;2", std::nullopt},
      {"1,2,3,4,5,x", std::nullopt},
      {"1,2,3,4,5,6,999", std::nullopt},
  };
  for (const auto& [color, colours] : cases) {
    EXPECT_EQ(VehicleColours(color), colours) << '"' << color << '"';
  }
}

TEST(VehicleColours, PaletteIsTheGamesAndNearestIsExact) {
  EXPECT_EQ(PaletteColour(0), 0x000000u);
  EXPECT_EQ(PaletteColour(1), 0xF5F5F5u);
  EXPECT_EQ(PaletteColour(3), 0x840410u);
  EXPECT_EQ(PaletteColour(127), 0x000000u);
  // Every palette colour is nearest to itself, or to an earlier index of the same colour.
  for (int index = 0; index < static_cast<int>(kPaletteSize); ++index) {
    // The colour is packed as 0xRRGGBB: 0x840410 splits into red 132, green 4 and blue 16. The
    // shift binds before the mask, and red has no mask, so the top byte has to be 0.
    const std::uint32_t colour = PaletteColour(index);
    const int nearest =
        NearestPaletteIndex(static_cast<int>(colour >> 16), static_cast<int>(colour >> 8 & 0xFF),
                            static_cast<int>(colour & 0xFF));
    // Equality with index would be too strict, as a colour may occur twice: for 127 the search
    // gives 0, which is lower and just as black.
    EXPECT_LE(nearest, index);
    EXPECT_EQ(PaletteColour(nearest), colour);
  }
}

// Every way of this processor gives the index that a plain search over the palette gives.
TEST(VehicleColours, NearestIndexWaysAgreeWithAPlainSearch) {
  const auto plain = [](int red, int green, int blue) {
    int best = 0;
    int best_distance = -1;
    for (int index = 0; index < static_cast<int>(kPaletteSize); ++index) {
      const std::uint32_t colour = PaletteColour(index);
      const int dr = static_cast<int>(colour >> 16) - red;
      const int dg = static_cast<int>(colour >> 8 & 0xFF) - green;
      const int db = static_cast<int>(colour & 0xFF) - blue;
      // The squared distance orders colours as the distance itself would, without a root. At most
      // it is 3 * 255 * 255 = 195075, well inside an int.
      const int distance = dr * dr + dg * dg + db * db;
      // Strictly less, so a tie keeps the lower index: for 0,0,0 both 0 and 127 are at distance 0,
      // and 0 stays. The finders must settle ties the same way.
      if (best_distance < 0 || distance < best_distance) {
        best = index;
        best_distance = distance;
      }
    }
    return best;
  };
  for (const detail::NearestPaletteIndexFinder nearest : detail::NearestPaletteIndexFinders()) {
    // The steps 15, 17 and 5 all divide 255, so each channel is tried at both 0 and 255. That
    // makes 18 * 16 * 52 = 14976 colours for each finder.
    for (int red = 0; red < 256; red += 15) {
      for (int green = 0; green < 256; green += 17) {
        for (int blue = 0; blue < 256; blue += 5) {
          ASSERT_EQ(nearest(red, green, blue), plain(red, green, blue))
              << red << "," << green << "," << blue;
        }
      }
    }
  }
}

}  // namespace
}  // namespace conversion
