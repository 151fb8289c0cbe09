// Each shipped format's output on the sample maps, pasted where the format's comment says it
// goes, against includes of our own that declare the calls it writes with the tags the game
// reads: every call declared, as many arguments as it takes, a number with a point wherever a
// Float: is read, arrays declared before they are used and as large as the places they are given,
// callbacks declared and returning 1. The script language's compiler is not run: this reading
// knows only the forms these lines take (script_check.h).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/format.h"
#include "conversion/lines.h"
#include "conversion/map/attribute_reader.h"
#include "conversion/stream.h"
#include "round_trip.h"
#include "script_check.h"

namespace conversion {
namespace {

namespace fs = std::filesystem;
using script_check::Declaration;
using script_check::Problems;
using Strings = std::vector<std::string>;

const fs::path kScripts = fs::path(VTC_SOURCE_DIR) / "tests/conversion/format/scripts";

std::vector<Declaration> Declarations(const std::vector<std::string_view>& includes) {
  std::vector<Declaration> declared;
  for (const std::string_view include : includes) {
    const std::vector<Declaration> more =
        script_check::ReadDeclarations(round_trip::ReadFile(kScripts / include));
    EXPECT_FALSE(more.empty()) << include;
    declared.insert(declared.end(), more.begin(), more.end());
  }
  return declared;
}

// What map2script writes for the maps `inputs` by `format`, on two threads.
std::string Output(const Format& format, const Strings& inputs) {
  StreamConverter converter(2, 512);
  std::size_t current = 0;
  std::size_t at = 0;
  const auto read = [&](std::size_t input, std::span<char> buffer) -> std::optional<std::size_t> {
    if (input != current) {
      current = input;
      at = 0;
    }
    const std::size_t count = std::min(buffer.size(), inputs[input].size() - at);
    std::memcpy(buffer.data(), inputs[input].data() + at, count);
    at += count;
    return count;
  };
  std::string written;
  converter.ConvertByFormat(
      inputs.size(), read,
      [&written](std::string_view more) {
        written.append(more);
        return true;
      },
      format);
  return written;
}

// The lines of a text, each with its line break.
Strings LinesOf(std::string_view text) {
  Strings lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end + 1 - start));
    start = end + 1;
  }
  return lines;
}

std::string Function(std::string_view head, std::string_view body) {
  return std::string(head) + "\n{\n" + std::string(body) + "return 1;\n}\n";
}

// Where a shipped format's comment says its lines go: the output up to the line that holds
// `split` (that one included) in `first`, the rest in `second`, each the head of a public
// function, or empty for the file's own scope. With `destroys`, the map is taken down over its
// arrays as the comment shows it, where the arrays are declared.
struct Paste {
  std::string_view format;
  std::vector<std::string_view> includes;
  std::string_view split;
  std::string_view first;
  std::string_view second;
  bool destroys = false;
};

const Paste kPastes[] = {
    {"filterscript", {"game_library.inc"}, "", "", ""},
    {"array",
     {"game_library.inc"},
     "these lines go where the script makes it",
     "",
     "public OnGameModeInit()",
     true},
    {"streamer",
     {"game_library.inc", "streaming_addon.inc"},
     "belong in OnPlayerConnect",
     "public OnGameModeInit()",
     "public OnPlayerConnect(playerid)"},
    {"race", {"game_library.inc", "race_script.inc"}, "", "public OnGameModeInit()", ""},
};

std::string Pasted(const Paste& paste, std::string_view output) {
  std::string first;
  std::string second;
  bool past = false;
  for (const std::string& line : LinesOf(output)) {
    (past ? second : first) += line;
    if (!paste.split.empty() && line.find(paste.split) != std::string::npos) past = true;
  }
  EXPECT_TRUE(paste.split.empty() || past) << paste.format << ": no line says where the rest goes";
  std::string script = paste.first.empty() ? first : Function(paste.first, first);
  if (!paste.second.empty()) script += Function(paste.second, second);
  if (paste.destroys) {
    // for (new i = 0; i < sizeof gMapObjects; i++) DestroyObject(gMapObjects[i]); and so on, under
    // the #if of each array's declaration.
    const std::pair<std::string_view, std::string_view> kDestroys[] = {
        {"gMapObjects", "DestroyObject"},
        {"gMapVehicles", "DestroyVehicle"},
        {"gMapPickups", "DestroyPickup"}};
    std::string exit;
    const Strings lines = LinesOf(first);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      for (const auto& [array, destroy] : kDestroys) {
        if (!lines[i].starts_with("new " + std::string(array) + "[")) continue;
        const bool guarded = lines[i - 1].starts_with("#if ");
        exit += (guarded ? lines[i - 1] : "") + "for (new i = 0; i < sizeof " + std::string(array) +
                "; i++) " + std::string(destroy) + "(" + std::string(array) + "[i]);\n" +
                (guarded ? "#endif\n" : "");
      }
    }
    script += Function("public OnGameModeExit()", exit);
  }
  return script;
}

