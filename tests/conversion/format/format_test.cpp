// The format language: what a format text compiles into, and the faults it refuses.
#include "conversion/format.h"
#include "conversion/format/format_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace conversion {
namespace {

using detail::TemplatePart;

// The parts of the only rule of a one-rule format, each as "text", "{NAME}", "{NAME,OTHER}" and
// so on, marked "/f" with ":f", "/i" with ":i", "=DEFAULT" with a default and "#" in the comment.
std::vector<std::string> Parts(std::string_view format_text) {
  const Format format = Format::Compile(format_text);
  const detail::FormatElement& element = format.tables().elements.at(0);
  std::vector<std::string> parts;
  for (const TemplatePart& part : element.rules.at(0).parts) {
    std::string shown;
    if (!part.IsPlaceholder()) {
      parts.push_back(shown.append("\"").append(part.text).append("\""));
      continue;
    }
    shown.append(part.kind == TemplatePart::kAttribute ? "{" : "{@").append(part.text);
    for (const std::size_t other : part.also) shown.append(",").append(element.attributes[other]);
    shown.append("}");
    if (part.number) shown.append(part.number == detail::NumberKind::kFraction ? "/f" : "/i");
    if (part.fallback) shown.append("=").append(*part.fallback);
    if (part.in_comment) shown.append("#");
    parts.push_back(shown);
  }
  return parts;
}

using Strings = std::vector<std::string>;

TEST(Format, TemplatesSplitIntoTextAndPlaceholders) {
  EXPECT_EQ(Parts("object: F({model}, {posX:f}, {rotZ:f|0}, {dimension|-1});"),
            (Strings{"\"F(\"", "{model}", "\", \"", "{posX}/f", "\", \"", "{rotZ}/f=0", "\", \"",
                     "{dimension}=-1", "\");\""}));
  // Braces that make no placeholder stand for themselves.
  EXPECT_EQ(
      Parts("o: {{posX}, {posY}} {} {1x} {a b} {x:g} {x|{y}"),
      (Strings{"\"{\"", "{posX}", "\", \"", "{posY}", "\"} {} {1x} {a b} {x:g} {x|\"", "{y}"}));
  EXPECT_EQ(Parts("o: {@n}{@i}{@pickupModel|1240}{@color1}{@color2}{_a-b9}{x|}"),
            (Strings{"{@n}", "{@i}", "{@pickupModel}=1240", "{@color1}", "{@color2}", "{_a-b9}",
                     "{x}="}));
  // ":f" belongs to attributes only: after '@' the braces are text.
  EXPECT_EQ(Parts("o: {@n:f}"), (Strings{"\"{@n:f}\""}));
}

TEST(Format, PlaceholdersOfSeveralNamesAndTheLodModel) {
  EXPECT_EQ(Parts("o: {rotZ,rotation:f|0} {a,b,c} {a,b:i} {id,name|}{@lodModel}{@lodModel|0}"),
            (Strings{"{rotZ,rotation}/f=0", "\" \"", "{a,b,c}", "\" \"", "{a,b}/i", "\" \"",
                     "{id,name}=", "{@lodModel}", "{@lodModel}=0"}));
  // Names are separated by a comma alone, each a name; computed placeholders take one name.
  EXPECT_EQ(Parts("o: {a,} {,a} {a, b} {a,1b} {@lodModel,x}"),
            (Strings{"\"{a,} {,a} {a, b} {a,1b} {@lodModel,x}\""}));
  // Every name is an attribute of the element, and {@lodModel} reads `lodModel`.
  const Format format = Format::Compile("o: {a,b} {@lodModel} {b,c:f}");
  EXPECT_EQ(format.tables().elements[0].attributes, (Strings{"a", "b", "lodModel", "c"}));
}

// A rule's run of rules, and the texts between the runs: the shape of the format's output.
std::string Shape(const Format& format) {
  std::string shape;
  for (const detail::ShapeItem& item : format.tables().shape) {
    if (item.run == detail::ShapeItem::kText) {
      shape.append("[").append(item.text.parts.at(0).text).append("]");
    } else {
      shape.append("run").append(std::to_string(item.run));
      for (const detail::FormatElement& element : format.tables().elements) {
        for (const detail::FormatRule& rule : element.rules) {
          if (rule.run == item.run) shape.append(" ").append(std::to_string(rule.line));
        }
      }
    }
    shape.append(";");
  }
  return shape;
}

TEST(Format, TextLinesPartTheRulesIntoRuns) {
  // Comments, blank lines and @begin and @end texts stand anywhere and part nothing.
  const Format parts = Format::Compile(
      "a: A\n"
      "# a comment\n"
      "@begin: x\n"
      "b: B\n"
      "@text: // one\n"
      "@text: // two\n"
      "a: C\n"
      "\n"
      "@end: y\n"
      "@text: // three\n");
  EXPECT_EQ(Shape(parts), "run0 1 4;[// one];[// two];run1 7;[// three];");
  EXPECT_EQ(parts.tables().runs, 2u);
  EXPECT_TRUE(parts.holds_lines());
  // Texts before and after one run hold nothing back; a count does.
  const Format one_run = Format::Compile("@text: a\no: O\no: P\n@text: b");
  EXPECT_EQ(Shape(one_run), "[a];run0 2 3;[b];");
  EXPECT_FALSE(one_run.holds_lines());
  EXPECT_FALSE(Format::Compile("o: O").holds_lines());
  EXPECT_TRUE(Format::Compile("@end: {@count:o}\no: O").holds_lines());
}

TEST(Format, CountsOfTheLinesOfAnElementInTexts) {
  const Format format = Format::Compile(
      "@begin: new a[{@count:object}], b[{@count:ped}]; {@count:object\n"
      "object: O\n"
      "@text: {@n} {x} {@count:x{y}}\n"
      "ped: P\n");
  const auto shown = [&](const detail::FormatText& text) {
    std::string parts;
    for (const detail::FormatText::Part& part : text.parts) {
      parts += part.count_of == detail::FormatText::kNoElement
                   ? "\"" + part.text + "\""
                   : "#" + std::string(format.ElementNames()[part.count_of]);
    }
    return parts;
  };
  EXPECT_EQ(shown(format.tables().begin_texts.at(0)),
            "\"new a[\"#object\"], b[\"#ped\"]; {@count:object\"");
  // Only a count is a placeholder in a text; every other brace stands as it is.
  EXPECT_EQ(shown(format.tables().shape.at(1).text), "\"{@n} {x} {@count:x{y}}\"");
}

TEST(Format, RulesThatCallRemoveBuildingForPlayerInTheirCode) {
  const std::pair<const char*, bool> cases[] = {
      {"r: RemoveBuildingForPlayer(playerid, {model});", true},
      {"r: if (x) RemoveBuildingForPlayer (playerid, {model});", true},
      {"r: O({model}); // RemoveBuildingForPlayer(playerid, 1)", false},
      {"r: print(\"RemoveBuildingForPlayer(\");", false},
      {"r: MyRemoveBuildingForPlayer(playerid, {model});", false},
  };
  for (const auto& [text, removal] : cases) {
    EXPECT_EQ(Format::Compile(text).tables().elements[0].rules[0].removal, removal) << text;
  }
}

TEST(Format, PlaceholdersAfterTwoSlashesAreInTheComment) {
  const std::pair<std::string, Strings> cases[] = {
      {"o: F({a}); // {id}", {"\"F(\"", "{a}", "\"); // \"", "{id}#"}},
      {"o: F({a|//}) {b}", {"\"F(\"", "{a}=//", "\") \"", "{b}"}},
      {"o: /{a}/ {b}", {"\"/\"", "{a}", "\"/ \"", "{b}"}},
      {"o: //{a} // {b}", {"\"//\"", "{a}#", "\" // \"", "{b}#"}},
      {"o: {x-//} {b}", {"\"{x-//} \"", "{b}#"}},
      // Where the script would read no comment, there is none: a value there keeps the rule.
      {R"(o: F("a//b", {a}) // {b})", {R"("F("a//b", ")", "{a}", R"(") // ")", "{b}#"}},
      {"o: '//' /* // */ {a}", {R"("'//' /* // */ ")", "{a}"}},
      {R"(o: "\"//" {a})", {R"(""\"//" ")", "{a}"}},
  };
  for (const auto& [text, parts] : cases) EXPECT_EQ(Parts(text), parts) << text;
}

TEST(Format, LinesRulesElementsAndTexts) {
  const Format format = Format::Compile(
      "# a comment\r\n"
      "\t  # another, after blanks\r"
      "\r\n"
      "   \t\n"
      "@begin:   // first  \n"
      "object : A({model})\n"
      "checkpoint:B({posX})\n"
      "object:C({model}) \t\n"
      "@end: }\n"
      "@begin: // second\n");
  ASSERT_EQ(format.tables().elements.size(), 2u);
  EXPECT_EQ(format.tables().elements[0].name, "object");
  EXPECT_EQ(format.tables().elements[0].rules.size(), 2u);
  EXPECT_EQ(format.tables().elements[0].rules[1].line, 8u);
  EXPECT_EQ(format.tables().elements[0].rules[1].parts.back().text, ")");
  EXPECT_EQ(format.tables().elements[1].name, "checkpoint");
  EXPECT_EQ(format.ElementNames(), (std::vector<std::string_view>{"object", "checkpoint"}));
  const auto texts = [](const std::vector<detail::FormatText>& of) {
    Strings bytes;
    for (const detail::FormatText& text : of) bytes.push_back(text.parts.at(0).text);
    return bytes;
  };
  EXPECT_EQ(texts(format.tables().begin_texts), (Strings{"// first", "// second"}));
  EXPECT_EQ(texts(format.tables().end_texts), (Strings{"}"}));
  EXPECT_FALSE(format.numbers_entries());
  EXPECT_FALSE(format.holds_lines());
  EXPECT_TRUE(Format::Compile("o: a[{@i}]").numbers_entries());
  // An element's attributes, each once; `type` and `color` where a computed placeholder reads
  // them.
  const Format attributes =
      Format::Compile("v: {model} {@color1} {model} {@color2} {@pickupModel}");
  EXPECT_EQ(attributes.tables().elements[0].attributes, (Strings{"model", "color", "type"}));
}

TEST(Format, FaultsAreReportedWithTheirLine) {
  struct Case {
    std::string text;
    std::size_t line;
    std::string message;
  };
  const Case cases[] = {
      {"# fine\nobject {model}\n", 2, "no ':' after the element name"},
      {"o: x\n: y", 2, "'' is no element name"},
      {"<object>: y", 1, "'<object>' is no element name"},
      {"a b: y", 1, "'a b' is no element name"},
      {"a/b: y", 1, "'a/b' is no element name"},
      {"{a}: y", 1, "'{a}' is no element name"},
      {"@start: y", 1, "'@start' is no element name"},
      {"o: x\r\no: {posX} {@size} {@n}", 2, "unknown placeholder '{@size}'"},
      {"o: {@size|4.0}", 1, "unknown placeholder '{@size|4.0}'"},
      {"@begin: {@count:}\no: x", 1, "'' is no element name"},
      {"o: x\n@text: {@count:p}", 2, "'p' is no element name"},
      {"o: x\n@end: a {@count:o} {@count:a b}", 2, "'a b' is no element name"},
      {"@end: {@count:@begin}\no: x", 1, "'@begin' is no element name"},
      {"o: x\no: {@count:o}", 2, "'{@count:o}' counts only in a @begin, @text or @end text"},
      // The first fault by its line, a count of a later element or not.
      {"@begin: {@count:p}\no: {@z}\np: x", 2, "unknown placeholder '{@z}'"},
      {"@begin: {@count:q}\no: {@z}\np: x", 1, "'q' is no element name"},
      {"", 1, "no rule"},
      {"# only\n@begin: x\n@end: y\n", 3, "no rule"},
      {"@text: x\n", 1, "no rule"},
  };
  for (const Case& c : cases) {
    try {
      Format::Compile(c.text);
      ADD_FAILURE() << "no fault in " << c.text;
    } catch (const FormatError& error) {
      EXPECT_EQ(error.line(), c.line) << c.text;
      EXPECT_EQ(error.message(), c.message) << c.text;
    }
  }
}

TEST(Format, ShippedFormatsCompileAndDescribeThemselves) {
  const std::vector<ShippedFormat>& shipped = ShippedFormats();
  ASSERT_GE(shipped.size(), 4u);
  for (const ShippedFormat& format : shipped) {
    EXPECT_NO_THROW(Format::Compile(format.text)) << format.name;
    EXPECT_FALSE(format.description.empty()) << format.name;
    EXPECT_EQ(FindShippedFormat(format.name), &format);
  }
  EXPECT_EQ(FindShippedFormat("nonesuch"), nullptr);
  for (const char* name : {"array", "filterscript", "race", "streamer", "values"}) {
    EXPECT_NE(FindShippedFormat(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace conversion
