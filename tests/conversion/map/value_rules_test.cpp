// What a value copied from a map may hold where a call takes it, and the ".0" after a whole number
// where the game reads a fraction.
#include "conversion/map/value_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "conversion/lines.h"
#include "conversion/maps.h"
#include "vector_sink.h"

namespace conversion {
namespace {

constexpr ConversionOptions kNone{};
constexpr ConversionOptions kAll{.removals = true, .world = true, .colours = true};

TEST(ValueRules, SafeBytesAreLettersDigitsBlanksFewMarksAndHighBytes) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const bool expected = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= 'A' && byte <= 'Z') || byte >= 0x80 ||
                          std::string_view(" \t.+-_").find(c) != std::string_view::npos;
    EXPECT_EQ(IsSafeValue(std::string(1, c)), expected) << "byte " << byte;
    const char between[] = {'1', c, '2'};
    EXPECT_EQ(IsSafeValue(std::string_view(between, 3)), expected) << "byte " << byte;
  }
  EXPECT_TRUE(IsSafeValue(""));
}

// A plain number is copied as it stands: digits after an optional '-', with a point between two
// digits or none.
TEST(ValueRules, PlainNumbersAreCopiedAsTheyStand) {
  const struct {
    std::string_view value;
    bool integer;
    bool decimal;
  } cases[] = {
      {"90", true, false},     {"-3", true, false},   {"0", true, false},
      {"007", true, false},    {"10.5", false, true}, {"-0.25", false, true},
      {"+7", false, false},    {"", false, false},    {"-", false, false},
      {"1.", false, false},    {".5", false, false},  {"-.5", false, false},
      {"1.2.3", false, false}, {"1e3", false, false}, {" 1", false, false},
      {"1 ", false, false},    {"+-1", false, false}, {"1-", false, false},
      {"0x10", false, false},  {"abc", false, false}, {"1_0", false, false},
  };
  for (const auto& c : cases) {
    const detail::NumberShape shape = detail::NumberShapeOfBytes(c.value.data(), c.value.size());
    EXPECT_EQ(shape.integer, c.integer) << '"' << c.value << '"';
    EXPECT_EQ(shape.decimal, c.decimal) << '"' << c.value << '"';
  }
}

// The conversion looks at a short value in one load where 16 bytes from its start or up to its
// end may be read: it must say what the byte-by-byte look says, whatever stands around the value.
TEST(ValueRules, OneLoadAndByteByByteAgree) {
  const std::string pool = "0123456789+-.. _aZ,;()\"'\x01\x7F\x80\xFF";
  std::mt19937 random(7);
  for (int round = 0; round < 40000; ++round) {
    char bytes[48];
    for (char& byte : bytes) byte = pool[random() % pool.size()];
    const std::size_t size = random() % 17;
    // The value starts anywhere in the middle 16 bytes; the readable bytes around it are cut
    // short at either end now and then.
    const char* const value = bytes + 16 + random() % 16;
    const char* const begin = random() % 2 == 0 ? bytes : value - random() % 8;
    const char* const end = random() % 2 == 0 ? bytes + sizeof bytes : value + size + random() % 8;
    const detail::NumberShape fast = detail::NumberShapeOf(value, size, begin, end);
    const detail::NumberShape plain = detail::NumberShapeOfBytes(value, size);
    ASSERT_EQ(fast.integer, plain.integer) << std::string(value, size);
    ASSERT_EQ(fast.decimal, plain.decimal) << std::string(value, size);
  }
}

// A map line of `element`, known by its marker (an id right after the name) or by its start tag
// alone, with the attributes given.
std::string Entry(std::string_view element, bool marker,
                  const std::vector<std::pair<std::string, std::string>>& attributes) {
  std::string line = "<" + std::string(element) + (marker ? " id=\"e\"" : " name=\"e\"");
  for (const auto& [name, value] : attributes) {
    // A double quote stands in a single-quoted value.
    const char quote = value.find('"') == std::string::npos ? '"' : '\'';
    line += " " + name + "=" + quote + value + quote;
  }
  return line + " />";
}

