// What a value must be where a call takes a number, and how it is written so that the compiler
// reads exactly the value drawn.
#include "conversion/map/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <utility>

#include "conversion/map/value_rules.h"

namespace conversion::detail {
namespace {

constexpr NumberKind kBothKinds[] = {NumberKind::kFraction, NumberKind::kWhole};

struct Written {
  std::string text;  // empty on a fault
  NumberFault fault;
};

// WriteNumber into a heap block of just the room it is promised, so that the sanitizers catch a
// byte written past it; the block is marked beforehand, so that a write on a fault shows too.
Written Write(std::string_view value, NumberKind kind) {
  const std::size_t room = value.size() + kNumberGrowth;
  const auto block = std::make_unique<char[]>(room);
  std::fill_n(block.get(), room, '#');
  NumberFault fault = NumberFault::kNone;
  const char* const end = WriteNumber(value, kind, block.get(), fault);
  if (end == nullptr) {
    EXPECT_NE(fault, NumberFault::kNone) << '"' << value << '"';
    EXPECT_TRUE(std::all_of(block.get(), block.get() + room, [](char c) { return c == '#'; }))
        << "written on a fault: \"" << value << '"';
    return {"", fault};
  }
  EXPECT_EQ(fault, NumberFault::kNone) << '"' << value << '"';
  EXPECT_LE(end, block.get() + room) << '"' << value << '"';
  return {std::string(static_cast<const char*>(block.get()), end), fault};
}

TEST(NumberText, FractionsAreWrittenAsDigitsAPointAndDigits) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      // Without an exponent, the digits as written, a point and a digit added where they lack.
      {"90", "90.0"},
      {"10.5", "10.5"},
      {".5", "0.5"},
      {"5.", "5.0"},
      {"-0.0", "-0.0"},
      {"-3", "-3.0"},
      {"007", "007.0"},
      {"-.5", "-0.5"},
      {"1.500", "1.500"},
      // A '+' goes, blanks around the value go.
      {"+7", "7.0"},
      {"+7.0", "7.0"},
      {"+.5", "0.5"},
      {" 10.5\t", "10.5"},
      {"\t -3  ", "-3.0"},
      // Exponents of every shape: either letter, either sign, leading zeros, zero.
      {"5.72957795130823E-05", "0.0000572957795130823"},
      {"4.72187388826E-010", "0.000000000472187388826"},
      {"-1.5E+3", "-1500.0"},
      {"2.50e1", "25.0"},
      {"1e0", "1.0"},
      {"5.0E-0", "5.0"},
      {"1E5", "100000.0"},
      {"1e+5", "100000.0"},
      {"1e-000005", "0.00001"},
      {" -2e2 ", "-200.0"},
      // The point moved within the digits, to either end of them, and past either end.
      {"12.5e-1", "1.25"},
      {"12.5e-2", "0.125"},
      {"12.5e-3", "0.0125"},
      {"12.5e1", "125.0"},
      {"12.5e2", "1250.0"},
      {"1.e2", "100.0"},
      {".5e-1", "0.05"},
      {".5e1", "5.0"},
      // With an exponent the whole part's leading zeros go, down to one digit; trailing zeros stay.
      {"0.5e1", "5.0"},
      {"00.5e-1", "0.05"},
      {"0012.5e-1", "1.25"},
      {"007e0", "7.0"},
      {"0e45", "0.0"},
      {"-0e0", "-0.0"},
      {"1.500e1", "15.00"},
      {"100e-2", "1.00"},
  };
  for (const auto& [value, expected] : cases) {
    const Written written = Write(value, NumberKind::kFraction);
    EXPECT_EQ(written.fault, NumberFault::kNone) << '"' << value << '"';
    EXPECT_EQ(written.text, expected) << '"' << value << '"';
  }
}

