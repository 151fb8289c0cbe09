// Map lines written by a format's rules: what each entry writes, the values that stop it, the
// numbers, the counts, and the same over pieces on several threads.
#include "conversion/format/format_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "conversion/lines.h"
#include "conversion/maps.h"
#include "conversion/report/limits.h"
#include "conversion/stream.h"
#include "vector_sink.h"

namespace conversion {
namespace {

using detail::FillNumbers;
using detail::FormatWriter;
using detail::NumberHole;
using detail::RunLines;

// The lines of each run, one after another, without the last line break.
std::string Joined(const std::vector<RunLines>& runs) {
  std::string text;
  for (const RunLines& run : runs) text += run.text;
  if (!text.empty()) text.pop_back();
  return text;
}

// What one line writes by `format_text`: its lines, "(nothing)" or "error: MESSAGE".
std::string Write(std::string_view format_text, std::string_view line) {
  const Format format = Format::Compile(format_text);
  FormatWriter writer(format);
  std::vector<RunLines> runs(format.tables().runs);
  runs[0].text = "kept";
  try {
    if (!writer.ConvertLine(line, runs, nullptr)) return "(nothing)";
  } catch (const ConversionError& error) {
    EXPECT_EQ(runs[0].text, "kept");
    return "error: " + error.message();
  }
  return Joined(runs).substr(4);
}

struct WriteCase {
  const char* what;
  const char* format;
  std::string line;
  std::string written;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.what; }

class FormatWriterTest : public testing::TestWithParam<WriteCase> {};

TEST_P(FormatWriterTest, WritesEachRuleWhoseValuesAreThere) {
  EXPECT_EQ(Write(GetParam().format, GetParam().line), GetParam().written) << GetParam().line;
  // The same attributes read byte by byte, behind padding too long for the bulk reading.
  EXPECT_EQ(Write(GetParam().format, std::string(3000, ' ') + GetParam().line), GetParam().written);
}

const char kObjects[] = "object: O({model}, {posX:f}, {rotZ:f|0}, {dimension|-1})";
const char kFacing[] = "s: S({rotZ,rotation:f|0})";
const char kLod[] = "r: R({model})\nr: R({@lodModel})";

const WriteCase kWriteCases[] = {
    {"values, .0 and defaults", kObjects, R"(<object id="o" model="7" posX="1" rotZ="90" />)",
     "O(7, 1.0, 90.0, -1)"},
    {"a default with .0", kObjects, R"(<object model="7" posX="-2.5" />)", "O(7, -2.5, 0.0, -1)"},
    {"any layout and order, first of a name", kObjects,
     "<object\tdimension = '3' posX=\"4\" model=\"8\" model=\"9\" posX=\"5\"></object>",
     "O(8, 4.0, 0.0, 3)"},
    {"a missing value writes no line", kObjects, R"(<object id="o" posX="1" />)", "(nothing)"},
    {"an element without rules", kObjects, R"(<vehicle model="1" posX="1" />)", "(nothing)"},
    {"the first start tag decides", kObjects, R"(<!-- x --><checkpoint/><object model="1" />)",
     "(nothing)"},
    {"a start tag in a comment counts, as a summary counts it", kObjects,
     R"(<!-- <x> --> <object model="1" posX="2" />)", "(nothing)"},
    {"long attribute names", "ped: P({doublesided}, {collisions}, {x})",
     R"(<ped collisions="0" x="1" doublesided="true" />)", "P(true, 0, 1)"},
    {"several rules, each when it can", "o: A({a})\no: B({b})\no: C({a|}{b})", R"(<o b="2" />)",
     "B(2)\nC(2)"},
    {"an empty template writes an empty line", "o:\no: x", R"(<o />)", "\nx"},
    {"braces and @ texts", "o: {{posX}}{@color1}", R"(<o posX="1" />)", "{1}-1"},
    {"pickup models", "pickup: P({@pickupModel}) Q({@pickupModel|1240})", R"(<pickup type="31" />)",
     "P(356) Q(356)"},
    {"no type: the default, or no line",
     "pickup: Q({@pickupModel|1240})\npickup: P({@pickupModel})", R"(<pickup posX="1" />)",
     "Q(1240)"},
    {"colours as --colours writes them", "vehicle: V({@color1}, {@color2})",
     R"(<vehicle color="95,10,21,245,245,245" />)", "V(43, 1)"},
    {"one palette colour", "vehicle: V({@color1}, {@color2})", R"(<vehicle color="7" />)",
     "V(7, -1)"},
    {"no colour", "vehicle: V({@color1}, {@color2})", R"(<vehicle color="red" />)", "V(-1, -1)"},
    {"a refused value stops the entry", "o: A({a})\no: B({b})", R"(<o a="1" b="2);x(" />)",
     "error: '2);x(' is not a number"},
    {"a value of a line not written is not looked at", "o: A({a})\no: B({b}{c})",
     R"(<o a="1" b="2);x(" />)", "A(1)"},
    {"a pickup type with no model", "pickup: P({@pickupModel})", R"(<pickup type="weapon" />)",
     "error: 'weapon' is not a valid integer value"},
    {"an id in the comment, as it stands", "o: A({a}); // {id}",
     R"m(<o id="object (binnt07_la) (3)" a="1" />)m", "A(1); // object (binnt07_la) (3)"},
    {"before the comment the value rule holds", "o: A({id}); // {id}", R"m(<o id="object (3)" />)m",
     "error: 'object (3)' is not a number"},
    {"a control byte in the comment", "o: A({a}); // {id}", "<o id=\"a\tb\" a=\"1\" />",
     "error: 'a\tb' cannot stand in a comment"},
    {"DEL in the comment", "o: // {id}", "<o id=\"a\x7F\" />",
     "error: 'a\x7F' cannot stand in a comment"},
    {"a final backslash in the comment", "o: A(); // {id}", R"(<o id="x\" />)",
     "error: 'x\\' cannot stand in a comment"},
    {"a backslash within it", "o: // {id}", R"(<o id="a\b" />)", "// a\\b"},
    {"a default is the format's own text", "o: A({a|);evil(})", R"(<o />)", "A();evil()"},
    // Several names: the first that the entry has, as a placeholder of that one name would take
    // it; the values of the others are not looked at.
    {"the first name that has a value", kFacing, R"(<s rotation="178" rotZ="90" />)", "S(90.0)"},
    {"the next name where the first is missing", kFacing, R"(<s rotation="178" />)", "S(178.0)"},
    {"an empty number is no value", kFacing, R"(<s rotZ="" rotation="5.5" />)", "S(5.5)"},
    {"no name: the default", kFacing, R"(<s a="1" />)", "S(0.0)"},
    {"a value not taken is not looked at", kFacing, R"(<s rotZ="1" rotation="2);x(" />)", "S(1.0)"},
    {"the value taken obeys its rule", kFacing, R"(<s rotation="2);x(" />)",
     "error: '2);x(' is not a number"},
    {"plain and whole numbers", "o: A({a,b}) B({c,d:i})", R"(<o b="x1" d="1.5E1" />)",
     "A(x1) B(15)"},
    {"no name and no default: no line", "o: A({a,b})\no: B()", R"(<o c="1" />)", "B()"},
    {"in the comment, as it stands", "o: A(); // {id,name}", R"m(<o name="crate (3)" />)m",
     "A(); // crate (3)"},
    // {@lodModel}: a whole number other than 0, written as a model is.
    {"a LOD model", kLod, R"(<r model="4019" lodModel="4025" />)", "R(4019)\nR(4025)"},
    {"a LOD model of 0 is none", kLod, R"(<r model="4019" lodModel="0.0" />)", "R(4019)"},
    {"nor is -0", kLod, R"(<r model="4019" lodModel="-0" />)", "R(4019)"},
    {"an empty one neither", kLod, R"(<r model="4019" lodModel="" />)", "R(4019)"},
    {"written out as a whole number", kLod, R"(<r model="1" lodModel="+1.337E3" />)",
     "R(1)\nR(1337)"},
    {"with a default", "r: R({@lodModel|-1})", R"(<r model="1" />)", "R(-1)"},
    {"a LOD model that is no number", kLod, R"(<r model="1" lodModel="1);x(" />)",
     "error: '1);x(' is not a number"},
    {"one that is no whole number", kLod, R"(<r model="1" lodModel="4025.5" />)",
     "error: '4025.5' is not a whole number"},
    {"not looked at where its line does not write", "r: R({@lodModel}, {radius})",
     R"(<r lodModel="x" />)", "(nothing)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FormatWriterTest, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& param) {
                           return "case" + std::to_string(param.index);
                         });

TEST(FormatWriter, NumbersTheEntriesOfEachElementThatWriteALine) {
  const Format format = Format::Compile("a: A{@n}/{@i}\nb: B{@n}({x})");
  FormatWriter writer(format);
  std::vector<RunLines> runs(1);
  for (const char* line : {"<a/>", "<b/>", "<b x=\"1\"/>", "<a/>", "<c/>", "<b x=\"2\"/>"}) {
    writer.ConvertLine(line, runs, nullptr);
  }
  EXPECT_EQ(runs[0].text, "A1/0\nB1(1)\nA2/1\nB2(2)\n");
  EXPECT_EQ(runs[0].lines, 4u);
  EXPECT_EQ(writer.written(), (std::vector<std::uint64_t>{2, 2}));

  // Left as holes, the numbers go in once those before the text are known.
  FormatWriter later(format);
  std::vector<RunLines> text(1);
  for (const char* line : {"<b x=\"3\"/>", "<a/>"}) later.ConvertLine(line, text, nullptr, true);
  EXPECT_EQ(text[0].text, "B(3)\nA/\n");
  std::string filled;
  const std::uint64_t before[] = {2, 2};
  FillNumbers(text[0].text, text[0].holes, before, filled);
  EXPECT_EQ(filled, "B3(3)\nA3/2\n");
}

TEST(FormatWriter, PassWritesTextsAroundTheEntriesAndCountsByElement) {
  const Format format = Format::Compile(
      "@begin: // map\n"
      "checkpoint: C({posX:f});\n"
      "object: O({model});\n"
      "checkpoint: D();\n"
      "@end: // end\n");
  const TextLines input(
      "<map>\n<object model=\"1\"/>\n<checkpoint posX=\"2\"/>\n<spawnpoint/>\n<object/>\n"
      "</map>\n");
  VectorSink output;
  ConversionSummary summary;
  ConvertMapLinesByFormat(input, output, format, summary);
  EXPECT_EQ(output.lines,
            (std::vector<std::string>{"// map", "O(1);", "C(2.0);", "D();", "// end"}));
  EXPECT_EQ(ConversionSummary::List(summary.WrittenEntries(format.ElementNames())),
            "checkpoint 1, object 1");
  EXPECT_EQ(ConversionSummary::List(summary.NotConvertedElements()), "object 1, spawnpoint 1");

  // After an error the lines before it stay, and the @end texts are not written.
  const TextLines failing("<object model=\"1\"/>\n<object model=\"(\"/>\n<object model=\"3\"/>\n");
  VectorSink partial;
  ConversionSummary counted;
  try {
    ConvertMapLinesByFormat(failing, partial, format, counted);
    FAIL() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_EQ(error.message(), "'(' is not a number");
    EXPECT_EQ(error.line_index(), 1u);
  }
  EXPECT_EQ(partial.lines, (std::vector<std::string>{"// map", "O(1);"}));
}

// A format of two runs of rules with counts, that writes removals, and a map for it: entries of
// both elements, a repeated removal and a repeated LOD model, and an id in a comment that holds
// a removal call.
constexpr std::string_view kParts =
    "@begin: // {@count:o} o, {@count:r} r\n"
    "o: O{@n}({model}); // {id|}\n"
    "# comments, blank lines and @end texts part no run\n"
    "\n"
    "@end: // {@count:o} end\n"
    "@text: // removals\n"
    "r: RemoveBuildingForPlayer(p, {model});\n"
    "r: RemoveBuildingForPlayer(p, {@lodModel});\n"
    "@text: // o again\n"
    "o: D{@i}\n";
constexpr std::string_view kPartsMap =
    "<o model=\"1\" id=\"RemoveBuildingForPlayer(p, 4);\"/>\n"
    "<r model=\"4\" lodModel=\"5\"/>\n"
    "<o model=\"2\" id=\"RemoveBuildingForPlayer(p, 4);\"/>\n"
    "<x/>\n"
    "<r model=\"4\" lodModel=\"0\"/>\n"
    "<r model=\"6\" lodModel=\"4\"/>\n";

TEST(FormatWriter, PartsComeInTheFormatsShapeWithTheCountsOfTheirLines) {
  const Format format = Format::Compile(kParts);
  VectorSink output;
  ConversionSummary summary;
  ConvertMapLinesByFormat(TextLines(kPartsMap), output, format, summary);
  EXPECT_EQ(output.lines,
            (std::vector<std::string>{
                "// 4 o, 3 r", "O1(1); // RemoveBuildingForPlayer(p, 4);",
                "O2(2); // RemoveBuildingForPlayer(p, 4);", "// removals",
                "RemoveBuildingForPlayer(p, 4);", "RemoveBuildingForPlayer(p, 5);",
                "RemoveBuildingForPlayer(p, 6);", "// o again", "D0", "D1", "// 4 end"}));
  EXPECT_EQ(summary.repeats_left_out, 2u);
  EXPECT_EQ(ConversionSummary::List(summary.WrittenEntries(format.ElementNames())), "o 2, r 3");

  // After an error, what was converted before it comes in the same shape, with its counts, and
  // the @end texts are not written.
  const std::string failing = std::string(kPartsMap.substr(0, kPartsMap.find("<o model=\"2\""))) +
                              "<o model=\"(\"/>\n<o model=\"3\"/>\n";
  VectorSink partial;
  ConversionSummary counted;
  try {
    ConvertMapLinesByFormat(TextLines(failing), partial, format, counted);
    FAIL() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_EQ(error.message(), "'(' is not a number");
    EXPECT_EQ(error.line_index(), 2u);
  }
  EXPECT_EQ(partial.lines,
            (std::vector<std::string>{"// 2 o, 2 r", "O1(1); // RemoveBuildingForPlayer(p, 4);",
                                      "// removals", "RemoveBuildingForPlayer(p, 4);",
                                      "RemoveBuildingForPlayer(p, 5);", "// o again", "D0"}));
}

// A format with @text lines around a single run streams: the texts before it come first.
TEST(FormatWriter, TextsAroundOneRunComeBeforeAndAfterItsLines) {
  const Format format = Format::Compile("@text: {\no: O({model});\n@text: }\n@end: // end");
  MapLineConverter converter(format);
  std::string begin;
  converter.Begin(begin);
  EXPECT_EQ(begin, "{\n");
  std::string out;
  EXPECT_TRUE(converter.Convert("<o model=\"1\"/>", out));
  EXPECT_EQ(out, "O(1);");
  std::string end;
  converter.End(end, true);
  EXPECT_EQ(end, "}\n");
}

// Fallback names and {@lodModel} count as what the line writes: where a limited call's argument
// is, and whether the world that an entry asks for is carried.
TEST(FormatWriter, WhatTheGameRefusesIsJudgedByTheValueWritten) {
  const auto summary_of = [](std::string_view format_text, std::string_view map) {
    const Format format = Format::Compile(format_text);
    VectorSink output;
    ConversionSummary summary;
    ConvertMapLinesByFormat(TextLines(map), output, format, summary);
    return summary;
  };
  const ConversionSummary vehicles = summary_of(
      "vehicle: CreateVehicle({model,m:i|411}, {posX:f}, 0.0, 0.0, 0.0, -1, -1, 0);",
      "<vehicle m=\"300\" model=\"\" posX=\"1\"/>\n<vehicle model=\"400\" m=\"1\" posX=\"1\"/>\n"
      "<vehicle posX=\"1\"/>\n");
  const std::size_t create_vehicle = detail::LimitOf("CreateVehicle");
  EXPECT_EQ(vehicles.format_lines[create_vehicle], 3u);
  EXPECT_EQ(vehicles.refused_lines[create_vehicle], 1u);  // 300; not 1, which is not written

  constexpr std::string_view kAnotherWorld = "<object model=\"1\" dimension=\"7\"/>\n";
  EXPECT_EQ(summary_of("object: O({model})", kAnotherWorld).world_not_carried, 1u);
  EXPECT_EQ(summary_of("object: O({model}, {world,dimension|0})", kAnotherWorld).world_not_carried,
            0u);
  // Texts write no limited call lines.
  const ConversionSummary texts = summary_of(
      "@begin: CreateObject(1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);\n"
      "@text: CreateObject(1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);\n"
      "object: O({model})",
      kAnotherWorld);
  EXPECT_EQ(texts.format_lines[detail::LimitOf("CreateObject")], 0u);
}

// On several threads and in small pieces, the numbers and counts are those of one pass.
TEST(FormatWriter, StreamConverterNumbersOverPiecesAsOnePass) {
  const Format format = Format::Compile("object: o[{@i}] = O({model});\nped: p{@n}({model})");
  std::string map;
  for (int i = 0; i < 3000; ++i) {
    map += i % 3 == 0 ? "<ped model=\"" + std::to_string(i) + "\"/>\n"
                      : "<object model=\"" + std::to_string(i) + "\" />\r\n";
    if (i % 7 == 0) map += "<checkpoint/>\n";
  }
  VectorSink whole;
  ConversionSummary whole_summary;
  ConvertMapLinesByFormat(TextLines(map), whole, format, whole_summary);
  std::string expected;
  for (const std::string& line : whole.lines) expected += line + "\n";
  for (const std::size_t threads : {1u, 3u}) {
    StreamConverter converter(threads, 1000);
    std::size_t at = 0;
    const auto read = [&](std::size_t, std::span<char> buffer) -> std::optional<std::size_t> {
      const std::size_t take = std::min<std::size_t>({buffer.size(), map.size() - at, 333});
      std::memcpy(buffer.data(), map.data() + at, take);
      at += take;
      return take;
    };
    std::string written;
    const auto write = [&written](std::string_view calls) {
      written += calls;
      return true;
    };
    ConversionSummary summary;
    const StreamConverter::Outcome outcome =
        converter.ConvertByFormat(1, read, write, format, &summary);
    EXPECT_TRUE(outcome.failures.empty());
    EXPECT_FALSE(outcome.write_failed);
    EXPECT_EQ(written, expected) << threads;
    EXPECT_EQ(summary, whole_summary) << threads;
  }
}

// A format that holds its lines, over several files on several threads in small pieces: the
// numbers, the counts and the repeats left out are those of one pass over the files, a file that
// fails ends there, and the next goes on.
TEST(FormatWriter, StreamConverterHoldsThePartsOverFilesAndThreads) {
  const Format format = Format::Compile(kParts);
  std::vector<std::string> files;
  for (int file = 0; file < 4; ++file) {
    std::string text;
    for (int i = 0; i < 300; ++i) {
      text += "<o model=\"" + std::to_string(i) + "\" id=\"o" + std::to_string(i % 7) + "\"/>\n";
      // Removals repeat within a file and over files.
      if (i % 5 == 0) text += "<r model=\"" + std::to_string(i % 45) + "\" lodModel=\"9\"/>\n";
      if (file == 2 && i == 150) text += "<o model=\";\"/>\n";
    }
    files.push_back(text);
  }
  // One pass, each file's lines up to its failure, then the rest.
  MapLineConverter one(format);
  ConversionSummary expected_summary;
  std::string expected;
  one.Begin(expected);
  for (const std::string& file : files) {
    const TextLines lines(file);
    try {
      for (std::size_t i = 0; i < lines.LineCount(); ++i) {
        if (one.Convert(lines.Line(i), expected, &expected_summary)) expected += '\n';
      }
    } catch (const ConversionError&) {
    }
  }
  one.End(expected, false, &expected_summary);
  // 1,051 objects of two lines each; 211 removals of 9 buildings, each with the same LOD model.
  ASSERT_TRUE(expected.starts_with("// 2102 o, 10 r\n")) << expected.substr(0, 99);
  ASSERT_EQ(expected_summary.repeats_left_out, 412u);

  for (const std::size_t threads : {1u, 3u}) {
    for (const std::size_t piece_size : {64u, 5000u}) {
      StreamConverter converter(threads, piece_size);
      std::size_t file = 0;
      std::size_t at = 0;
      const auto read = [&](std::size_t input,
                            std::span<char> buffer) -> std::optional<std::size_t> {
        if (input != file) {
          file = input;
          at = 0;
        }
        const std::size_t take =
            std::min<std::size_t>({buffer.size(), files[input].size() - at, 333});
        std::memcpy(buffer.data(), files[input].data() + at, take);
        at += take;
        return take;
      };
      std::string written;
      const auto write = [&written](std::string_view calls) {
        written += calls;
        return true;
      };
      ConversionSummary summary;
      const StreamConverter::Outcome outcome =
          converter.ConvertByFormat(files.size(), read, write, format, &summary);
      ASSERT_EQ(outcome.failures.size(), 1u);
      EXPECT_EQ(outcome.failures[0].input, 2u);
      EXPECT_EQ(written, expected) << threads << " threads, pieces of " << piece_size;
      EXPECT_EQ(summary, expected_summary) << threads << " threads, pieces of " << piece_size;
    }
  }
}

// A converter runs by one format, then by another once the first is gone: the second run's lines
// are its own format's, on every thread.
TEST(FormatWriter, StreamConverterTakesEachRunsFormat) {
  std::string map;
  for (int i = 0; i < 500; ++i) map += "<object model=\"" + std::to_string(i) + "\" />\n";
  StreamConverter converter(3, 256);
  const auto run = [&](const Format& format) {
    std::size_t at = 0;
    const auto read = [&](std::size_t, std::span<char> buffer) -> std::optional<std::size_t> {
      const std::size_t take = std::min(buffer.size(), map.size() - at);
      std::memcpy(buffer.data(), map.data() + at, take);
      at += take;
      return take;
    };
    std::string written;
    const auto write = [&written](std::string_view calls) {
      written += calls;
      return true;
    };
    EXPECT_TRUE(converter.ConvertByFormat(1, read, write, format).failures.empty());
    return written;
  };
  {
    const Format first = Format::Compile("object: A({model})");
    EXPECT_TRUE(run(first).starts_with("A(0)\nA(1)\n"));
  }
  const Format second = Format::Compile("vehicle: V({model})\nobject: B{@n}({model})");
  const std::string written = run(second);
  EXPECT_TRUE(written.starts_with("B1(0)\nB2(1)\n")) << written.substr(0, 40);
  EXPECT_TRUE(written.ends_with("B500(499)\n")) << written.substr(written.size() - 40);
  EXPECT_EQ(written.find('A'), std::string::npos);
}

}  // namespace
}  // namespace conversion
