/*
 * Tests the conversion of map text into script calls, first a single line at a time and then over
 * whole texts. A table pairs lines with the call each must give, or with none, and runs every row
 * both as it stands and behind long padding; random lines then hold those two readings against
 * each other without stating a result. The later tests send several lines through a pass into a
 * VectorSink and compare the lines it collected, the index an error carries and the counts in the
 * summary.
 */
#include "conversion/maps.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "conversion/lines.h"
#include "vector_sink.h"

namespace conversion {
namespace {

// Folds the bool and the text of ConvertMapLine into one value, so that a table row can state
// either outcome. A ConversionError passes through and fails the calling test, which is why lines
// that must throw have a test of their own.
std::optional<std::string> Convert(std::string_view line) {
  std::string out;
  if (!ConvertMapLine(line, out)) return std::nullopt;
  return out;
}

struct LineCase {
  const char* what;
  // A std::string and not a pointer, because one row holds NUL bytes, at which text given by a
  // pointer would end.
  std::string line;
  std::optional<std::string> call;  // nullopt: the line is no map entry
};

// GoogleTest finds this by argument-dependent lookup and shows the row's words when it fails;
// without it the struct would be printed as raw bytes. It has to stay in the same namespace as
// LineCase.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

class ConvertMapLineTest : public testing::TestWithParam<LineCase> {};

// Leading blanks never change a line's call line; enough of them make the line too long to be
// read in bulk, so the byte-by-byte reading is checked against the same table.
const std::string kLongPadding(3000, ' ');

TEST_P(ConvertMapLineTest, GivesCallLine) {
  // Compares optionals, so a line that must give no entry also fails when it gives an empty call.
  EXPECT_EQ(Convert(GetParam().line), GetParam().call) << GetParam().line;
  // The message says "padded" to tell this failure from the one above, which prints the line
  // itself.
  EXPECT_EQ(Convert(kLongPadding + GetParam().line), GetParam().call) << "padded";
}

// Most rows before the "tag:" ones turn on a marker such as "object id=", the later ones on the
// start tag. Positions and rotations gain a point, so -3 gives -3.0. A rotation that is absent or
// empty gives 0.0, but an absent model, position or type gives no call. A vehicle keeps rotZ
// alone: 7, 8, 9 gives 9.0. Type 0x22 is 34, so both give 358. In the row with NUL bytes, the
// count 26 is the 25 bytes written plus the literal's own closing NUL, which therefore stands in
// the line too.
const LineCase kLineCases[] = {
    {"object, compact layout",
     R"(<object id="o1" model="1337" interior="0" posX="10.5" posY="-3" posZ="4" rotX="0" rotY="0" rotZ="90" />)",
     "CreateObject(1337,10.5,-3.0,4.0,0.0,0.0,90.0);"},
    {"vehicle with upgrades",
     R"(<vehicle id="veh1" model="411" plate="ABC" posX="1" posY="2" posZ="3" rotX="0" rotY="0" rotZ="180" upgrades="1010" />)",
     "CreateVehicle(411,1.0,2.0,3.0,180.0,-1,-1,60000);"},
    {"vehicle without upgrades",
     R"(<vehicle id="veh1" model="411" plate="ABC" posX="1" posY="2" posZ="3" rotX="0" rotY="0" rotZ="180" />)",
     "CreateVehicle(411,1.0,2.0,3.0,180.0,-1,-1,60000);"},
    {"vehicle, editor layout",
     R"m(<vehicle id="vehicle (1)" paint="3" interior="0" alpha="255" model="411" plate="X" dimension="0" color="1,1,1" posX="1" posY="2" posZ="3" rotX="7" rotY="8" rotZ="9"></vehicle>)m",
     "CreateVehicle(411,1.0,2.0,3.0,9.0,-1,-1,60000);"},
    {"pickup health",
     R"(<pickup id="p1" type="health" interior="0" posX="1" posY="2" posZ="3" rotX="0" />)",
     "CreatePickup(1240,22,1.0,2.0,3.0);"},
    {"pickup armor",
     R"(<pickup id="p1" type="armor" interior="0" posX="1" posY="2" posZ="3" rotX="0" />)",
     "CreatePickup(1242,22,1.0,2.0,3.0);"},
    {"pickup weapon in table",
     R"(<pickup id="p1" type="31" interior="0" posX="1" posY="2" posZ="3" rotX="0" />)",
     "CreatePickup(356,22,1.0,2.0,3.0);"},
    {"pickup weapons 27 to 29, on the run before them",
     R"(<pickup id="p1" type="28" interior="0" posX="1" posY="2" posZ="3" rotX="0" />)",
     "CreatePickup(352,22,1.0,2.0,3.0);"},
    {"pickup negative weapon",
     R"(<pickup id="p1" type="-4" interior="0" posX="1" posY="2" posZ="3" rotX="0" />)",
     "CreatePickup(-4,22,1.0,2.0,3.0);"},
    {"pickup without interior", R"(<pickup id="p1" type="health" posX="1" posY="2" posZ="3" />)",
     "CreatePickup(1240,22,1.0,2.0,3.0);"},
    {"pickup without type", R"(<pickup id="p1" posX="1" posY="2" posZ="3" rotX="0" />)",
     std::nullopt},
    {"closing without blank keeps rotZ whole",
     R"(<object id="o" model="1" interior="0" posX="1" posY="2" posZ="3" rotX="0" rotY="0" rotZ="90"/>)",
     "CreateObject(1,1.0,2.0,3.0,0.0,0.0,90.0);"},
    {"closing tag instead of />",
     R"(<object id="o" model="1" interior="0" posX="1" posY="2" posZ="3" rotX="0" rotY="0" rotZ="90"></object>)",
     "CreateObject(1,1.0,2.0,3.0,0.0,0.0,90.0);"},
    {"editor layout, any order and extra attributes",
     R"m(<object id="object (1)" breakable="true" interior="0" collisions="true" alpha="255" model="1337" doublesided="false" scale="1" dimension="0" posX="1" posY="2" posZ="3" rotX="4" rotY="5" rotZ="6"></object>)m",
     "CreateObject(1337,1.0,2.0,3.0,4.0,5.0,6.0);"},
    {"reversed order still gives the fixed value order",
     R"(<object id="o" rotZ="6" rotY="5" rotX="4" posZ="3" posY="2" posX="1" model="7" />)",
     "CreateObject(7,1.0,2.0,3.0,4.0,5.0,6.0);"},
    {"two blanks between attributes",
     R"(<object id="o" model="1337"  interior="0" posX="1" posY="2" posZ="3" rotX="4" rotY="5" rotZ="6" />)",
     "CreateObject(1337,1.0,2.0,3.0,4.0,5.0,6.0);"},
    {"tabs and blanks around =",
     "<object id=\"o\"\tmodel = \"8\"\tposX\t=\t'1' posY=\"2\" posZ=\"3\" rotX=\"4\" rotY=\"5\" "
     "rotZ=\"6\"/>",
     "CreateObject(8,1.0,2.0,3.0,4.0,5.0,6.0);"},
    {"id holding the word model",
     R"(<object id="modelA" model="5" interior="0" posX="1" posY="2" posZ="3" rotX="4" rotY="5" rotZ="6" />)",
     "CreateObject(5,1.0,2.0,3.0,4.0,5.0,6.0);"},
    {"object without model",
     R"(<object id="o" interior="0" posX="1" posY="2" posZ="3" rotX="4" rotY="5" rotZ="6" />)",
     std::nullopt},
    {"object without rotations, as an editor writes it",
     R"m(<object id="object (3)" model="1337" posX="2455.02319" posY="-1261.54321" posZ="23.32951"></object>)m",
     "CreateObject(1337,2455.02319,-1261.54321,23.32951,0.0,0.0,0.0);"},
    {"object without posY", R"(<object id="o" model="1" posX="1" posZ="3" />)", std::nullopt},
    {"vehicle without rotZ", R"(<vehicle id="v" model="411" posX="1" posY="2" posZ="3" />)",
     "CreateVehicle(411,1.0,2.0,3.0,0.0,-1,-1,60000);"},
    {"quoted text is never a name",
     R"(<object id='a posX="9" model="9"' model="1" posX="2" posY="3" posZ="4" rotX="5" rotY="6" rotZ="7" />)",
     "CreateObject(1,2.0,3.0,4.0,5.0,6.0,7.0);"},
    {"first attribute of a name counts",
     R"(<object id="o" model="1" model="2" posX="3" posX="4" posY="5" posZ="6" />)",
     "CreateObject(1,3.0,5.0,6.0,0.0,0.0,0.0);"},
    {"names are case-sensitive and whole",
     R"(<object id="o" Model="1" xmodel="2" ns:model="3" model-="4" model="5" posX="1" posY="2" posZ="3" />)",
     "CreateObject(5,1.0,2.0,3.0,0.0,0.0,0.0);"},
    {"values written as the compiler reads them exactly",
     "<object id=\"o\" model=\"+1337.0\" posX=\" 1.5\t\" posY=\"5.72957795130823E-05\" "
     "posZ=\".5\" rotX=\"5.\" rotY=\"-1.5E+3\" rotZ=\"007\" />",
     "CreateObject(1337,1.5,0.0000572957795130823,0.5,5.0,-1500.0,007.0);"},
    {"empty values are none", R"(<pickup id="p" type="health" posX="" posY="" posZ="" />)",
     std::nullopt},
    {"an empty rotation is 0",
     R"(<object id="o" model="1" posX="1" posY="2" posZ="3" rotX="" rotY="5" rotZ="" />)",
     "CreateObject(1,1.0,2.0,3.0,0.0,5.0,0.0);"},
    {"unclosed quote gives no value", R"(<object id="o" posX="1" posY="2" posZ="3" model="5)",
     std::nullopt},
    {"attribute with no quote gives no value",
     R"(<object id="o" model=5 posX="1" posY="2" posZ="3")", std::nullopt},
    {"marker at the very end", "<object id=", std::nullopt},
    {"a name right after a value is no name",
     R"(<object id="o"model="5" posX="1" posY="2" posZ="3"/>)", std::nullopt},
    {"object marker wins over vehicle marker",
     R"(<vehicle id="object id=" model="1" posX="1" posY="2" posZ="3" />)",
     "CreateObject(1,1.0,2.0,3.0,0.0,0.0,0.0);"},
    {"marker at the start of the line", R"(object id="o" model="1" posX="1" posY="2" posZ="3")",
     "CreateObject(1,1.0,2.0,3.0,0.0,0.0,0.0);"},
    {"marker inside a longer name", R"(<racepickup id="r" type="nitro" posX="1" />)", std::nullopt},
    {"marker after name characters", R"(<my_object id="o" model="1" />)", std::nullopt},
    {"marker after a colon", R"(<ns:vehicle id="v" model="1" />)", std::nullopt},
    {"marker needs its exact spelling", R"(<object  id="o" model="1" />)", std::nullopt},
    {"no marker", R"(<map name="harbour">)", std::nullopt},
    {"empty line", "", std::nullopt},
    {"NUL bytes outside the values",
     std::string("\0<object id=\"\0\" model=\"7\"", 26) + R"( posX="1" posY="2" posZ="3")",
     "CreateObject(7,1.0,2.0,3.0,0.0,0.0,0.0);"},