// The samples one at a time and all together, the quarter without each kind of entry in turn,
// and a map of no entry.
std::vector<Strings> Maps() {
  const fs::path samples = fs::path(VTC_SOURCE_DIR) / "samples";
  std::vector<Strings> maps;
  Strings all;
  for (const char* name : {"example.map", "race.map", "quarter.map"}) {
    all.push_back(round_trip::ReadFile(samples / name));
    maps.push_back({all.back()});
  }
  maps.push_back(all);
  const std::string quarter = all.back();
  for (const char* kind : {"object", "vehicle", "pickup", "removeWorldObject", "ped"}) {
    std::string without;
    for (const std::string& line : LinesOf(quarter)) {
      if (detail::FirstStartTagName(line) != kind) without += line;
    }
    EXPECT_NE(without, quarter) << kind;
    maps.push_back({without});
  }
  maps.push_back({"<map>\n</map>\n"});
  return maps;
}

TEST(ShippedScripts, EachFormatsOutputCompilesWhereItsCommentSaysItGoes) {
  const std::vector<Strings> maps = Maps();
  for (const ShippedFormat& shipped : ShippedFormats()) {
    const Format format = Format::Compile(shipped.text);
    const Paste* paste = nullptr;
    for (const Paste& known : kPastes) {
      if (known.format == shipped.name) paste = &known;
    }
    if (shipped.name == "values") continue;  // no script: its own test below
    ASSERT_NE(paste, nullptr) << shipped.name << " is not checked";
    const std::vector<Declaration> declared = Declarations(paste->includes);
    for (std::size_t m = 0; m < maps.size(); ++m) {
      const std::string output = Output(format, maps[m]);
      const std::string script = Pasted(*paste, output);
      EXPECT_EQ(Problems(script, declared), Strings{}) << shipped.name << ", map " << m << ":\n"
                                                       << script;
      if (shipped.name == "filterscript") {
        // Its first line asks for the game library's #include line above it.
        const std::string first = LinesOf(output).at(0);
        EXPECT_TRUE(first.starts_with("// ") && first.find("#include") != std::string::npos)
            << first;
      }
    }
  }
}

// The values format writes no script: each line is nine numbers separated by blanks, whole but
// for the position and the rotation, which have a point.
TEST(ShippedScripts, ValuesAreNineNumbersALine) {
  const Format format = Format::Compile(FindShippedFormat("values")->text);
  std::size_t lines = 0;
  for (const Strings& map : Maps()) {
    for (const std::string& line : LinesOf(Output(format, map))) {
      ++lines;
      Strings fields;
      for (std::size_t start = 0; start < line.size() - 1;) {
        const std::size_t end = std::min(line.find(' ', start), line.size() - 1);
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
      }
      ASSERT_EQ(fields.size(), 9u) << line;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const bool fraction = i >= 1 && i <= 6;
        const std::string& field = fields[i];
        const std::size_t digits = field.find_first_not_of('-');
        EXPECT_TRUE(digits <= 1 && digits < field.size() &&
                    field.find_first_not_of("0123456789.", digits) == std::string::npos &&
                    (field.find('.') != std::string::npos) == fraction)
            << field << " in " << line;
      }
    }
  }
  EXPECT_GT(lines, 10u);
}