struct KindCase {
  std::string_view element;
  std::vector<std::string> attributes;  // all that its calls may take, each "1"
  std::vector<std::string> copied;      // those that the calls take under `options`
  ConversionOptions options;
};

const KindCase kKinds[] = {
    {"object",
     {"model", "interior", "dimension", "posX", "posY", "posZ", "rotX", "rotY", "rotZ"},
     {"model", "posX", "posY", "posZ", "rotX", "rotY", "rotZ"},
     kNone},
    {"object",
     {"model", "interior", "dimension", "posX", "posY", "posZ", "rotX", "rotY", "rotZ"},
     {"model", "posX", "posY", "posZ", "rotX", "rotY", "rotZ", "dimension", "interior"},
     kAll},
    {"vehicle",
     {"model", "color", "posX", "posY", "posZ", "rotX", "rotY", "rotZ"},
     {"model", "posX", "posY", "posZ", "rotZ"},
     kAll},
    {"pickup",
     {"type", "interior", "dimension", "posX", "posY", "posZ"},
     {"posX", "posY", "posZ"},
     kNone},
    {"pickup",
     {"type", "interior", "dimension", "posX", "posY", "posZ"},
     {"posX", "posY", "posZ", "dimension", "interior"},
     kAll},
    {"removeWorldObject",
     {"radius", "interior", "model", "lodModel", "posX", "posY", "posZ"},
     {"model", "posX", "posY", "posZ", "radius", "lodModel"},
     kAll},
};

std::vector<std::pair<std::string, std::string>> AllOnes(const KindCase& kind) {
  std::vector<std::pair<std::string, std::string>> attributes;
  for (const std::string& name : kind.attributes) attributes.emplace_back(name, "1");
  return attributes;
}

// Bytes that could end an argument, a call or a statement, open a comment or a literal, or break
// the line.
const std::string kRefusedBytes =
    std::string(",;()\"'/#={}[]\\*&|<>!?:@$%^`~") + '\0' + "\x01" + "\x1F" + "\x7F";

TEST(ValueRule, EachRefusedByteInEachCopiedValueStopsTheLine) {
  for (const KindCase& kind : kKinds) {
    for (const bool marker : {true, false}) {
      // A removal has no marker.
      if (marker && kind.element == "removeWorldObject") continue;
      for (const std::string& name : kind.copied) {
        for (const char byte : kRefusedBytes) {
          const std::string value = {'1', byte, '2'};
          auto attributes = AllOnes(kind);
          for (auto& [attribute, text] : attributes) {
            if (attribute == name) text = value;
          }
          const std::string line = Entry(kind.element, marker, attributes);
          std::string out = "kept";
          try {
            ConvertMapLine(line, out, kind.options);
            ADD_FAILURE() << "no error for " << line;
          } catch (const ConversionError& error) {
            EXPECT_EQ(error.message(), "'" + value + "' is not a number") << line;
          }
          EXPECT_EQ(out, "kept") << line;
        }
      }
    }
  }
}

TEST(ValueRule, TheIssuesLinesAreRefusedWithTheValueAsItStands) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(<object id="o" model="1337" posX='1);ShutDownServer();//' posY="2" posZ="3" rotX="0" rotY="0" rotZ="0" />)",
       "'1);ShutDownServer();//' is not a number"},
      {R"m(<vehicle id="v" model="411" posX="1" posY="2" posZ="3" rotX="0" rotY="0" rotZ="0);}public OnChat(p,t[]){GiveAdmin(p)" />)m",
       "'0);}public OnChat(p,t[]){GiveAdmin(p)' is not a number"},
      {R"(<object id="o" model="1" posX="1,5" posY="2" posZ="3" />)", "'1,5' is not a number"},
      // The first refused value in the call's order is the one named.
      {R"(<object id="o" posZ="(" model=";" posX="1" posY="2" />)", "';' is not a number"},
  };
  for (const auto& [line, message] : cases) {
    for (const ConversionOptions options : {kNone, kAll}) {
      std::string out;
      try {
        ConvertMapLine(line, out, options);
        ADD_FAILURE() << "no error for " << line;
      } catch (const ConversionError& error) {
        EXPECT_EQ(error.message(), message);
      }
      EXPECT_EQ(out, "");
    }
  }
}

