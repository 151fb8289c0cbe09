/*
 * Runs small scripts through the conversion to map entries and compares the entries, or the error
 * and the line it names, with tables of expected results. Most tests go through Convert, which
 * turns a thrown ConversionError into plain data, so what was written before a failure can be
 * checked as well. Entries builds on it by requiring success and taking off the map's frame, and
 * Models cuts its entries down to their model numbers. The last test drives ScriptReader directly,
 * line by line and then Finish, to compare its two ways of reading. Each script gets a fresh sink
 * or reader, so ids and constants don't carry over between cases.
 */
#include "conversion/script/script_reader.h"
#include "conversion/scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/lines.h"
#include "vector_sink.h"

namespace conversion {
namespace {

using detail::ScriptReader;

// Filled in two ways: Convert stores one element per output line, while ReadWith stores all its
// entry text as a single element. Compare only results that come from the same helper.
struct Result {
  std::vector<std::string> lines;
  std::string error;  // empty when the conversion succeeded
  // Lines count from zero, so a failing call on the first line gives 0; this value stays when
  // nothing was thrown.
  std::size_t error_line = ConversionError::kNoLine;
};

// Catches only ConversionError; anything else thrown ends the calling test as a failure. On a
// conversion error the lines hold "<map>" and the entries already written, but no "</map>".
Result Convert(std::string_view script) {
  const TextLines input(script);
  VectorSink output;
  Result result;
  try {
    ConvertScriptLines(input, output);
  } catch (const ConversionError& error) {
    result.error = error.message();
    result.error_line = error.line_index();
  }
  // Stands after the try block so that a failed conversion hands over its partial output too; the
  // error tests count those lines.
  result.lines = std::move(output.lines);
  return result;
}

// The entry lines of a whole map, without its frame.
std::vector<std::string> Entries(std::string_view script) {
  // EXPECT is used here because gtest's ASSERT macros return without a value and so can't stand in
  // a function that returns one. Execution therefore goes on after a failure, and the code below
  // must cope with a short result.
  Result result = Convert(script);
  EXPECT_EQ(result.error, "") << script;
  // A failure in the first call leaves just "<map>", and dropping a first and a last line from
  // that would form an invalid range.
  if (result.lines.size() < 2) return {};
  EXPECT_EQ(result.lines.front(), "<map>");
  EXPECT_EQ(result.lines.back(), "</map>");
  // Three lines, "<map>", one entry and "</map>", give one entry; an empty map's two lines give an
  // empty vector.
  return {result.lines.begin() + 1, result.lines.end() - 1};
}

// A script with one call and the complete line it must give, including the four leading blanks and
// the order of the attributes.
struct CallCase {
  const char* script;
  const char* entry;
};

TEST(ConvertScriptLines, GivesTheEntryOfEachCallForm) {
  // The cases fix which argument feeds which attribute. Plain objects get interior and dimension
  // 0, dynamic ones -1 unless the call gives them, and "_" counts as not given. The dimension
  // comes before the interior in a call: "-1, 32" gives dimension -1 and interior 32. A vehicle's
  // single angle becomes rotZ, with rotX and rotY 0. Later arguments, such as 300.0 and {1, 2} of
  // CreateDynamicObjectEx, leave no trace in the entry.
  const CallCase cases[] = {
      {"CreateObject(1337,10.5,-3,4,0,0,90);",
       R"e(    <object id="object (1)" model="1337" interior="0" dimension="0" posX="10.5" posY="-3" posZ="4" rotX="0" rotY="0" rotZ="90" />)e"},
      {"tmpobjid = CreateDynamicObject(19376, 1762.237304, -2507.654785, 12.654688, 0.000000, "
       "90.000000, 0.000000, -1, 32, -1, 50.00, 50.00);",
       R"e(    <object id="object (1)" model="19376" interior="32" dimension="-1" posX="1762.237304" posY="-2507.654785" posZ="12.654688" rotX="0.000000" rotY="90.000000" rotZ="0.000000" />)e"},
      {"CreateDynamicObject(19377, 934.6, -1530.5, 20.3, 0, 90, 0, 120250, _, _, _, 500)",
       R"e(    <object id="object (1)" model="19377" interior="-1" dimension="120250" posX="934.6" posY="-1530.5" posZ="20.3" rotX="0" rotY="90" rotZ="0" />)e"},
      {"CreateDynamicObject(1,2,3,4,5,6,7)",
       R"e(    <object id="object (1)" model="1" interior="-1" dimension="-1" posX="2" posY="3" posZ="4" rotX="5" rotY="6" rotZ="7" />)e"},
      {"CreateDynamicObjectEx(1,2,3,4,5,6,7, 300.0, 200.0, {1, 2}, {3}, {-1})",
       R"e(    <object id="object (1)" model="1" interior="-1" dimension="-1" posX="2" posY="3" posZ="4" rotX="5" rotY="6" rotZ="7" />)e"},
      {"CreateVehicle(411,1,2,3,180,-1,-1,60000);",
       R"e(    <vehicle id="vehicle (1)" model="411" posX="1" posY="2" posZ="3" rotX="0" rotY="0" rotZ="180" />)e"},
      {"new veh = AddStaticVehicle(411, 1, 2, 3, 90, 037, 1);",
       R"e(    <vehicle id="vehicle (1)" model="411" color="37,1" posX="1" posY="2" posZ="3" rotX="0" rotY="0" rotZ="90" />)e"},
      {"Hq(AddStaticVehicleEx(411, 1, 2, 3, 90, 7, -1, 600, 1));",
       R"e(    <vehicle id="vehicle (1)" model="411" color="7" posX="1" posY="2" posZ="3" rotX="0" rotY="0" rotZ="90" />)e"},
      {"CreatePickup(1240, 2, 1, 2, 3);",
       R"e(    <pickup id="pickup (1)" type="health" interior="0" dimension="0" posX="1" posY="2" posZ="3" />)e"},
      {"AddStaticPickup(356, 22, 1, 2, 3, 5);",
       R"e(    <pickup id="pickup (1)" type="31" interior="0" dimension="5" posX="1" posY="2" posZ="3" />)e"},
      {"CreateDynamicPickup(1242, 1, 1, 2, 3)",
       R"e(    <pickup id="pickup (1)" type="armor" interior="-1" dimension="-1" posX="1" posY="2" posZ="3" />)e"},
      {"CreateDynamicPickup(352, 1, 1, 2, 3, 4, 5, -1, 100.0)",
       R"e(    <pickup id="pickup (1)" type="28" interior="5" dimension="4" posX="1" posY="2" posZ="3" />)e"},
      {"RemoveBuildingForPlayer(playerid, 4019, 1777.8, -1773.9, 12.5, 76.97);",
       R"e(    <removeWorldObject id="removeWorldObject (1)" radius="76.97" interior="0" model="4019" lodModel="0" posX="1777.8" posY="-1773.9" posZ="12.5" rotX="0" rotY="0" rotZ="0" />)e"},
  };
  for (const CallCase& c : cases) {
    // Comparing whole vectors also catches an extra entry, not just a wrong one.
    EXPECT_EQ(Entries(c.script), std::vector<std::string>{c.entry}) << c.script;
  }
}

// Numbers pass through as text and are not parsed and printed again: "+5" keeps its sign, "0x1A"
// stays hexadecimal and "0.000000" keeps its zeros. What goes is the blanks and parentheses around
// them, even when nested, as in "((-7.5))".
TEST(ConvertScriptLines, CopiesNumbersWithoutBlanksAndParentheses) {
  const std::pair<const char*, const char*> cases[] = {
      {"0x1A", "0x1A"},   {"+5", "+5"},         {" ( 32 ) ", "32"},         {"((-7.5))", "-7.5"},
      {"1.5e3", "1.5e3"}, {"2.0E-4", "2.0E-4"}, {"\t0.000000", "0.000000"},
  };
  for (const auto& [argument, value] : cases) {
    // The argument under test is the second one, which becomes posX.
    const std::string script = std::string("CreateObject(1, ") + argument + ", 0, 0, 0, 0, 0);";
    const std::vector<std::string> entries = Entries(script);
    ASSERT_EQ(entries.size(), 1u) << script;
    // The quotes on both sides make the match exact, so "5" would not pass for "+5", nor "0.0" for
    // "0.000000".
    EXPECT_NE(entries[0].find(std::string(" posX=\"") + value + "\" "), std::string::npos)
        << entries[0];
  }
}

// A colour is written only as decimal digits from 0 to 255. A leading zero doesn't make it octal:
// 037 gives 37, not 31. With a good first colour, a second of -1 leaves the first alone, but a
// first of -1, or a value such as 256 or 0x10 in either place, drops the whole attribute.
TEST(ConvertScriptLines, VehicleColoursInPlainDecimalOrLeftOut) {
  const std::pair<const char*, const char*> cases[] = {
      {"0, 255", R"e( color="0,255")e"},
      {"037, 1", R"e( color="37,1")e"},
      {"7, -1", R"e( color="7")e"},
      {"-1, -1", ""},
      {"256, 1", ""},
      {"1, 0x10", ""},
      {"1000, 1", ""},
      {"-1, 5", ""},
      {"(3), (4)", R"e( color="3,4")e"},
  };
  for (const auto& [colours, attribute] : cases) {
    const std::string script = std::string("CreateVehicle(400, 1, 2, 3, 4, ") + colours + ", 60);";
    const std::vector<std::string> entries = Entries(script);
    ASSERT_EQ(entries.size(), 1u) << script;
    // The whole entry is compared because a missing colour must leave no attribute at all, not an
    // empty one, and a present one must stand between model and posX.
    EXPECT_EQ(entries[0], std::string(R"e(    <vehicle id="vehicle (1)" model="400")e") +
                              attribute +
                              R"e( posX="1" posY="2" posZ="3" rotX="0" rotY="0" rotZ="4" />)e")
        << script;
  }
}

// The model is looked up by value, not by spelling: 0x14B is 4 * 16 + 11 + 256 = 331 and so gives
// type 1, just as "331" does. Models without a type of their own, such as 1239, 0 and -4, are
// written as they are. The types don't run in step with the models: 372 gives 32, but 371 gives
// 46.
TEST(ConvertScriptLines, PickupTypeFromModel) {
  const std::pair<const char*, const char*> cases[] = {
      {"1240", "health"}, {"1242", "armor"}, {"331", "1"},    {"0x14B", "1"},
      {"372", "32"},      {"371", "46"},     {"351", "27"},   {"353", "29"},  {"-4", "-4"},
      {"0", "0"},         {"1239", "1239"},  {"(346)", "22"},
  };
  for (const auto& [model, type] : cases) {
    const std::string script = std::string("CreatePickup(") + model + ", 22, 1, 2, 3);";
    const std::vector<std::string> entries = Entries(script);
    ASSERT_EQ(entries.size(), 1u) << script;
    EXPECT_NE(entries[0].find(std::string(" type=\"") + type + "\" "), std::string::npos)
        << entries[0];
  }
}

// Objects and vehicles are counted apart, and both counts run on across lines: the last call is
// the fifth entry but only "object (3)". The entries keep the order of the calls and are not
// grouped by kind.
TEST(ConvertScriptLines, NumbersEachKindOnInOutputOrder) {
  EXPECT_EQ(
      Entries("CreateObject(1,0,0,0,0,0,0); CreateVehicle(2,0,0,0,0,-1,-1,0);\n"
              "CreateObject(3,0,0,0,0,0,0);\n"
              "CreateVehicle(4,0,0,0,0,-1,-1,0); CreateObject(5,0,0,0,0,0,0);"),
      (std::vector<std::string>{
          R"e(    <object id="object (1)" model="1" interior="0" dimension="0" posX="0" posY="0" posZ="0" rotX="0" rotY="0" rotZ="0" />)e",
          R"e(    <vehicle id="vehicle (1)" model="2" posX="0" posY="0" posZ="0" rotX="0" rotY="0" rotZ="0" />)e",
          R"e(    <object id="object (2)" model="3" interior="0" dimension="0" posX="0" posY="0" posZ="0" rotX="0" rotY="0" rotZ="0" />)e",
          R"e(    <vehicle id="vehicle (2)" model="4" posX="0" posY="0" posZ="0" rotX="0" rotY="0" rotZ="0" />)e",
          R"e(    <object id="object (3)" model="5" interior="0" dimension="0" posX="0" posY="0" posZ="0" rotX="0" rotY="0" rotZ="0" />)e",
      }));
  // A script without a call to convert is no error: it gives the bare frame, whether it is empty
  // or holds other code.
  EXPECT_EQ(Convert("").lines, (std::vector<std::string>{"<map>", "</map>"}));
  EXPECT_EQ(Convert("main() { print(\"hi\"); }\n").lines,
            (std::vector<std::string>{"<map>", "</map>"}));
}

// The models of the entries a script gives, in order.
std::vector<std::string> Models(std::string_view script) {
  std::vector<std::string> models;
  for (const std::string& entry : Entries(script)) {
    // The 8 skips the characters of ` model="`, so that start stands on the first digit. The entry
    // must have a model attribute, which pickup entries lack; they carry a type instead, so
    // scripts for this helper use the other calls.
    const std::size_t start = entry.find(" model=\"") + 8;
    models.push_back(entry.substr(start, entry.find('"', start) - start));
  }
  return models;
}

TEST(ConvertScriptLines, ReadsCallsAsAScannerDoes) {
  // Calls with model 1 mostly mark what must be passed over: comments, literals, a literal
  // continued by a backslash, and longer names that contain CreateObject. A blank before the
  // parenthesis is allowed, but a name without one is no call. In the nested cases the outer call
  // comes first though the inner one closes earlier, so an entry's place is set by where its call
  // starts.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"// CreateObject(1,0,0,0,0,0,0);\nCreateObject(2,0,0,0,0,0,0);", {"2"}},
      {"/* CreateObject(1,0,0,0,0,0,0);\n CreateObject(3,0,0,0,0,0,0); */ "
       "CreateObject(2,0,0,0,0,0,0);",
       {"2"}},
      {"print(\"CreateObject(1,0,0,0,0,0,0)\"); CreateObject(2,0,0,0,0,0,0);", {"2"}},
      {"print(\"a \\\" CreateObject(1,0,0,0,0,0,0)\"); CreateObject(2,0,0,0,0,0,0);", {"2"}},
      {"x = ')'; CreateObject(2,0,0,0,0,0,0);", {"2"}},
      {"print(\"one \\\nCreateObject(1,0,0,0,0,0,0)\");\nCreateObject(2,0,0,0,0,0,0);", {"2"}},
      {"MyCreateObject(1,0,0,0,0,0,0); @CreateObject(1,0,0,0,0,0,0); CreateObject_(1,0,0,0,0,0,0);"
       " CreateObject  (2,0,0,0,0,0,0); CreateObject;",
       {"2"}},
      {"CreateObject(1,0,0,0,0,0,0); CreateObject(2,0,0,0,0,0,0);CreateObject(3,0,0,0,0,0,0)",
       {"1", "2", "3"}},
      {"CreateObject(\n  1, // model\n  0, 0, /* where\n it stands */ 0,\n  0, 0, 0\n);", {"1"}},
      {"SetObjectMaterial(CreateObject(1,0,0,0,0,0,0), 0, 1, \"a\", \"b\");", {"1"}},
      {"CreateObject(1,0,0,0,0,0,0, GetDistance(a, b)); CreateObject(2,0,0,0,0,0,0, x[1])",
       {"1", "2"}},
      {"CreateObject(1,0,0,0,0,0,0, CreateObject(2,0,0,0,0,0,0))", {"1", "2"}},
      {"CreateObject(1,0,0,0,0,0,0, Foo(CreateObject(2,0,0,0,0,0,0),\nCreateObject(3,0,0,0,0,0,0)"
       "), CreateObject(4,0,0,0,0,0,0)); CreateObject(5,0,0,0,0,0,0);",
       {"1", "2", "3", "4", "5"}},
  };
  for (const auto& [script, models] : cases) EXPECT_EQ(Models(script), models) << script;
}

// Long lines are scanned a block of bytes at a time: what matters is found wherever it falls
// within a block, and the bytes it is told apart from change nothing.
TEST(ConvertScriptLines, ReadsCallsWhereverTheyFallInALongLine) {
  // The filler is repeated in front of the text to shift it along the line; the models are the
  // same for every shift.
  struct Case {
    char filler;
    const char* text;
    std::vector<std::string> models;
  };
  // Fillers that can be part of a name swallow the call they touch: "xCreateObject" is another
  // name, so only model 2 is left. After the dashes the '#' is not the first thing on its line, so
  // it starts no directive and the call behind it is read.
  const Case cases[] = {
      {' ', "CreateObject(1,0,0,0,0,0,0); AddStaticVehicle(411, 0, 0, 0, 0, 1, 2)", {"1", "411"}},
      {'x', "CreateObject(1,0,0,0,0,0,0); CreateObject(2,0,0,0,0,0,0)", {"2"}},
      {'_', "CreateObject(1,0,0,0,0,0,0); CreateObject(2,0,0,0,0,0,0)", {"2"}},
      {'-', " # CreateObject(1, (0), 0,0,0,0,0 , x[1], {2}) ", {"1"}},
      {'&', " // CreateObject(1,0,0,0,0,0,0)", {}},
      {'Y', " \"CreateObject(1,0,0,0,0,0,0)\" CreateObject(2,0,0,0,0,0,0)", {"2"}},
      {'y',
       " '(' CreateDynamicObjectEx(3,0,0,0,0,0,0) /* CreateObject(1,0,0,0,0,0,0) */ "
       "RemoveBuildingForPlayer(0, 5, 1, 2, 3, 4)",
       {"3", "5"}},
  };
  for (const Case& c : cases) {
    // Starts at 1 because the results depend on the filler: with none, the first call of the 'x'
    // and '_' cases would be a real one and give model 1 too.
    for (std::size_t before = 1; before < 80; ++before) {
      const std::string line = std::string(before, c.filler) + c.text;
      EXPECT_EQ(Models(line), c.models) << line;
    }
  }
}

TEST(ConvertScriptLines, ConstantsStandForTheirNumbers) {
  // A name takes the value in force where the call stands: the same A gives 1 above its second
  // definition and 2 below it. Parentheses and a comment in the definition don't become part of
  // the value.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"#define WALL 19376\nCreateObject(WALL,0,0,0,0,0,0);", {"19376"}},
      {"#define WALL (19376) // a wall\nCreateObject(WALL,0,0,0,0,0,0);", {"19376"}},
      {"  #  define WALL 1 /* first */\n#define WALL 2\nCreateObject((WALL),0,0,0,0,0,0);", {"2"}},
      {"#define A 1\nCreateObject(A,0,0,0,0,0,0);\n#define A 2\nCreateObject(A,0,0,0,0,0,0);",
       {"1", "2"}},
  };
  for (const auto& [script, models] : cases) EXPECT_EQ(Models(script), models) << script;