TEST(NumberText, WholeNumbersAreWrittenWithoutAPoint) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"1337", "1337"}, {"-1", "-1"},    {"007", "007"},     {"-0", "-0"},
      {"+5", "5"},      {" 42\t", "42"}, {"1337.0", "1337"}, {"1337.00", "1337"},
      {".0", "0"},      {"5.", "5"},     {"-.0e-3", "-0"},   {"1.337E3", "1337"},
      {"1e2", "100"},   {"1.5e1", "15"}, {"150e-1", "15"},   {"12.000e1", "120"},
      {"0.5e1", "5"},   {"007e0", "7"},  {"0.0e5", "0"},     {"1e+02", "100"},
  };
  for (const auto& [value, expected] : cases) {
    const Written written = Write(value, NumberKind::kWhole);
    EXPECT_EQ(written.fault, NumberFault::kNone) << '"' << value << '"';
    EXPECT_EQ(written.text, expected) << '"' << value << '"';
  }
}

TEST(NumberText, ValuesOfNoNumberShapeAreRefusedForBothKinds) {
  const std::string_view cases[] = {
      // No digits.
      "",
      " \t",
      "-",
      "+",
      ".",
      "-.",
      "+.e1",
      "e5",
      ".e5",
      // An exponent without digits, or not last.
      "1e",
      "1E+",
      "1e-",
      "1e5.0",
      "1e5e5",
      "1e--5",
      "1 e5",
      // Marks and signs where none may stand.
      "1.2.3",
      "1,5",
      "+-1",
      "--1",
      "1-",
      "- 1",
      "1e+-5",
      "1_0",
      // Blanks inside, or other blanks than space and tab.
      "1 2",
      "1. 5",
      "\n1",
      "1\r",
      "\v1",
      // Other notations and words.
      "0x1F",
      "0b1",
      "1f",
      "1d5",
      "a",
      "NaN",
      "nan",
      "inf",
      "-Infinity",
      "\xD9\xA1",
  };
  for (const std::string_view value : cases) {
    for (const NumberKind kind : kBothKinds) {
      const Written written = Write(value, kind);
      EXPECT_EQ(written.fault, NumberFault::kNotANumber) << '"' << value << '"';
      EXPECT_EQ(NumberFaultMessage(value, written.fault),
                std::string("'").append(value).append("' is not a number"));
    }
  }
}

TEST(NumberText, FractionsNotAllZerosAreNoWholeNumber) {
  const std::string_view cases[] = {"1337.5", "1E-3",  " -0.5 ", ".5",
                                    "1.05e1", "1e-45", "1.0001", "99.99e1"};
  for (const std::string_view value : cases) {
    const Written written = Write(value, NumberKind::kWhole);
    EXPECT_EQ(written.fault, NumberFault::kNotWhole) << '"' << value << '"';
    EXPECT_EQ(NumberFaultMessage(value, written.fault),
              std::string("'").append(value).append("' is not a whole number"));
    EXPECT_EQ(Write(value, NumberKind::kFraction).fault, NumberFault::kNone) << '"' << value << '"';
  }
  EXPECT_EQ(NumberFaultMessage("1", NumberFault::kNone), "");
}

// The bound keeps what a map's value may grow by small, and "1e45" reaches it.
TEST(NumberText, ExponentsMoveThePointAtMostFortyFivePlaces) {
  const std::string zeros(45, '0');
  const std::pair<std::string_view, std::string> fractions[] = {
      {"1e45", "1" + zeros + ".0"},
      {"1E+045", "1" + zeros + ".0"},
      {"1e-45", "0." + zeros.substr(1) + "1"},
      {"1e00000000000000000000000000045", "1" + zeros + ".0"},
      {"2.5e45", "25" + zeros.substr(1) + ".0"},
  };
  for (const auto& [value, expected] : fractions) {
    EXPECT_EQ(Write(value, NumberKind::kFraction).text, expected) << '"' << value << '"';
  }
  EXPECT_EQ(Write("1e45", NumberKind::kWhole).text, "1" + zeros);
  EXPECT_EQ(Write("1e45", NumberKind::kFraction).text.size(), 4 + kNumberGrowth);

  const std::string_view beyond[] = {"1e46",       "1e-46",        "1E+0046",
                                     "0e46",       "1e999999999",  "1e99999999999999999999999",
                                     "1e-0000047", "1e4294967341", "1e18446744073709551661"};
  for (const std::string_view value : beyond) {
    for (const NumberKind kind : kBothKinds) {
      EXPECT_EQ(Write(value, kind).fault, NumberFault::kNotANumber) << '"' << value << '"';
    }
  }
}