    // Without a marker, a start tag makes an entry of its kind when the line is complete.
    {"tag: id last",
     R"(<object posX="1" posY="2" posZ="3" rotX="4" rotY="5" rotZ="6" model="7" id="o" />)",
     "CreateObject(7,1.0,2.0,3.0,4.0,5.0,6.0);"},
    {"tag: name instead of id, no rotation",
     R"(<object name="x" posX="1" posY="2" posZ="3" model="7"/>)",
     "CreateObject(7,1.0,2.0,3.0,0.0,0.0,0.0);"},
    {"tag: vehicle without id", R"(<vehicle posX="1" posY="2" posZ="3" model="446" />)",
     "CreateVehicle(446,1.0,2.0,3.0,0.0,-1,-1,60000);"},
    {"tag: vehicle keeps its rotZ only",
     R"(<vehicle rotX="7" rotY="8" rotZ="9" posX="1" posY="2" posZ="3" model="446" />)",
     "CreateVehicle(446,1.0,2.0,3.0,9.0,-1,-1,60000);"},
    {"tag: weapon pickup", R"(<pickup posX="1" posY="2" posZ="3" type="34" amount="20"/>)",
     "CreatePickup(358,22,1.0,2.0,3.0);"},
    {"tag: health pickup", R"(<pickup type="health" posX="1" posY="2" posZ="3" />)",
     "CreatePickup(1240,22,1.0,2.0,3.0);"},
    {"tag: hexadecimal weapon", R"(<pickup type="0x22" posX="1" posY="2" posZ="3" />)",
     "CreatePickup(358,22,1.0,2.0,3.0);"},
    {"tag: blanks around the id's =",
     R"(<object id = "o" model="1" posX="2" posY="3" posZ="4" rotX="5" rotY="6" rotZ="7" />)",
     "CreateObject(1,2.0,3.0,4.0,5.0,6.0,7.0);"},
    {"tag: tab before the id", "<object\tid=\"o\" model=\"1\" posX=\"2\" posY=\"3\" posZ=\"4\"/>",
     "CreateObject(1,2.0,3.0,4.0,0.0,0.0,0.0);"},
    {"tag: some rotations given, an empty one 0",
     R"(<object rotY="" model="1" posX="2" posY="3" posZ="4" rotZ="90"/>)",
     "CreateObject(1,2.0,3.0,4.0,0.0,0.0,90.0);"},
    {"tag: the first tag decides the kind",
     R"(<vehicle model="1" posX="2" posY="3" posZ="4"/><object model="5" posX="6" posY="7" posZ="8"/>)",
     "CreateVehicle(1,2.0,3.0,4.0,0.0,-1,-1,60000);"},
    {"tag: an empty position is none", R"(<object model="7" posX="1.5" posY="" posZ="3 "/>)",
     std::nullopt},
    {"tag: weapon pickup written by name",
     R"(<pickup name="Sniper" posX="1" posY="2" posZ="3" type="weapon" weapon="34" />)",
     std::nullopt},
    {"tag: type of the wrong case", R"(<pickup type="Health" posX="1" posY="2" posZ="3" />)",
     std::nullopt},
    {"tag: empty type", R"(<pickup type="" posX="1" posY="2" posZ="3" />)", std::nullopt},
    {"tag: pickup without type", R"(<pickup posX="1" posY="2" posZ="3" />)", std::nullopt},
    {"tag: no position", R"(<object name="x" model="7">)", std::nullopt},
    {"tag: no posZ", R"(<object model="7" posX="1" posY="2" rotZ="3"/>)", std::nullopt},
    {"tag: no model", R"(<vehicle posX="1" posY="2" posZ="3" />)", std::nullopt},
    {"tag: unclosed value", R"(<object model="7" posX="1" posY="2" posZ="3)", std::nullopt},
    {"tag: a longer element name", R"(<racepickup posX="1" posY="2" posZ="3" type="34" />)",
     std::nullopt},
    {"tag: a name that begins with a kind", R"(<objective model="7" posX="1" posY="2" posZ="3" />)",
     std::nullopt},
    {"tag: no blank after it", "<vehicle>522</vehicle>", std::nullopt},
    {"tag: at the end of the line", "<object", std::nullopt},
    {"tag: needs its <", R"(object model="7" posX="1" posY="2" posZ="3")", std::nullopt},
};

// Makes each row a test of its own, so that a wrong row is reported by itself and can be run
// alone.
INSTANTIATE_TEST_SUITE_P(Lines, ConvertMapLineTest, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& param) {
                           // A test's name may hold only letters, digits and underscores, while
                           // the rows' words have blanks and commas, so the index serves instead
                           // and the first row is case0. A row put in the middle renumbers those
                           // after it.
                           return "case" + std::to_string(param.index);
                         });