  // After #undef the name is unknown again, and the message quotes the argument as the script
  // writes it.
  EXPECT_EQ(Convert("#define A 1\n#undef A\nCreateObject(A,0,0,0,0,0,0);").error,
            "'A' is not a number");
  // A new definition that is no number still replaces the old one, so A must not fall back to 1.
  EXPECT_EQ(Convert("#define A 1\n#define A B\nCreateObject(A,0,0,0,0,0,0);").error,
            "'A' is not a number");
  // A macro with parameters is not a constant, even if its body is a number.
  EXPECT_EQ(Convert("#define A(%0) 1\nCreateObject(A,0,0,0,0,0,0);").error, "'A' is not a number");
  // Definitions work only downwards, so one below the call comes too late.
  EXPECT_EQ(Convert("CreateObject(A,0,0,0,0,0,0);\n#define A 1").error, "'A' is not a number");
  EXPECT_EQ(Convert("/*\n#define A 1\n*/\nCreateObject(A,0,0,0,0,0,0);").error,
            "'A' is not a number");
  // A call in the body of a #define is not a call made there: model 9 gives no entry.
  EXPECT_EQ(Models("#define OBJ CreateObject(9,0,0,0,0,0,0)\nCreateObject(1,0,0,0,0,0,0);"),
            std::vector<std::string>{"1"});
}