// The reading finds what the compiler refuses or warns about, each at its line.
TEST(ShippedScripts, TheCheckFindsWhatTheCompilerWouldRefuse) {
  const std::vector<Declaration> declared = script_check::ReadDeclarations(
      "native O(model, Float:x, w = 0);\n"
      "native K(const kind[]);\n"
      "forward OnInit();\n"
      "forward OnJoin(playerid);\n");
  const std::string fine =
      "// a comment\n"
      "#if 2 > 0\n"
      "new gA[2];\n"
      "#endif\n"
      "#if 0 > 0\n"
      "new gB[0];\n"
      "X();\n"
      "#endif\n"
      "public OnInit()\n"
      "{\n"
      "gA[0] = O(1, 2.5); // O(x)\n"
      "gA[1] = O(-1, -0.0, 3);\n"
      "K(\"nitro\");\n"
      "for (new i = 0; i < sizeof gA; i++) O(gA[i], 1.0);\n"
      "return 1;\n"
      "}\n"
      "public OnJoin(playerid)\n"
      "{\n"
      "O(playerid, 1.0);\n"
      "return 1;\n"
      "}\n";
  EXPECT_EQ(Problems(fine, declared), Strings{});
  const std::pair<std::string, std::string> cases[] = {
      {"public OnInit()\n{\nP(1);\nreturn 1;\n}\n", "3: undefined symbol: P"},
      {"public OnInit()\n{\nO(1);\nreturn 1;\n}\n",
       "3: number of arguments does not match definition: O(1)"},
      {"public OnInit()\n{\nO(1, 2.0, 3, 4);\nreturn 1;\n}\n",
       "3: number of arguments does not match definition: O(1, 2.0, 3, 4)"},
      {"public OnInit()\n{\nO(1, 2);\nreturn 1;\n}\n",
       "3: warning: tag mismatch: O argument 2 is 2"},
      {"public OnInit()\n{\nO(1, 2e1);\nreturn 1;\n}\n",
       "3: warning: tag mismatch: O argument 2 is 2e1"},
      {"public OnInit()\n{\nO(1.0, 2.0);\nreturn 1;\n}\n",
       "3: warning: tag mismatch: O argument 1 is 1.0"},
      {"public OnInit()\n{\nO(x, 2.0);\nreturn 1;\n}\n", "3: undefined symbol: x, O argument 1"},
      {"public OnInit()\n{\nK(nitro);\nreturn 1;\n}\n", "3: argument type mismatch: K argument 1"},
      {"public OnInit()\n{\ngA[0] = O(1, 2.0);\nreturn 1;\n}\n", "3: undefined symbol: gA"},
      {"new gA[1];\npublic OnInit()\n{\ngA[0] = O(1, 2.0);\ngA[1] = O(1, 2.0);\nO(gA[0], 1.0);\n"
       "return 1;\n}\n",
       "5: array index out of bounds: gA[1]"},
      {"new gA[0];\n", "1: invalid array size: gA"},
      {"new gA[2];\npublic OnInit()\n{\ngA[0] = O(1, 2.0);\nO(gA[0], 1.0);\nreturn 1;\n}\n",
       "7: gA[1] is given a value 0 times"},
      {"new gA[1];\npublic OnInit()\n{\ngA[0] = O(1, 2.0);\nreturn 1;\n}\n",
       "6: warning: symbol is never read: gA"},
      {"new gA[1];\nnew gA[1];\npublic OnInit()\n{\ngA[0] = O(1, 2.0);\nO(gA[0], 1.0);\nreturn "
       "1;\n}\n",
       "2: symbol already defined: gA"},
      {"public OnOther()\n{\nreturn 1;\n}\n",
       "1: public function lacks forward declaration: OnOther"},
      {"public OnJoin()\n{\nreturn 1;\n}\n", "1: function heading differs from prototype: OnJoin"},
      {"public OnInit()\n{\nO(1, 2.0);\n}\n", "4: the function does not end in return 1;"},
      {"public OnInit()\n{\nreturn 1;\nO(1, 2.0);\n}\n", "4: warning: unreachable code"},
      {"public OnInit()\n{\nO(1, 2.0);\n  return 1;\n}\n", "4: warning: loose indentation"},
      {"O(1, 2.0);\n", "1: code outside a function: O(1, 2.0);"},
      {"#if 1 > 0\n", "1: #if without #endif"},
      {"public OnInit()\n{\nreturn 1;\n", "3: a function is not closed"},
      {"public OnInit()\n{\nfor (new i = 0; i < sizeof gZ; i++) O(i, 1.0);\nreturn 1;\n}\n",
       "3: undefined symbol: gZ"},
  };
  for (const auto& [script, problem] : cases) {
    EXPECT_EQ(Problems(script, declared), Strings{problem}) << script;
  }
}

}  // namespace
}  // namespace conversion