// The random test runs each line with these as well as with the defaults, so that attributes such
// as radius, dimension and color are also read while these outputs are asked for.
constexpr ConversionOptions kAllOptions{.removals = true, .world = true, .colours = true};

// Random lines, mostly attributes with now and then a piece out of place: the bulk reading of a
// line and the byte-by-byte reading of the same line behind long padding must agree, with the
// output options off and on.
TEST(ConvertMapLine, BulkAndByteByByteReadingsAgree) {
  // Whole markers stand beside bare start tags and a near miss: "racepickup id=" ends in the text
  // of a marker but belongs to a longer name.
  const char* const markers[] = {"<object id=",    "<vehicle id=",      "<pickup id=",
                                 "racepickup id=", "<object",           "<vehicle",
                                 "<pickup",        "<removeWorldObject"};
  // Names that the conversion knows are mixed with ones a letter away from them, such as imension
  // and xdimension beside dimension, to catch a reading that takes part of a name for the whole.
  const char* const names[] = {"model", "posX",     "posY",     "posZ",      "rotX",
                               "rotY",  "rotZ",     "type",     "id",        "x",
                               "a:b",   "_",        "interior", "dimension", "imension",
                               "color", "lodModel", "radius",   "xdimension"};
  // No piece may be empty: up to two bytes are taken from each below, and the shortest literals
  // here have just two, counting the closing NUL.
  const char* const junk[] = {"<", "/", "/>", "=", "\"", "'", ">", "model", "\xD0\x96", "\0"};
  // The quote marks among these can end a value early, so that the rest of it stands where a name
  // is expected.
  const std::string value_bytes = "ab1-. ='\"\t:";
  // The seed is fixed, so a failure comes back on the next run. Another standard library may draw
  // other lines from the same seed, since the distributions are left to each library.
  std::mt19937 random(12345);
  // Gives an index from 0 to size - 1. The size must not be 0, or size - 1 would wrap to the
  // largest number.
  const auto pick = [&random](std::size_t size) {
    return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
  };
  // Draws one of the numbers 0 to 99, each as likely as the next: chance(20) is true for 0 to 19.
  const auto chance = [&random](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string line = markers[pick(std::size(markers))];
    // Adds 0 to 15 pieces, so a marker with nothing behind it is tried too.
    for (std::size_t n = pick(16); n > 0; --n) {
      if (chance(20)) {
        // Takes one or two bytes whatever the piece's length. From a piece of one character the
        // second byte is its closing NUL, which is how NUL bytes get among the attributes; "model"
        // is cut to "m" or "mo", and one byte of "\xD0\x96" leaves half a UTF-8 character.
        line += std::string_view(junk[pick(std::size(junk))], 1 + (chance(50) ? 1 : 0));
        continue;
      }
      // Of 100 attributes about 80 follow a blank, 8 a tab and 6 two blanks. The last 6 follow
      // directly on what stands before them, where a name must not be taken for one.
      line += chance(80) ? " " : chance(40) ? "\t" : chance(50) ? "  " : "";
      line += names[pick(std::size(names))];
      // About 90 in 100 have a plain '='; the rest are shared evenly between blanks on both sides
      // and a tab behind it.
      line += chance(90) ? "=" : chance(50) ? " = " : "=\t";
      const char quote = chance(90) ? '"' : '\'';
      line += quote;
      // Mostly digits, now and then long enough to cross a 64-byte block.
      for (std::size_t k = chance(10) ? pick(100) : pick(8); k > 0; --k) {
        // About 80 in 100 bytes are a 7, 10 a comma and 10 come from value_bytes, so that enough
        // values stay whole numbers for some lines to convert.
        line += chance(80) ? '7' : chance(50) ? ',' : value_bytes[pick(value_bytes.size())];
      }
      // About 5 in 100 values are left open, so that they run on into the next attribute or to the
      // end of the line.
      if (chance(95)) line += quote;
    }
    // Both sets of options are tried on the same line, each with fresh outputs, so nothing carries
    // over from one to the other.
    for (const ConversionOptions options : {ConversionOptions{}, kAllOptions}) {
      std::string bulk;
      std::string in_turn;
      // An error is a result too: its message takes the place of the output, so both readings must
      // fail on the same lines and with the same words. The word in front keeps a message from
      // passing for a call. An exception of another type is not caught and fails the test.
      try {
        ConvertMapLine(line, bulk, options);
      } catch (const ConversionError& error) {
        bulk = std::string("error ") + error.message();
      }
      try {
        ConvertMapLine(kLongPadding + line, in_turn, options);
      } catch (const ConversionError& error) {
        in_turn = std::string("error ") + error.message();
      }
      // Ends the test at the first difference, so that one fault does not print thousands of
      // lines.
      ASSERT_EQ(bulk, in_turn) << line;
    }
  }
}