struct ErrorCase {
  const char* script;
  const char* message;
  std::size_t line;     // where the failing call starts
  std::size_t entries;  // entries kept before it
};

TEST(ConvertScriptLines, ErrorsStopTheMapAtTheFailingCall) {
  // Among the limits shown: an expression such as "a + 1" is not worked out, and a fraction needs
  // digits before its dot. An exponent alone is not enough either: "1e3" fails here, though
  // "1.5e3" is accepted elsewhere. Pickup models 28 and 46 are refused because those are the types
  // that models 352 and 371 give, so written as a type they would mean another pickup.
  const ErrorCase cases[] = {
      {"CreateObject(1,0,0,0,0,0,0);\nCreateObject(1,x,0,0,0,0,0);", "'x' is not a number", 1, 1},
      {"CreateObject(1,0,0,0,0,0,0);\n\nCreateObject(1, a + 1 ,0,0,0,0,0);",
       "'a + 1' is not a number", 2, 1},
      {"CreateDynamicObjectEx(1,0,0,0,0,0,{1})", "'{1}' is not a number", 0, 0},
      {"CreateObject(_,0,0,0,0,0,0)", "'_' is not a number", 0, 0},
      {"CreateObject(1,0,0,0,0,0,1e3)", "'1e3' is not a number", 0, 0},
      {"CreateObject(1,0,0,0,0,0,.5)", "'.5' is not a number", 0, 0},
      {"CreateObject(1,0,0,0,0,0,\"7\")", "'\"7\"' is not a number", 0, 0},
      {"CreateDynamicObject(1,0,0,0,0,0,0,w)", "'w' is not a number", 0, 0},
      {"CreateVehicle(1,0,0,0,0,red,1,0)", "'red' is not a number", 0, 0},
      {"CreateObject(1, 2, 3, 4, 5);", "CreateObject: 7 arguments needed, 5 given", 0, 0},
      {"CreateObject();", "CreateObject: 7 arguments needed, 0 given", 0, 0},
      {"AddStaticVehicle(1,2,3,4,5,6)", "AddStaticVehicle: 7 arguments needed, 6 given", 0, 0},
      {"CreatePickup(1,2,3,4)", "CreatePickup: 5 arguments needed, 4 given", 0, 0},
      {"RemoveBuildingForPlayer(playerid,1,2,3,4)",
       "RemoveBuildingForPlayer: 6 arguments needed, 5 given", 0, 0},
      {"CreateObject(1,0,0,0,0,0,0);\nCreateObject(1,\n0,0,0,0,0,0;\n",
       "CreateObject: no closing parenthesis", 1, 1},
      {"CreatePickup(1240.0,2,0,0,0)", "'1240.0' is not a whole number", 0, 0},
      {"CreatePickup(5,2,0,0,0)", "no pickup type gives model 5", 0, 0},
      {"CreatePickup(46,2,0,0,0)", "no pickup type gives model 46", 0, 0},
      {"CreatePickup(28,2,0,0,0)", "no pickup type gives model 28", 0, 0},
      {"CreatePickup(0x7FFFFFFFFF,2,0,0,0)", "no pickup type gives model 0x7FFFFFFFFF", 0, 0},
      {"CreatePickup(x,2,0,0,0)", "'x' is not a number", 0, 0},
      // The first argument that fails, by place, is the one reported.
      {"CreateObject(1,0,0,0,b,0,c)", "'b' is not a number", 0, 0},
      // Calls are kept by where they start: the outer call comes first.
      {"CreateObject(1,0,0,0,0,0,0, CreateObject(x,0,0,0,0,0,0));", "'x' is not a number", 0, 1},
      {"CreateObject(1,0,0,0,0,0,y, CreateObject(x,0,0,0,0,0,0));", "'y' is not a number", 0, 0},
      {"CreateObject(1,0,0,0,0,0,0, \nCreateObject(x,0,0,0,0,0,0)",
       "CreateObject: no closing "
       "parenthesis",
       0, 0},
  };
  for (const ErrorCase& c : cases) {
    const Result result = Convert(c.script);
    EXPECT_EQ(result.error, c.message) << c.script;
    EXPECT_EQ(result.error_line, c.line) << c.script;
    // The 1 is for "<map>"; "</map>" is not written after an error. When a good outer call holds a
    // bad inner one, the outer entry is kept, which makes two lines. This is an ASSERT because
    // front() below needs a line to look at.
    ASSERT_EQ(result.lines.size(), 1 + c.entries) << c.script;
    EXPECT_EQ(result.lines.front(), "<map>");
  }
}