// A value the game takes as a number must be one: letters would be names in the user's script,
// and a number the compiler misreads arrives other than drawn.
TEST(ValueRule, ValuesThatAreNoNumbersOfTheirKindStopTheLine) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(<object id="o" model="7" posX="a" posY="2" posZ="3" />)", "'a' is not a number"},
      {"<object id=\"o\" model=\" aZ09_\xD0\x96 \" posX=\"1\" posY=\"2\" posZ=\"3\" />",
       "' aZ09_\xD0\x96 ' is not a number"},
      {R"(<object id="o" model="1" posX="1" posY="2" posZ="3" rotX="abc" />)",
       "'abc' is not a number"},
      {R"(<object id="o" model="1" posX="1" posY="2" posZ="3" rotY="+" />)", "'+' is not a number"},
      {R"(<object id="o" model="1" posX="1e999999999" posY="2" posZ="3" />)",
       "'1e999999999' is not a number"},
      {R"(<object id="o" model="1337.5" posX="1" posY="2" posZ="3" />)",
       "'1337.5' is not a whole number"},
      {R"(<pickup id="p" type="health" posX="1" posY="2" posZ="3" interior="1E-3" />)",
       "'1E-3' is not a whole number"},
      {R"(<removeWorldObject model="1" lodModel="2.5" radius="1" posX="1" posY="2" posZ="3" />)",
       "'2.5' is not a whole number"},
  };
  for (const auto& [line, message] : cases) {
    std::string out = "kept";
    try {
      ConvertMapLine(line, out, kAll);
      ADD_FAILURE() << "no error for " << line;
    } catch (const ConversionError& error) {
      EXPECT_EQ(error.message(), message);
    }
    EXPECT_EQ(out, "kept");
  }
}