TEST(ConvertMapLine, LongLineIsReadWhole) {
  // The long id must be passed over and the long model written out digit for digit. No built-in
  // integer holds 100000 digits, so the expected call also shows that a model is handed on as text
  // and not as a number.
  const std::string padding(100000, 'x');
  const std::string digits(100000, '7');
  const std::string line =
      "<object id=\"" + padding + "\" model=\"" + digits +
      "\" posX=\"1\" posY=\"2\" posZ=\"3\" rotX=\"4\" rotY=\"5\" rotZ=\"6\" />";
  EXPECT_EQ(Convert(line), "CreateObject(" + digits + ",1.0,2.0,3.0,4.0,5.0,6.0);");
}

// A pickup known by its marker throws when its type is neither a known word nor a number. The same
// type in a pickup known only by its start tag gives no entry, as the table's "tag:" rows show.
TEST(ConvertMapLine, BadPickupTypeThrowsAndLeavesOutputAlone) {
  using namespace std::string_literals;
  // The suffix s on the second line and its message keeps what follows the NUL, which a plain
  // literal would lose on its way into a std::string. The digit 1 is written as \x31 because \01
  // would be read as a single octal escape.
  const std::pair<std::string, std::string> cases[] = {
      {R"(<pickup id="p1" type="weapon" interior="0" posX="1" posY="2" posZ="3" />)",
       "'weapon' is not a valid integer value"},
      // The message keeps what follows a NUL byte.
      {"<pickup id=\"p1\" type=\"3\0\x31\" posX=\"1\" posY=\"2\" posZ=\"3\" />"s,
       "'3\0\x31' is not a valid integer value"s},
  };
  for (const auto& [line, message] : cases) {
    // Filled beforehand, so that an output cleared or partly written before the error would show.
    std::string out = "kept";
    try {
      ConvertMapLine(line, out);
      // Records the failure and goes on, so the remaining cases still run.
      ADD_FAILURE() << "no error for " << line;
    } catch (const ConversionError& error) {
      EXPECT_EQ(error.message(), message);
      // ConvertMapLine sees one line and cannot tell where it stands in a text, so the error has
      // no index. A pass over several lines does give one, as
      // ErrorStopsThePassAndKeepsEarlierLines checks.
      EXPECT_EQ(error.line_index(), ConversionError::kNoLine);
    }
    // Stands behind the try so that it is checked whether or not the call threw.
    EXPECT_EQ(out, "kept");
  }
}