TEST(ConvertScriptLines, ArgumentsThatGiveNothingAreNotChecked) {
  // The names delay, siren and kind would fail as numbers, but no attribute comes from them, so
  // they pass. A colour does give one, which is why "red" in its place is an error in the test
  // above. GetPlayer("x") has to count as one argument for the removal to find its model in the
  // second.
  EXPECT_EQ(Entries("CreateVehicle(1,0,0,0,0,-1,-1,delay, siren);"
                    "CreatePickup(1240, kind, 1, 2, 3);"
                    "RemoveBuildingForPlayer(GetPlayer(\"x\"), 5, 1, 2, 3, 4);")
                .size(),
            3u);
}

// Lines of plain calls are read from the positions of a few of their bytes; every other line, and
// every line a ByteByByte reader reads, byte by byte. Both readings give the same entries and
// errors, also on lines that only look plain.
Result ReadWith(ScriptReader& reader, std::string_view script) {
  // The entries of all lines are gathered in one string, outside the try block, so that what was
  // written before an error is compared too.
  const TextLines lines(script);
  Result result;
  std::string entries;
  try {
    for (std::size_t i = 0; i < lines.LineCount(); ++i) reader.ReadLine(lines.Line(i), entries);
    // Only after the last line is it certain that an open call is never closed, so Finish has to
    // follow the loop for that error to be raised. An error from a line skips it.
    reader.Finish();
  } catch (const ConversionError& error) {
    result.error = error.message();
    result.error_line = error.line_index();
  }
  result.lines = {entries};
  return result;
}