TEST(ValueRule, AttributesThatNoCallWritesAreNeverLookedAt) {
  const std::pair<std::string, ConversionOptions> cases[] = {
      {R"m(<object id="o(1)" alpha=";" scale="(" model="1" posX="1" posY="2" posZ="3" />)m", kAll},
      {R"(<object id="o" dimension=";" interior="(" model="1" posX="1" posY="2" posZ="3" />)",
       kNone},
      {R"(<pickup id="p" dimension=";" interior="(" type="health" posX="1" posY="2" posZ="3" />)",
       kNone},
      // A vehicle's other rotations and its colours, which the colours option reads as numbers.
      {R"(<vehicle id="v" rotX=";" rotY="(" color=");" model="1" posX="1" posY="2" posZ="3" rotZ="4" />)",
       kAll},
      // A LOD model of 0 writes no second line.
      {R"(<removeWorldObject lodModel="0" radius="1" model="1" posX="1" posY="2" posZ="3" />)",
       kAll},
      // Without the removals option a removal is no entry at all.
      {R"(<removeWorldObject lodModel=";" radius="(" model="1" posX="1" posY="2" posZ="3" />)",
       kNone},
  };
  for (const auto& [line, options] : cases) {
    std::string out;
    EXPECT_NO_THROW(ConvertMapLine(line, out, options)) << line;
  }
}

TEST(ValueRule, StopsThePassAtItsLineAndKeepsTheLinesBefore) {
  const TextLines input(
      "<object id=\"o\" model=\"1\" posX=\"1\" posY=\"2\" posZ=\"3\" />\n"
      "<checkpoint id=\"c\" posX=\";\" />\n"
      "<object name=\"o\" model=\"2\" posX=\"1\" posY=\"2\" posZ=\"3\" rotZ=\"9)\" />\n"
      "<object id=\"o\" model=\"3\" />\n");
  VectorSink output;
  ConversionSummary summary;
  try {
    ConvertMapLines(input, output, kNone, summary);
    FAIL() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_EQ(error.message(), "'9)' is not a number");
    EXPECT_EQ(error.line_index(), 2u);
  }
  EXPECT_EQ(output.lines, std::vector<std::string>{"CreateObject(1,1.0,2.0,3.0,0.0,0.0,0.0);"});
  EXPECT_EQ(summary.Written("CreateObject"), 1u);
}

struct FractionCase {
  const char* what;
  ConversionOptions options;
  std::string line;
  std::string calls;  // separated by LF
};

void PrintTo(const FractionCase& c, std::ostream* os) { *os << c.what; }

class FractionTest : public testing::TestWithParam<FractionCase> {};

TEST_P(FractionTest, WholeNumbersGetAFractionWhereTheGameReadsOne) {
  std::string out;
  ASSERT_TRUE(ConvertMapLine(GetParam().line, out, GetParam().options));
  EXPECT_EQ(out, GetParam().calls);
  // The same values read byte by byte, behind padding too long for the bulk reading.
  out.clear();
  ASSERT_TRUE(ConvertMapLine(std::string(3000, ' ') + GetParam().line, out, GetParam().options));
  EXPECT_EQ(out, GetParam().calls);
}

const FractionCase kFractionCases[] = {
    {"object: signs, leading zeros, exponents", kNone,
     R"(<object id="o" model="007" posX="+7" posY="-3" posZ="007" rotX="1.5" rotY="1e3" rotZ="2.50e1" />)",
     "CreateObject(007,7.0,-3.0,007.0,1.5,1000.0,25.0);"},
    {"object: zero, empty and blank values", kNone,
     R"(<object id="o" model="1" posX="0" posY=" 1" posZ="1e0" rotX="-0" rotY="1 " rotZ="" />)",
     "CreateObject(1,0.0,1.0,1.0,-0.0,1.0,0.0);"},
    {"dynamic object: the world and interior stay whole", kAll,
     R"(<object id="o" model="1" dimension="5" interior="6" posX="1" posY="2" posZ="3" rotX="4" rotY="5" rotZ="6" />)",
     "CreateDynamicObject(1,1.0,2.0,3.0,4.0,5.0,6.0,5,6);"},
    {"object by its tag: the missing rotations are 0.0", kNone,
     R"(<object name="o" model="1" posX="1" posY="2" posZ="3" rotY="90" />)",
     "CreateObject(1,1.0,2.0,3.0,0.0,90.0,0.0);"},
    {"vehicle: the colours and fixed numbers stay whole", kAll,
     R"(<vehicle id="v" model="411" color="3 4" posX="1" posY="2" posZ="3" rotX="7" rotY="8" rotZ="90" />)",
     "CreateVehicle(411,1.0,2.0,3.0,90.0,3,4,60000);"},
    {"vehicle by its tag", kNone, R"(<vehicle model="411" posX="1" posY="2" posZ="3" />)",
     "CreateVehicle(411,1.0,2.0,3.0,0.0,-1,-1,60000);"},
    {"pickup: the model and the type stay whole", kNone,
     R"(<pickup id="p" type="31" posX="1" posY="-2" posZ="3.25" />)",
     "CreatePickup(356,22,1.0,-2.0,3.25);"},
    {"dynamic pickup", kAll,
     R"(<pickup type="health" dimension="2" interior="3" posX="1" posY="2" posZ="3" />)",
     "CreateDynamicPickup(1240,22,1.0,2.0,3.0,2,3);"},
    {"removal: position and radius, on both lines", kAll,
     R"(<removeWorldObject radius="10" model="4019" lodModel="4025" posX="1" posY="2.5" posZ="-3" />)",
     "RemoveBuildingForPlayer(playerid,4019,1.0,2.5,-3.0,10.0);\n"
     "RemoveBuildingForPlayer(playerid,4025,1.0,2.5,-3.0,10.0);"},
    {"whole numbers where the game reads them: model, world, interior, LOD model", kAll,
     R"(<removeWorldObject radius="1" model="+4019.0" lodModel="4.025E3" posX="1" posY="2" posZ="3" />)",
     "RemoveBuildingForPlayer(playerid,4019,1.0,2.0,3.0,1.0);\n"
     "RemoveBuildingForPlayer(playerid,4025,1.0,2.0,3.0,1.0);"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FractionTest, testing::ValuesIn(kFractionCases),
                         [](const testing::TestParamInfo<FractionCase>& param) {
                           return "case" + std::to_string(param.index);
                         });

}  // namespace
}  // namespace conversion