TEST(NumberText, AppendNumberAddsToTheTextOrLeavesItAsItWas) {
  std::string out = "CreateObject(";
  EXPECT_EQ(AppendNumber("1.337E3", NumberKind::kWhole, out), NumberFault::kNone);
  out += ',';
  EXPECT_EQ(AppendNumber(" 5.72957795130823E-05", NumberKind::kFraction, out), NumberFault::kNone);
  EXPECT_EQ(out, "CreateObject(1337,0.0000572957795130823");
  EXPECT_EQ(AppendNumber("1e", NumberKind::kFraction, out), NumberFault::kNotANumber);
  EXPECT_EQ(AppendNumber("1.5", NumberKind::kWhole, out), NumberFault::kNotWhole);
  EXPECT_EQ(out, "CreateObject(1337,0.0000572957795130823");
}

// The conversion's fast path copies a plain value, as its shape says, and adds ".0" to a whole
// one; the two paths must not differ where both may be taken.
TEST(NumberText, PlainValuesAreWrittenAsTheFastPathWritesThem) {
  std::mt19937 random(31);
  const auto digits = [&random] {
    std::string text(1 + random() % 8, '0');
    for (char& c : text) c = static_cast<char>('0' + random() % 10);
    return text;
  };
  for (int round = 0; round < 5000; ++round) {
    const std::string whole = std::string(random() % 2 == 0 ? "-" : "").append(digits());
    const std::string value = random() % 2 == 0 ? whole : whole + "." + digits();
    const NumberShape shape = NumberShapeOfBytes(value.data(), value.size());
    ASSERT_TRUE(shape.integer || shape.decimal) << value;
    const std::string fast = value + (shape.integer ? ".0" : "");
    ASSERT_EQ(Write(value, NumberKind::kFraction).text, fast) << value;
    ASSERT_EQ(Write(whole, NumberKind::kWhole).text, whole);
  }
}

// A number's value, whatever its notation: its sign, its significant digits and where the point
// stands among them; zero has no digits.
struct Value {
  bool negative = false;
  std::string digits;
  long long point = 0;
  bool operator==(const Value&) const = default;
};

// The grammar of a number, written once more on its own as the reference.
const std::regex kNumberShape(
    R"([ \t]*([+-]?)([0-9]*)(?:\.([0-9]*))?(?:[eE]([+-]?)([0-9]+))?[ \t]*)");

// The value of `text` if it has the grammar's shape and its exponent is within the bound.
std::optional<Value> ValueOf(const std::string& text) {
  std::smatch parts;
  if (!std::regex_match(text, parts, kNumberShape)) return std::nullopt;
  if (parts[2].length() == 0 && parts[3].length() == 0) return std::nullopt;
  std::string exponent = parts[5].str();
  exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size()));
  if (exponent.size() > 2 || (!exponent.empty() && std::stoi(exponent) > kMaxExponent)) {
    return std::nullopt;
  }
  Value value;
  value.digits = parts[2].str() + parts[3].str();
  value.point = static_cast<long long>(parts[2].length()) +
                (exponent.empty() ? 0 : (parts[4] == "-" ? -1 : 1) * std::stoll(exponent));
  const std::size_t first = value.digits.find_first_not_of('0');
  if (first == std::string::npos) return Value{};
  value.digits.erase(0, first);
  value.point -= static_cast<long long>(first);
  value.digits.erase(value.digits.find_last_not_of('0') + 1);
  value.negative = parts[1] == "-";
  return value;
}