// Checks only that the two readings agree; what the right entries are is the business of the
// ConvertScriptLines tests.
TEST(ScriptReader, PlainLinesReadAsByteByByte) {
  // The model has 121 digits, more than a built-in integer can hold, and makes a single argument
  // that spreads over a long stretch of the line.
  const std::string long_call = "CreateObject(1" + std::string(120, '0') + ", 2, 3, 4, 5, 6, 7);";
  // The first scripts are plain calls; most of the others change one detail that a reader looking
  // at only a few bytes could miss, such as a blank inside a number or a second dot. Some of them
  // must fail, and then both readers have to fail alike.
  const char* const scripts[] = {
      "CreateDynamicObject(16214,1670.33541,2634.76677,-415.80858,164,150,329,0,0);\n"
      "CreateVehicle(890,-1882.43873,-2445.96843,-2119.46464,0,12,126,60000);\n"
      "CreateDynamicPickup(356,22,444.70564,-2679.82473,-50.56104,0,0);\n"
      "RemoveBuildingForPlayer(playerid,4019,1777.8,-1773.9,12.5,76.97);",
      "\ttmpobjid = CreateDynamicObject( 19376, 1762.237304,\t-2507.654785, +12.6, 0, 90, 0, -1, "
      "32, -1, 50.00, 50.00 );",
      "CreateObject(1,2,3,4,5,6,7); CreateObject(8,9,10,11,12,13,14); // two\nx = (1); "
      "AddStaticVehicle(411,1,2,3,90,037,255) ) ]",
      "CreateObject(1 ,2,3,4,5,6,7);",            // a blank after a number
      "CreateObject(1 2,3,4,5,6,7,8);",           // a blank within one
      "CreateObject(1,,3,4,5,6,7);",              // an empty argument
      "CreateObject(1, ,3,4,5,6,7);",             // a blank one
      "CreateObject(1.,2,3,4,5,6,7);",            // no digit after the dot
      "CreateObject(.5,2,3,4,5,6,7);",            // none before it
      "CreateObject(1.2.3,2,3,4,5,6,7);",         // two dots
      "CreateObject(--1,2,3,4,5,6,7);",           // two signs
      "CreateObject(1-,2,3,4,5,6,7);",            // a sign after the digits
      "CreateObject(-,2,3,4,5,6,7);",             // a sign alone
      "CreateObject(1e5,0x1F,3,4,5,6,7);",        // an exponent and hexadecimal digits
      "CreateObject(WALL,2,3,4,5,6,7);",          // a name
      "CreateDynamicObject(1,2,3,4,5,6,7,_,_);",  // defaults
      "CreateObject(1,2,3,4,5,6);",               // too few arguments
      "CreateObject();",                          // none
      "CreateObject(1/2,2,3,4,5,6,7);",           // a division
      "CreateObject(1,2,3,4,5,6,7) /* a */ x;",   // a comment after the call
      "CreateObject(1,2,3,4,5,6,7); \"(\"",       // a literal after it
      "  # define WALL 5\nCreateObject(WALL,2,3,4,5,6,7);",
      "x = 1; # not a directive\nCreateObject(1,2,3,4,5,6,7);",
      "CreateObject(1,2,3,\n4,5,6,7);",     // over two lines
      "CreateObject(1,2,3,4,5,6,7",         // never closed
      "Foo(CreateObject(1,2,3,4,5,6,7));",  // inside another call
      "CreateObject(1,2,3,4,5,6,[7]);",     // a bracket within
      "xCreateObject(1,2,3,4,5,6,7); CreateObjectEx(1,2,3,4,5,6,7);",
      "CreatePickup(1240.5,2,1,2,3);",  // a model that is no whole number
      "CreatePickup(1,2,1,2,3);",       // a model no type gives
      "AddStaticVehicleEx(411,1,2,3,90,256,1,0); AddStaticVehicleEx(411,1,2,3,90,1,-1,0);",
  };
  std::vector<std::string> all(std::begin(scripts), std::end(scripts));
  all.push_back(long_call);
  // The 200 blanks put the two calls far apart on one line, with nothing to find in between.
  all.push_back("CreateObject(1,2,3,4,5,6,7);" + std::string(200, ' ') +
                "CreateObject(1,2,3,4,5,6,7);");
  for (const std::string& script : all) {
    // Both readers are made anew for each script, since a reader carries its id counts and
    // constants from line to line: a WALL defined by one script would otherwise still hold in the
    // next.
    ScriptReader plain;
    ScriptReader byte_by_byte{ScriptReader::ByteByByte{}};
    const Result expected = ReadWith(byte_by_byte, script);
    const Result result = ReadWith(plain, script);
    // The entries are compared even when the script fails, so both readings must also stop after
    // the same output.
    EXPECT_EQ(result.lines, expected.lines) << script;
    EXPECT_EQ(result.error, expected.error) << script;
    EXPECT_EQ(result.error_line, expected.error_line) << script;
  }
}

}  // namespace
}  // namespace conversion