TEST(ConvertMapLines, AppendsOneLinePerEntryAndSkipsOthers) {
  // All three line ends occur here: "\r\n", "\n" and a lone "\r" before the last tag. The map
  // tags, the empty line and the object without a position must add nothing, which leaves three
  // calls.
  const TextLines input(
      "<map>\r\n"
      "<object id=\"o\" model=\"1\" posX=\"1\" posY=\"2\" posZ=\"3\" />\r\n"
      "\r\n"
      "<vehicle id=\"v\" model=\"2\" posX=\"1\" posY=\"2\" posZ=\"3\" />\n"
      "<object id=\"o\" model=\"3\" />\n"
      "<pickup id=\"p\" type=\"armor\" posX=\"1\" posY=\"2\" posZ=\"3\" />\r"
      "</map>");
  VectorSink output;
  // A line that is there before the passes shows that they append and do not clear the sink.
  output.lines = {"earlier"};
  ConvertMapLines(input, output);
  // A second pass over the same input must give the same calls again, so the sink ends with 1 + 3
  // + 3 = 7 lines.
  ConvertMapLines(input, output);
  const std::vector<std::string> once = {"CreateObject(1,1.0,2.0,3.0,0.0,0.0,0.0);",
                                         "CreateVehicle(2,1.0,2.0,3.0,0.0,-1,-1,60000);",
                                         "CreatePickup(1242,22,1.0,2.0,3.0);"};
  std::vector<std::string> expected = {"earlier"};
  expected.insert(expected.end(), once.begin(), once.end());
  expected.insert(expected.end(), once.begin(), once.end());
  EXPECT_EQ(output.lines, expected);
}