// Values made of a number's pieces, any of them missing or out of place now and then, and of
// bytes that numbers and their near misses are written with.
std::string GeneratedValue(std::mt19937& random) {
  const auto pick = [&random](std::initializer_list<std::string_view> choices) {
    return std::string(choices.begin()[random() % choices.size()]);
  };
  const auto digits = [&random](std::size_t most) {
    std::string text(random() % (most + 1), '0');
    for (char& c : text) c = random() % 2 == 0 ? '0' : static_cast<char>('1' + random() % 9);
    return text;
  };
  if (random() % 4 == 0) {
    const std::string_view bytes = "0123456789+-.eE \t,x";
    std::string text(random() % 12, ' ');
    for (char& c : text) c = bytes[random() % bytes.size()];
    return text;
  }
  std::string value = pick({"", "", " ", "\t "}) + pick({"", "", "-", "+"}) + digits(5) +
                      pick({"", ".", "."}) + digits(5);
  if (random() % 3 != 0) {
    value += pick({"e", "E"}) + pick({"", "+", "-"}) + std::string(random() % 3, '0');
    if (random() % 8 != 0) value += std::to_string(random() % 50);
  }
  return value + pick({"", "", " ", " \t"});
}

// Over many values: what the grammar takes, each kind takes; a fraction is written as a plain
// decimal and a whole number as digits, each of the value read and keeping a '-'; and nothing
// grows past the bound.
TEST(NumberText, WrittenNumbersAreThoseTheGrammarReadsWithTheirValue) {
  const std::regex plain_fraction("-?[0-9]+\\.[0-9]+");
  const std::regex plain_whole("-?[0-9]+");
  std::mt19937 random(45);
  std::size_t taken = 0;
  for (int round = 0; round < 40000; ++round) {
    const std::string value = GeneratedValue(random);
    const std::optional<Value> expected = ValueOf(value);
    const bool negative = value.find('-') < value.find_first_of("eE");
    const Written fraction = Write(value, NumberKind::kFraction);
    const Written whole = Write(value, NumberKind::kWhole);
    if (!expected) {
      ASSERT_EQ(fraction.fault, NumberFault::kNotANumber) << '"' << value << '"';
      ASSERT_EQ(whole.fault, NumberFault::kNotANumber) << '"' << value << '"';
      continue;
    }
    ++taken;
    ASSERT_EQ(fraction.fault, NumberFault::kNone) << '"' << value << '"';
    ASSERT_TRUE(std::regex_match(fraction.text, plain_fraction)) << '"' << value << '"';
    ASSERT_EQ(ValueOf(fraction.text), expected) << '"' << value << "\" " << fraction.text;
    ASSERT_EQ(fraction.text[0] == '-', negative) << '"' << value << '"';
    ASSERT_LE(fraction.text.size(), value.size() + kNumberGrowth) << '"' << value << '"';

    const bool integral = expected->point >= static_cast<long long>(expected->digits.size());
    if (!integral) {
      ASSERT_EQ(whole.fault, NumberFault::kNotWhole) << '"' << value << '"';
      continue;
    }
    ASSERT_EQ(whole.fault, NumberFault::kNone) << '"' << value << '"';
    ASSERT_TRUE(std::regex_match(whole.text, plain_whole)) << '"' << value << '"';
    ASSERT_EQ(ValueOf(whole.text), expected) << '"' << value << "\" " << whole.text;
    ASSERT_EQ(whole.text[0] == '-', negative) << '"' << value << '"';
  }
  // The generated values reach numbers often enough for the checks to mean something.
  EXPECT_GT(taken, 10000u);
}

}  // namespace
}  // namespace conversion::detail
