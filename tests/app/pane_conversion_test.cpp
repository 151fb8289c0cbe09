// The conversion every window and the page run at a click: what it writes, the status line, the
// error box's text and the line to select, by the options or by a format, both ways.
#include "pane_conversion.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace window {
namespace {

using Select = ConversionEnd::Select;

struct Lines final : conversion::LineSink {
  void AppendLine(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

constexpr std::string_view kObject =
    R"(<object id="o" model="1337" posX="1" posY="2" posZ="3" rotX="0" rotY="0" rotZ="90" />)";
constexpr std::string_view kObjectCall = "CreateObject(1337,1.0,2.0,3.0,0.0,0.0,90.0);";
constexpr std::string_view kBadPickup =
    R"(<pickup id="p" type="weapon" interior="0" posX="1" posY="2" posZ="3" rotX="0" />)";

ConversionChoice Options(conversion::ConversionOptions options) { return {options, {}}; }

ConversionChoice Format(std::string name, std::string text) {
  return {{}, [name, text] { return std::optional<FormatSource>(FormatSource{name, text}); }};
}

struct Converted {
  ConversionEnd end;
  std::vector<std::string> lines;
};

Converted Convert(Direction direction, const ConversionChoice& choice, std::string_view text) {
  const conversion::TextLines input(text);
  Lines output;
  ConversionEnd end = ConvertPane(direction, choice, input, output);
  return {std::move(end), std::move(output.lines)};
}

TEST(ConvertPane, forwardWritesTheCallsAndSaysWhatItWrote) {
  const std::string map = "<map>\n" + std::string(kObject) + "\n<checkpoint id=\"c\" />\n</map>";
  const Converted run = Convert(Direction::kToScript, Options({}), map);
  EXPECT_EQ(run.lines, std::vector<std::string>{std::string(kObjectCall)});
  EXPECT_FALSE(run.end.failed);
  EXPECT_EQ(run.end.status, "Записано: CreateObject 1. Без вызова: checkpoint 1.");
  EXPECT_EQ(run.end.select, Select::kNothing);

  // The options as chosen; a format, when chosen, writes by its rules alone.
  const Converted world = Convert(Direction::kToScript, Options({.world = true}), kObject);
  EXPECT_EQ(world.lines,
            std::vector<std::string>{"CreateDynamicObject(1337,1.0,2.0,3.0,0.0,0.0,90.0,0,0);"});
  ConversionChoice format = Format("mine", "@begin: // map\nobject: O({model})\n@end: // end");
  format.options.world = true;
  const Converted by_format = Convert(Direction::kToScript, format, kObject);
  EXPECT_EQ(by_format.lines, (std::vector<std::string>{"// map", "O(1337)", "// end"}));
  EXPECT_EQ(by_format.end.status, "Записано: object 1.");
}

TEST(ConvertPane, anErrorKeepsWhatCameBeforeAndSelectsItsLine) {
  const std::string map =
      std::string(kObject) + "\n" + std::string(kBadPickup) + "\n" + std::string(kObject);
  const Converted forward = Convert(Direction::kToScript, Options({}), map);
  EXPECT_EQ(forward.lines, std::vector<std::string>{std::string(kObjectCall)});
  EXPECT_TRUE(forward.end.failed);
  EXPECT_EQ(forward.end.error_text, "'weapon' is not a valid integer value.");
  EXPECT_EQ(forward.end.status, "Ошибка: 'weapon' is not a valid integer value.");
  EXPECT_EQ(forward.end.select, Select::kInput);
  EXPECT_EQ(forward.end.line, 1u);

  // Back, the line where the failing call starts; the entries before it stay, the map unclosed.
  const Converted back =
      Convert(Direction::kToMap, Options({}),
              "CreateObject(1, 2, 3, 4, 5, 6, 7);\nCreateObject(\n x, 2, 3, 4, 5, 6, 7);");
  ASSERT_EQ(back.lines.size(), 2u);
  EXPECT_EQ(back.lines[0], "<map>");
  EXPECT_EQ(back.end.error_text, "'x' is not a number.");
  EXPECT_EQ(back.end.status, "Ошибка: 'x' is not a number.");
  EXPECT_EQ(back.end.select, Select::kInput);
  EXPECT_EQ(back.end.line, 1u);
}

TEST(ConvertPane, backWritesAWholeMapAndEmptiesTheStatus) {
  const Converted back = Convert(Direction::kToMap, Options({.world = true}), kObjectCall);
  ASSERT_EQ(back.lines.size(), 3u);
  EXPECT_EQ(back.lines.front(), "<map>");
  EXPECT_EQ(back.lines.back(), "</map>");
  EXPECT_EQ(back.end.status, "");
  EXPECT_FALSE(back.end.failed);
}

// A format that is wrong, or that cannot be read, converts nothing: the panes stay as they were.
TEST(ConvertPane, aFormatThatIsWrongConvertsNothing) {
  const struct {
    const char* what;
    Direction direction;
    ConversionChoice (*choice)();
    std::string error;
    Select select;
    std::size_t line;
  } cases[] = {
      {"forward", Direction::kToScript, [] { return Format("mine.fmt", "# a\nobject O({model})"); },
       "mine.fmt:2: no ':' after the element name.", Select::kFormat, 1},
      {"back needs a call to read", Direction::kToMap,
       [] { return Format("values", "object: {model} {posX}"); },
       "values:1: no rule holds a call to read.", Select::kFormat, 0},
      {"a file that cannot be read", Direction::kToScript,
       [] {
         return ConversionChoice{
             {}, []() -> std::optional<FormatSource> { throw std::runtime_error("out of reach"); }};
       },
       "out of reach.", Select::kNothing, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Converted run = Convert(c.direction, c.choice(), kObjectCall);
    EXPECT_TRUE(run.lines.empty());
    EXPECT_TRUE(run.end.failed);
    EXPECT_EQ(run.end.error_text, c.error);
    EXPECT_FALSE(run.end.began);
    EXPECT_EQ(run.end.status, "Ошибка: " + c.error);
    EXPECT_EQ(run.end.select, c.select);
    EXPECT_EQ(run.end.line, c.line);
  }
}

// The page feeds a text in chunks, cut anywhere, and a long map in pieces whose counts add up.
TEST(PaneConversion, chunksAndPiecesWriteWhatTheWholeTextDoes) {
  const std::string map = std::string(kObject) + "\r\n<checkpoint id=\"c\" />\r\n" +
                          std::string(kObject) + "\r\n" + std::string(kObject);
  const ConversionChoice choice =
      Format("mine", "@begin: // map\nobject: O({model})\n@end: // end");
  const Converted whole = Convert(Direction::kToScript, choice, map);
  for (std::size_t chunk : {1u, 2u, 7u, 100u}) {
    SCOPED_TRACE(chunk);
    PaneConversion conversion(Direction::kToScript, choice);
    Lines output;
    conversion.Begin(output);
    for (std::size_t at = 0; at < map.size(); at += chunk) {
      conversion.Feed(std::string_view(map).substr(at, chunk), output);
    }
    conversion.Finish(output);
    conversion.End(output);
    EXPECT_EQ(output.lines, whole.lines);
    EXPECT_EQ(conversion.Ended().status, whole.end.status);
    EXPECT_EQ(conversion.lines_read(), 4u);
  }

  // A later piece writes no @begin texts; counts added from another piece show in the status.
  PaneConversion first(Direction::kToScript, choice);
  PaneConversion later(Direction::kToScript, choice);
  Lines output;
  first.Begin(output);
  later.Begin(output, false);
  first.Feed(std::string(kObject) + "\n", output);
  later.Feed(std::string(kObject) + "\n<checkpoint id=\"c\" />", output);
  first.Finish(output);
  later.Finish(output);
  first.AddSummary(later.summary());
  first.End(output);
  EXPECT_EQ(output.lines, (std::vector<std::string>{"// map", "O(1337)", "O(1337)", "// end"}));
  EXPECT_EQ(first.Ended().status, "Записано: object 2. Без вызова: checkpoint 1.");

  // An error found in another piece is told at its line in the whole text.
  first.FailAt("'x' is not a number.", 41);
  EXPECT_EQ(first.Ended().line, 41u);
  EXPECT_EQ(first.Ended().select, Select::kInput);
}

// A format that holds its lines, with counts and parts: the panes show the whole output at the
// end, as the engine writes it, and after an error what came before, in the format's shape.
TEST(PaneConversion, aFormatThatHoldsItsLinesWritesThemAtTheEnd) {
  const ConversionChoice choice =
      Format("parts",
             "@begin: // {@count:object}\nobject: O({model})\n@text: // then\n"
             "object: P({model})\n@end: // end");
  PaneConversion conversion(Direction::kToScript, choice);
  EXPECT_FALSE(conversion.may_split());
  Lines output;
  conversion.Begin(output);
  conversion.Feed(std::string(kObject) + "\n<checkpoint id=\"c\" />\n" + std::string(kObject),
                  output);
  conversion.Finish(output);
  EXPECT_TRUE(output.lines.empty());
  conversion.End(output);
  EXPECT_EQ(output.lines, (std::vector<std::string>{"// 4", "O(1337)", "O(1337)", "// then",
                                                    "P(1337)", "P(1337)", "// end"}));
  EXPECT_EQ(conversion.Ended().status, "Записано: object 2. Без вызова: checkpoint 1.");
  // Formats that only write each line as it comes may go in pieces.
  EXPECT_TRUE(PaneConversion(Direction::kToScript, Format("one", "@text: a\nobject: O\n@text: b"))
                  .may_split());

  const Converted failed =
      Convert(Direction::kToScript, choice, std::string(kObject) + "\n<object model=\"(\" />\n");
  EXPECT_TRUE(failed.end.failed);
  EXPECT_EQ(failed.end.line, 1u);
  EXPECT_EQ(failed.lines, (std::vector<std::string>{"// 2", "O(1337)", "// then", "P(1337)"}));
}

}  // namespace
}  // namespace window