// Entries known by their start tag never stop the pass, whatever they hold.
TEST(ConvertMapLines, IncompleteTagEntriesAddNothingAndThePassGoesOn) {
  // The pickup has a name and no id; with the marker "pickup id=" its type weapon would stop the
  // pass with an error. The object's position stands in a child element, which is not read as
  // posX, posY and posZ. The vehicle behind them gives the only line, and so proves that the pass
  // went on.
  const TextLines input(
      "<map edf:definitions=\"editor_main\">\n"
      "<pickup name=\"Sniper\" posX=\"1\" posY=\"2\" posZ=\"3\" type=\"weapon\" weapon=\"34\" />\n"
      "<object name=\"x\" model=\"7\">\n"
      "  <position>1 2 3</position>\n"
      "</object>\n"
      "<vehicle posX=\"1\" posY=\"2\" posZ=\"3\" model=\"446\" />\n"
      "</map>\n");
  VectorSink output;
  ConvertMapLines(input, output);
  EXPECT_EQ(output.lines,
            std::vector<std::string>{"CreateVehicle(446,1.0,2.0,3.0,0.0,-1,-1,60000);"});
}

TEST(ConvertMapLines, EmptyInputAddsNothing) {
  const TextLines input("");
  VectorSink output;
  ConvertMapLines(input, output);
  // An empty text must not even leave an empty line in the sink.
  EXPECT_TRUE(output.lines.empty());
}

