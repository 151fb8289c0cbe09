// Calls read back into map entries by a format: which rule reads which call, the entries they
// give, their faults, and the way from a map to calls and back with every shipped format.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "conversion/format.h"
#include "conversion/format/format_tables.h"
#include "conversion/lines.h"
#include "conversion/script/call_table.h"
#include "conversion/script/script_reader.h"
#include "conversion/scripts.h"
#include "round_trip.h"
#include "vector_sink.h"

namespace conversion {
namespace {

using detail::CallTable;
using detail::ReadBackCall;
using detail::ScriptReader;

namespace fs = std::filesystem;

// A read-back call as "NAME[element] needs N: attribute=source …", the source "#n" for an
// argument (":DEFAULT" after it), "type#n" and "color#n,m".
std::string Describe(const Format& format, const ReadBackCall& call) {
  std::string text = call.name;
  text.append("[").append(format.tables().elements[call.element].name).append("] needs ");
  text.append(std::to_string(call.needed)).append(":");
  for (const ReadBackCall::Attribute& attribute : call.attributes) {
    text.append(" ").append(attribute.name).append("=");
    if (attribute.source == ReadBackCall::Attribute::kPickupType) text.append("type");
    if (attribute.source == ReadBackCall::Attribute::kColours) text.append("color");
    text.append("#").append(std::to_string(attribute.argument));
    if (attribute.source == ReadBackCall::Attribute::kColours) {
      text.append(",").append(std::to_string(attribute.second));
    }
    if (attribute.fallback) text.append(":").append(*attribute.fallback);
  }
  return text;
}

std::vector<std::string> Calls(std::string_view format_text) {
  const Format format = Format::Compile(format_text);
  std::vector<std::string> calls;
  for (const ReadBackCall& call : format.tables().read_back_calls)
    calls.push_back(Describe(format, call));
  return calls;
}

using Strings = std::vector<std::string>;

TEST(FormatReadBack, EachRuleReadsTheFirstCallThatHoldsAllItsPlaceholders) {
  const std::pair<std::string, Strings> cases[] = {
      {"object: F({model}, {posX:f}, {rotZ:f|0}, 300.0); // {id|}",
       {"F[object] needs 2: model=#1 posX=#2 rotZ=#3:0"}},
      {"ped: gActors[{@i}] = CreateActor ( {model} ,{posX} );",
       {"CreateActor[ped] needs 2: model=#1 posX=#2"}},
      {"o: Hq(F({a}, {b}))", {"F[o] needs 2: a=#1 b=#2"}},
      {"o: F({a}, G(1, (2)), [3, {4}], \"x, y\", {b})", {"F[o] needs 5: a=#1 b=#5"}},
      {"o: F({a}+1)", {}},
      {"o: F(\"{a}\")", {}},
      {"o: F({a}) G({b})", {}},
      {"o: // F({a})", {}},
      {"o: 1F({a})", {}},
      // Where the script reader would read no call: in a literal or a block comment, after '@',
      // on a directive's line, or with the line leaving open what hides the next.
      {"o: \"F(1, 2)\"; /* F(3) */ G({a})", {"G[o] needs 1: a=#1"}},
      {"o: x@F({a})", {}},
      {"o: a[{@i}F({a})", {}},
      {"o:   #emit F({a})", {}},
      {"o: F({a}) /*", {}},
      {"o: F({a}) '\\", {}},
      {"o: F()", {"F[o] needs 0:"}},
      {"v: V({@color1}, {@n}, {@color2|-1}, {@pickupModel})",
       {"V[v] needs 4: color=color#1,3 type=type#4"}},
      {"o: F({id}, {a}, {a}, {b|0}, 5)", {"F[o] needs 3: a=#2 b=#4:0"}},
      // The first rule in the format's order reads a name; a call of its own for each rule.
      {"b: G({x})\na: F({y})\nb: F({z})\na: H({y})",
       {"G[b] needs 1: x=#1", "F[a] needs 1: y=#1", "H[a] needs 1: y=#1"}},
  };
  for (const auto& [text, calls] : cases) EXPECT_EQ(Calls(text), calls) << text;

  try {
    Format::Compile("# no call\nobject: {model} {posX}\n", true);
    FAIL() << "no fault";
  } catch (const FormatError& error) {
    EXPECT_EQ(error.line(), 2u);
    EXPECT_EQ(error.message(), "no rule holds a call to read");
  }
}

struct Result {
  Strings entries;  // without the map's frame
  std::string error;
  std::size_t error_line = ConversionError::kNoLine;
};

Result Read(std::string_view format_text, std::string_view script) {
  const Format format = Format::Compile(format_text, true);
  VectorSink output;
  Result result;
  try {
    ConvertScriptLinesByFormat(TextLines(script), output, format);
    EXPECT_EQ(output.lines.back(), "</map>");
    output.lines.pop_back();
  } catch (const ConversionError& error) {
    result.error = error.message();
    result.error_line = error.line_index();
  }
  EXPECT_EQ(output.lines.front(), "<map>");
  result.entries.assign(output.lines.begin() + 1, output.lines.end());
  return result;
}

constexpr char kFormat[] =
    "object: O({model}, {posX:f}, {rotZ:f|0}, {dimension|-1}, 300.0); // {id|}\n"
    "pickup: P({@pickupModel}, 22, {posX:f})\n"
    "vehicle: V({model}, {@color1}, {@color2})\n"
    "checkpoint: c[{@i}] = C({size|4.0}, {posX})\n";

TEST(FormatReadBack, CallsGiveEntriesOfTheirElements) {
  const Result result = Read(kFormat,
                             "#define W 7\n"
                             "O(1337, 1.5, 90, 3, 300.0); // object (x) (1)\n"
                             "/* O(1, 1) */ c[0] = C(_, (2.5)); x = \"O(2, 2)\";\n"
                             "O(9, W,\n  _, _); P(1240, 22, 1.0) P(356, 1, 2)\n"
                             "V(411, 43, 1); V(412, 7, -1); V(413, 300, 1); V(414, _, 2)\n"
                             "Hq(O(5, 6)); C(8, 9, 10); O(0x10, 1.0e3)\n");
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(
      result.entries,
      (Strings{
          R"e(    <object id="object (1)" model="1337" posX="1.5" rotZ="90" dimension="3" />)e",
          R"e(    <checkpoint id="checkpoint (1)" size="4.0" posX="2.5" />)e",
          R"e(    <object id="object (2)" model="9" posX="7" rotZ="0" dimension="-1" />)e",
          R"e(    <pickup id="pickup (1)" type="health" posX="1.0" />)e",
          R"e(    <pickup id="pickup (2)" type="31" posX="2" />)e",
          R"e(    <vehicle id="vehicle (1)" model="411" color="43,1" />)e",
          R"e(    <vehicle id="vehicle (2)" model="412" color="7" />)e",
          R"e(    <vehicle id="vehicle (3)" model="413" />)e",
          R"e(    <vehicle id="vehicle (4)" model="414" />)e",
          R"e(    <object id="object (3)" model="5" posX="6" rotZ="0" dimension="-1" />)e",
          R"e(    <checkpoint id="checkpoint (2)" size="8" posX="9" />)e",
          R"e(    <object id="object (4)" model="0x10" posX="1.0e3" rotZ="0" dimension="-1" />)e",
      }));
}

TEST(FormatReadBack, FaultsStopAtTheLineWhereTheCallStarts) {
  struct Case {
    std::string script;
    std::string error;
    std::size_t line;
    std::size_t entries;
  };
  const Case cases[] = {
      {"O(1, 2);\nO(1);", "O: 2 arguments needed, 1 given", 1, 1},
      {"O(1, 2);\n\nO(1,\n x + 1);", "'x + 1' is not a number", 2, 1},
      {"O(1, 2, x);", "'x' is not a number", 0, 0},
      {"P(12.5, 22, 1);", "'12.5' is not a whole number", 0, 0},
      {"P(5, 22, 1);", "no pickup type gives model 5", 0, 0},
      {"O(1, 2", "O: no closing parenthesis", 0, 0},
  };
  for (const Case& c : cases) {
    const Result result = Read(kFormat, c.script);
    EXPECT_EQ(result.error, c.error) << c.script;
    EXPECT_EQ(result.error_line, c.line) << c.script;
    EXPECT_EQ(result.entries.size(), c.entries) << c.script;
  }
}

// Plain lines are read from a few of their bytes; every other line byte by byte. Both must give
// the same, with the calls of a format too.
TEST(FormatReadBack, PlainLinesReadAsByteByByte) {
  const Format format = Format::Compile(std::string(kFormat) + "ped: Ac({model}, {x})\n", true);
  const CallTable calls(format);
  const char* const pieces[] = {"O(", "P(", "V(",   "C(", "Ac(", "c[1] = ", "1",  "-2.5",
                                "+3", ", ", ",",    ")",  ");",  " ",       "_",  "W",
                                "//", "\n", "\r\n", "(",  "x",   "Ac (",    "\"", "1240"};
  std::mt19937 random(99);
  for (int round = 0; round < 3000; ++round) {
    std::string script = "#define W 5\n";
    for (int n = 0; n < 40; ++n) script += pieces[random() % std::size(pieces)];
    const auto read = [&](ScriptReader& reader) {
      std::string out;
      try {
        const TextLines lines(script);
        for (std::size_t i = 0; i < lines.LineCount(); ++i) reader.ReadLine(lines.Line(i), out);
        reader.Finish();
      } catch (const ConversionError& error) {
        out += "error " + error.message() + " at " + std::to_string(error.line_index());
      }
      return out;
    };
    ScriptReader plain(calls);
    ScriptReader byte_by_byte(ScriptReader::ByteByByte{}, calls);
    ASSERT_EQ(read(plain), read(byte_by_byte)) << script;
  }
}

// A rule may place a placeholder that is not read back ({@n}) further on than a call's arguments
// are ever looked at; such a call still needs all of them, and reads the same either way.
TEST(FormatReadBack, CallsThatNeedMoreArgumentsThanAreReadBackRead) {
  std::string rule = "object: f({a}";
  std::string call = "f(1";
  for (int argument = 2; argument < 40; ++argument) {
    rule += ", 0";
    call += ",0";
  }
  const Format format = Format::Compile(rule + ", {@n});\n", true);
  const CallTable calls(format);
  for (const std::string& line : {call + ",5);", call + ");"}) {
    const auto read = [&line](ScriptReader reader) {
      std::string out;
      try {
        reader.ReadLine(line, out);
        reader.Finish();
      } catch (const ConversionError& error) {
        out += "error " + error.message();
      }
      return out;
    };
    const std::string plain = read(ScriptReader(calls));
    EXPECT_EQ(plain, read(ScriptReader(ScriptReader::ByteByByte{}, calls))) << line;
    EXPECT_EQ(plain, line.ends_with(",5);") ? "    <object id=\"object (1)\" a=\"1\" />\n"
                                            : "error f: 40 arguments needed, 39 given")
        << line;
  }
}

// A shipped format's rules that can be read back, without their comments, or with a comment of
// the entry's id and model after each.
std::string ReadableRules(const ShippedFormat& shipped, bool commented) {
  const Format format = Format::Compile(shipped.text);
  std::string text;
  const TextLines lines(shipped.text);
  for (std::size_t i = 0; i < lines.LineCount(); ++i) {
    const bool read =
        std::any_of(format.tables().read_back_calls.begin(), format.tables().read_back_calls.end(),
                    [i](const ReadBackCall& call) { return call.rule_line == i + 1; });
    if (!read) continue;
    const std::string_view line = lines.Line(i);
    text.append(line.substr(0, line.find(" //")))
        .append(commented ? " // {id|none} {model|}" : "")
        .push_back('\n');
  }
  return text;
}

// Every shipped format that reads back, over the sample maps and the fuzz corpus's: map, calls,
// map, calls gives the same calls twice. With a comment of the entry's id on every rule, the way
// back passes over the comment, and from the map it gives, the calls are the same twice too (an
// entry's id comes back as its element and number).
TEST(FormatReadBack, MapToCallsAndBackGivesTheSameCallsWithEveryShippedFormat) {
  const std::vector<fs::path> maps = round_trip::Maps(VTC_SOURCE_DIR);
  using round_trip::BackToMap;
  using round_trip::FormatCalls;
  std::size_t formats = 0;
  for (const ShippedFormat& shipped : ShippedFormats()) {
    if (Format::Compile(shipped.text).tables().read_back_calls.empty()) continue;
    ++formats;
    const Format bare = Format::Compile(ReadableRules(shipped, false), true);
    const Format commented = Format::Compile(ReadableRules(shipped, true), true);
    ASSERT_TRUE(round_trip::ReadsBackWhole(bare)) << shipped.name;
    ASSERT_TRUE(round_trip::ReadsBackWhole(commented)) << shipped.name;
    std::size_t entries = 0;
    for (const fs::path& path : maps) {
      const std::string where = std::string(shipped.name) + " " + path.string();
      const std::string map = round_trip::PlainEntries(round_trip::ReadFile(path), commented);
      entries += TextLines(map).LineCount();
      const std::optional<std::string> calls = FormatCalls(map, bare);
      ASSERT_TRUE(calls) << where;
      const std::optional<std::string> back = BackToMap(*calls, bare);
      ASSERT_TRUE(back) << where << "\n" << *calls;
      EXPECT_EQ(FormatCalls(*back, bare), calls) << where;

      const std::optional<std::string> with_comments = FormatCalls(map, commented);
      ASSERT_TRUE(with_comments) << where;
      EXPECT_EQ(BackToMap(*with_comments, commented), back) << where;
      const std::optional<std::string> again = FormatCalls(*back, commented);
      ASSERT_TRUE(again) << where;
      EXPECT_EQ(FormatCalls(*BackToMap(*again, commented), commented), again) << where;
    }
    EXPECT_GT(entries, 5u) << shipped.name;
  }
  EXPECT_GE(formats, 3u);
}

// Every shipped format that reads back, as it stands, over the sample maps and the fuzz
// corpus's: its whole output, texts, counts and parts and all, read back and converted again
// gives the same output, from the first time where its rules hold no comment, else from the
// second (a comment's id comes back as the entry's element and number). A removal's LOD model
// comes back as a removal of its own, which writes the same line.
TEST(FormatReadBack, TheWholeOutputOfEveryShippedFormatReadsBackToTheSameOutput) {
  const std::vector<fs::path> maps = round_trip::Maps(VTC_SOURCE_DIR);
  using round_trip::BackToMap;
  using round_trip::FormatCalls;
  std::size_t formats = 0;
  for (const ShippedFormat& shipped : ShippedFormats()) {
    const Format format = Format::Compile(shipped.text);
    if (!format.reads_back()) continue;
    ++formats;
    bool comments = false;  // a placeholder in a comment, which reading back passes over
    for (const detail::FormatElement& element : format.tables().elements) {
      for (const detail::FormatRule& rule : element.rules) {
        for (const detail::TemplatePart& part : rule.parts) {
          comments = comments || (part.IsPlaceholder() && part.in_comment);
        }
      }
    }
    for (const fs::path& path : maps) {
      const std::string where = std::string(shipped.name) + " " + path.string();
      const std::string map = round_trip::PlainEntries(round_trip::ReadFile(path), format);
      std::optional<std::string> output = FormatCalls(map, format);
      ASSERT_TRUE(output) << where;
      for (int time = 0; time < 2; ++time) {
        const std::optional<std::string> back = BackToMap(*output, format);
        ASSERT_TRUE(back) << where << "\n" << *output;
        const std::optional<std::string> again = FormatCalls(*back, format);
        ASSERT_TRUE(again) << where;
        if (time == 1 || !comments) {
          EXPECT_EQ(again, output) << where << " " << time;
        }
        output = again;
      }
    }
  }
  EXPECT_GE(formats, 4u);
}

}  // namespace
}  // namespace conversion
