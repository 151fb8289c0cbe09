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

}  // namespace
}  // namespace conversion