TEST(ConvertMapLines, ErrorStopsThePassAndKeepsEarlierLines) {
  // The bad type stands on the third line, so its index is 2, counted from 0. The racepickup
  // before it is no entry and raises no error for its type nitro. The object after it would
  // convert, so its absence from the output shows that the pass stopped.
  const TextLines input(
      "<object id=\"o\" model=\"1\" posX=\"1\" posY=\"2\" posZ=\"3\" />\n"
      "<racepickup id=\"r\" type=\"nitro\" />\n"
      "<pickup id=\"p\" type=\"Health\" posX=\"1\" posY=\"2\" posZ=\"3\" />\n"
      "<object id=\"o\" model=\"2\" posX=\"1\" posY=\"2\" posZ=\"3\" />\n");
  VectorSink output;
  try {
    ConvertMapLines(input, output);
    FAIL() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_EQ(error.message(), "'Health' is not a valid integer value");
    EXPECT_EQ(error.line_index(), 2u);
  }
  EXPECT_EQ(output.lines, std::vector<std::string>{"CreateObject(1,1.0,2.0,3.0,0.0,0.0,0.0);"});
}

// What stands in an XML comment is no map text: it writes nothing and is counted nowhere, on one
// line or over several; what stands outside converts.
TEST(ConvertMapLines, CommentsHideTheirEntries) {
  const std::string object = R"(<object id="o" model="1" posX="1" posY="2" posZ="3" />)";
  const std::string call = "CreateObject(1,1.0,2.0,3.0,0.0,0.0,0.0);";
  const std::string other = R"(<object id="p" model="2" posX="1" posY="2" posZ="3" />)";
  const std::string other_call = "CreateObject(2,1.0,2.0,3.0,0.0,0.0,0.0);";
  // Each row gives a map, the calls it must write and the summary's count of them. In the last row
  // the dashes of "<!-->" belong to the opening, so the comment stays open until the next "-->"
  // and the object between them is hidden.
  const struct {
    const char* what;
    std::string map;
    std::vector<std::string> calls;
    std::string written;
  } cases[] = {
      {"on one line", "<!-- " + object + " -->\n" + other, {other_call}, "CreateObject 1"},
      {"beside an entry", other + " <!-- " + object + " -->", {other_call}, "CreateObject 1"},
      {"two on a line",
       "<!-- a -->" + other + "<!-- " + object + " -->",
       {other_call},
       "CreateObject 1"},
      {"over several lines",
       "<!-- removed:\n" + object + "\n<checkpoint id=\"c\" />\n-->\n" + other,
       {other_call},
       "CreateObject 1"},
      {"ending before an entry on its line",
       "<!--\n" + object + "\n-->" + other,
       {other_call},
       "CreateObject 1"},
      {"never closed", other + "\n<!--\n" + object, {other_call}, "CreateObject 1"},
      {"\"-->\" alone closes nothing", "-->\n" + object, {call}, "CreateObject 1"},
      {"the opening is no closing",
       "<!-->" + object + "\n-->" + other,
       {other_call},
       "CreateObject 1"},
  };
  for (const auto& c : cases) {
    const TextLines input(c.map);
    VectorSink output;
    // New for each row, so that no count from an earlier one can reach it.
    ConversionSummary summary;
    ConvertMapLines(input, output, {}, summary);
    EXPECT_EQ(output.lines, c.calls) << c.what;
    // Checked apart from the lines, since a hidden object could be left out of the output and
    // still be counted.
    EXPECT_EQ(ConversionSummary::List(summary.WrittenCalls()), c.written) << c.what;
    // One row has a checkpoint inside its comment, which must not be listed as an element left
    // unconverted.
    EXPECT_TRUE(summary.NotConvertedElements().empty()) << c.what;
  }
}

// The game ends a player's game at a building's second removal: each RemoveBuildingForPlayer
// line is written once in a conversion, its LOD model's too, and the repeats are counted.
TEST(ConvertMapLines, RemovalsAreWrittenOnce) {
  // This one entry asks for two calls, one for model 4019 and one for its lodModel 4025, both at
  // the same position and radius.
  const std::string removal =
      R"(<removeWorldObject radius="5" model="4019" lodModel="4025" posX="1" posY="2" posZ="3" />)";
  // Its own model is the LOD model of the entry above, at the same place and radius, so its call
  // equals one already written. A lodModel of 0 adds no call.
  const std::string lod_elsewhere =
      R"(<removeWorldObject radius="5" model="4025" lodModel="0" posX="1" posY="2" posZ="3" />)";
  // The calls asked for are 4019 and 4025, the same two again, 4025 once more, and 4019 with
  // radius 6. Three of the six are different, so three are written and three left out. The last is
  // no repeat, because the radius is part of what is compared.
  const std::string map =
      removal + "\n" + removal + "\n" + lod_elsewhere + "\n" +
      R"(<removeWorldObject radius="6" model="4019" posX="1" posY="2" posZ="3" />)";
  const TextLines input(map);
  VectorSink output;
  ConversionSummary summary;
  ConvertMapLines(input, output, {.removals = true}, summary);
  EXPECT_EQ(output.lines,
            (std::vector<std::string>{"RemoveBuildingForPlayer(playerid,4019,1.0,2.0,3.0,5.0);",
                                      "RemoveBuildingForPlayer(playerid,4025,1.0,2.0,3.0,5.0);",
                                      "RemoveBuildingForPlayer(playerid,4019,1.0,2.0,3.0,6.0);"}));
  EXPECT_EQ(summary.Written("RemoveBuildingForPlayer"), 3u);
  EXPECT_EQ(summary.repeats_left_out, 3u);
  // The repeats are listed under the call's name, as the written calls are.
  EXPECT_EQ(ConversionSummary::List(summary.RepeatsLeftOut()), "RemoveBuildingForPlayer 3");
  EXPECT_TRUE(summary.NotConvertedElements().empty());

  // A format's removals too, whatever follows the call on its line.
  const Format format = Format::Compile(
      "removeWorldObject: RemoveBuildingForPlayer(playerid, {model}, {posX:f}, {posY:f}, "
      "{posZ:f}, {radius:f}); // {id|}");
  // A sink and a summary of their own keep the counts of this part apart from those above.
  VectorSink by_format;
  ConversionSummary format_summary;
  // No option asks for the removals here; the format's own removeWorldObject line does. It writes
  // one line for an entry and none for the lodModel, so of two equal entries one line is written
  // and one is left out.
  ConvertMapLinesByFormat(TextLines(removal + "\n" + removal), by_format, format, format_summary);
  EXPECT_EQ(by_format.lines.size(), 1u);
  EXPECT_EQ(format_summary.repeats_left_out, 1u);
}

}  // namespace
}  // namespace conversion
