/*
 * Checks, with no window shown, the texts and places the window works with: error and status
 * wording, decoding and line breaks of map bytes, cutting text to a width, and the layout
 * rectangles. Larger sets of cases sit in a local table that a loop runs through with EXPECT
 * checks, so one failing case does not hide those after it. The tests share no state and may run
 * in any order.
 */
#include "window_texts.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/maps.h"
#include "elided_text.h"
#include "option_boxes.h"
#include "window_layout.h"

namespace window {
namespace {

using namespace std::string_literals;

// The last character is compared with '.' (0x2E), not looked up in a list of end marks: '!'
// (0x21), the double quote (0x22) and the apostrophe (0x27) sort before it and get no stop, while
// '/' (0x2F), digits and letters do. "ошибка" ends in the byte 0xB0, negative where char is
// signed, so a comparison of plain chars would miss it.
TEST(ErrorBoxText, addsFullStopWhenLastCharacterSortsAfterIt) {
  const struct {
    std::string message;
    std::string shown;
  } cases[] = {
      {"failed", "failed."},    {"code 7", "code 7."},
      {"failed.", "failed."},   {"failed!", "failed!"},
      {"in \"x\"", "in \"x\""}, {"a/b/", "a/b/."},
      {"ошибка", "ошибка."},    {"", ""},
      {"'3\0'"s, "'3\0'"s},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
}

// The literals are split after \0 because \01 would be read as one octal escape. The NUL is part
// of the value, so the message has to travel with its length: as a C string it would end at '3.
TEST(ErrorMessage, keepsAConversionErrorWholeThroughANulByte) {
  const conversion::ConversionError error(
      "3\0"
      "1"s);
  EXPECT_EQ(ErrorMessage(error),
            "'3\0"
            "1' is not a valid integer value"s);
  EXPECT_EQ(ErrorMessage(std::runtime_error("out of room")), "out of room");
}

// Elements do not keep the order of counting: checkpoint leads although racepickup was counted
// first. Calls are not sorted by number: CreateObject 821 stays before CreateVehicle 981.
TEST(SummaryStatus, saysWhatWasWrittenAndWhatWasNot) {
  conversion::ConversionSummary summary;
  EXPECT_EQ(SummaryStatus(summary), "Записано: ничего.");
  summary.CountElement("racepickup", 11549);
  summary.CountElement("checkpoint", 13434);
  EXPECT_EQ(SummaryStatus(summary),
            "Записано: ничего. Без вызова: checkpoint 13434, racepickup 11549.");
  summary.CountCall("CreateObject", 82137);
  summary.CountCall("CreateVehicle", 981);
  summary.CountCall("CreatePickup", 5);
  summary.scale_not_carried = 1169;
  // Past what the game takes: the status counts the warnings.
  EXPECT_EQ(SummaryStatus(summary),
            "Записано: CreateObject 82137, CreateVehicle 981, CreatePickup 5. Без вызова: "
            "checkpoint 13434, racepickup 11549. Масштаб не перенесён: 1169. Внимание: 1.");
  summary = conversion::ConversionSummary();
  summary.CountCall("CreateObject", 821);
  summary.CountCall("CreateVehicle", 981);
  summary.CountCall("CreatePickup", 5);
  summary.scale_not_carried = 1169;
  EXPECT_EQ(SummaryStatus(summary),
            "Записано: CreateObject 821, CreateVehicle 981, CreatePickup 5. "
            "Масштаб не перенесён: 1169.");
  // 821 objects are within the limit of 1000, and the scale that was not carried has a part of its
  // own in the status, so nothing is left to warn of. With 82137 objects the limit made the one
  // warning above.
  EXPECT_EQ(WarningLines(summary), "");
}

// The warnings, each a line of the status line's tool tip, after its whole text where the line
// shows it cut.
TEST(SummaryStatus, warningsGoInTheToolTip) {
  conversion::ConversionSummary summary;
  summary.CountCall("CreateObject", 1887);
  summary.world_not_carried = 5033;
  summary.tilted_vehicles = 78;
  const std::string status = SummaryStatus(summary);
  EXPECT_EQ(status, "Записано: CreateObject 1887. Внимание: 3.");
  const std::string warnings = WarningLines(summary);
  EXPECT_EQ(warnings,
            "CreateObject: 1887, игра создаёт не больше 1000.\n"
            "В другом мире или интерьере, которых вызов не передаёт: 5033.\n"
            "Наклонённые машины: 78, встанут ровно.");
  // The flag says whether the status line shows its text cut. A line break joins the two parts
  // where both are present, and with neither the tip is empty.
  EXPECT_EQ(StatusTip(status, false, warnings), warnings);
  EXPECT_EQ(StatusTip(status, true, warnings), status + "\n" + warnings);
  EXPECT_EQ(StatusTip(status, true, ""), status);
  EXPECT_EQ(StatusTip(status, false, ""), "");
}

TEST(CannotOpenMessage, namesThePathAndTheCause) {
  EXPECT_EQ(CannotOpenMessage(R"(C:\maps\карта.map)", "Access denied."),
            R"(Cannot open file "C:\maps\карта.map". Access denied.)");
}

// One bad sequence anywhere makes the whole text Windows-1251, its bytes handed on undecoded, a
// leading byte-order mark included. The refused cases probe the edges of UTF-8: C0 AF is an
// overlong '/', and F4 90 80 80 would be U+110000, one past the accepted F4 8F BF BF.
TEST(ReadAs, takesValidUtf8AsUtf8AndAnythingElseAsWindows1251) {
  using enum MapBytes::Encoding;
  const struct {
    const char* what;
    std::string bytes;
    MapBytes::Encoding encoding;
    std::string text;
  } cases[] = {
      {"ASCII", "<map>\n", kUtf8, "<map>\n"},
      {"empty", "", kUtf8, ""},
      {"Cyrillic", "Карты", kUtf8, "Карты"},
      {"byte-order mark dropped",
       "\xEF\xBB\xBF"
       "Карты",
       kUtf8, "Карты"},
      {"only a byte-order mark", "\xEF\xBB\xBF", kUtf8, ""},
      {"four bytes", "\xF0\x9F\x98\x80", kUtf8, "\xF0\x9F\x98\x80"},
      {"highest code point", "\xF4\x8F\xBF\xBF", kUtf8, "\xF4\x8F\xBF\xBF"},
      {"NUL", "a\0b"s, kUtf8, "a\0b"s},
      {"Windows-1251 letters", "\xCA\xE0\xF0\xF2\xFB", kWindows1251, "\xCA\xE0\xF0\xF2\xFB"},
      {"mark kept before Windows-1251", "\xEF\xBB\xBF\xCA", kWindows1251, "\xEF\xBB\xBF\xCA"},
      {"cut off at the end", "\xD0\x96\xD0", kWindows1251, "\xD0\x96\xD0"},
      {"lone trailing byte", "a\x80", kWindows1251, "a\x80"},
      {"overlong two bytes", "\xC0\xAF", kWindows1251, "\xC0\xAF"},
      {"overlong three bytes", "\xE0\x80\xAF", kWindows1251, "\xE0\x80\xAF"},
      {"overlong four bytes", "\xF0\x80\x80\xAF", kWindows1251, "\xF0\x80\x80\xAF"},
      {"surrogate", "\xED\xA0\x80", kWindows1251, "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kWindows1251, "\xF4\x90\x80\x80"},
      {"bad second trailing byte", "\xE2\x82(", kWindows1251, "\xE2\x82("},
      // Long runs of ASCII are skipped in blocks: what follows them is still checked.
      {"letter after a long ASCII run", "<object model=\"\xD0\x96\">", kUtf8,
       "<object model=\"\xD0\x96\">"},
      {"bad byte after a long ASCII run", "<object model=\"\xCA\">", kWindows1251,
       "<object model=\"\xCA\">"},
      {"sequence cut by a long ASCII run", "\xD0<object model>", kWindows1251,
       "\xD0<object model>"},
  };
  for (const auto& c : cases) {
    const MapBytes read = ReadAs(c.bytes);
    EXPECT_EQ(read.encoding, c.encoding) << c.what;
    EXPECT_EQ(read.text, c.text) << c.what;
  }
}

// CR LF is one break, and a CR or LF outside such a pair is one as well, so "\n\r\r\n\r" splits
// into LF, CR, CR LF, CR: four breaks. A last line without a break gets none added.
TEST(WithLineBreaks, endsALineAtCrLfLfAndLoneCr) {
  const struct {
    std::string bytes;
    std::string lf;
    std::string cr_lf;
  } cases[] = {
      {"one\ntwo\n\nfour\n", "one\ntwo\n\nfour\n", "one\r\ntwo\r\n\r\nfour\r\n"},
      {"one\r\ntwo\r\n\r\nfour\r\n", "one\ntwo\n\nfour\n", "one\r\ntwo\r\n\r\nfour\r\n"},
      {"one\rtwo\r\rfour\r", "one\ntwo\n\nfour\n", "one\r\ntwo\r\n\r\nfour\r\n"},
      {"one\r\ntwo\rthree\nfour", "one\ntwo\nthree\nfour", "one\r\ntwo\r\nthree\r\nfour"},
      {"\n\r\r\n\r", "\n\n\n\n", "\r\n\r\n\r\n\r\n"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithLineBreaks(c.bytes, "\n"), c.lf);
    EXPECT_EQ(WithLineBreaks(c.bytes, "\r\n"), c.cr_lf);
  }
}

TEST(Utf16Length, countsOneUnitPerCharacterAndTwoBeyondTheBasicPlane) {
  EXPECT_EQ(Utf16Length(""), 0);
  EXPECT_EQ(Utf16Length("model"), 5);
  EXPECT_EQ(Utf16Length("\xD0\x9A\xD0\xB0"), 2);   // two Cyrillic letters
  EXPECT_EQ(Utf16Length("\xE2\x84\x96"), 1);       // a character of three bytes
  EXPECT_EQ(Utf16Length("a\xF0\x9F\x97\xBA"), 3);  // one beyond the basic plane
}

// The comparisons are strict, so rectangles that merely share an edge do not overlap: one with
// left 0 and width 10 is clear of one with left 10.
bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

TEST(ElidedText, keepsWhatFitsAndCutsTheRestBetweenCharacters) {
  // Every character one unit wide, as a fixed-width font would show it.
  const auto width = [](std::string_view text) { return Utf16Length(text); };
  // The mark takes one unit of the width. The Russian text has 17 units: at 16, 15 of them fit
  // beside the mark; at 11, ten would fit, but the tenth is the blank and goes. In the last case 3
  // units are left beside the mark, and "ab" with the surrogate pair would need 4.
  const struct {
    std::string text;
    int width;
    std::string shown;
  } cases[] = {
      {"", 0, ""},
      {"Записано: ничего.", 17, "Записано: ничего."},
      {"Записано: ничего.", 16, "Записано: ничег…"},
      {"Записано: ничего.", 11, "Записано:…"},  // the blank before the cut dropped
      {"Записано: ничего.", 10, "Записано:…"},
      {"Записано: ничего.", 2, "З…"},
      {"Записано: ничего.", 1, "…"},
      {"Записано: ничего.", 0, "…"},  // nothing fits: the mark alone says so
      {"ab\xF0\x9F\x98\x80"
       "cd",
       4, "ab…"},  // a character of four bytes is not split
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ElidedText(c.text, c.width, width), c.shown) << c.text << " in " << c.width;
  }
}

TEST(Layout, convertBackButtonAndStatusLineOnThePanesEdgesClearOfEveryControl) {
  EXPECT_EQ(kButton3Rect.top, kButton1Rect.top);
  EXPECT_EQ(kButton3Rect.width, kButton1Rect.width);
  EXPECT_EQ(kButton3Rect.height, kButton1Rect.height);
  EXPECT_EQ(kButton3Rect.left + kButton3Rect.width, kMemo2Rect.left + kMemo2Rect.width);
  EXPECT_EQ(kLabel1Rect.left, kMemo2Rect.left);
  EXPECT_EQ(kLabel1Rect.width, kMemo2Rect.width);
  // Under the buttons and boxes, above the client area's bottom (the frame of 96 dots per inch
  // takes at most 39 pixels of the window's height).
  EXPECT_GE(kLabel1Rect.top, kButton1Rect.top + kButton1Rect.height);
  EXPECT_LE(kLabel1Rect.top + kLabel1Rect.height, kWindowRect.height - 39);
  // The button and the status line under test stay out of this list, because a rectangle overlaps
  // itself; they are compared with each other at the end.
  std::vector<Rect> controls = {kMemo1Rect, kMemo2Rect, kButton1Rect, kButton2Rect};
  for (std::size_t i = 0; i < kOptionBoxCount; ++i) controls.push_back(OptionBoxRect(i));
  for (const Rect& other : controls) {
    EXPECT_FALSE(Overlap(kButton3Rect, other));
    EXPECT_FALSE(Overlap(kLabel1Rect, other));
  }
  EXPECT_FALSE(Overlap(kButton3Rect, kLabel1Rect));
}

// As designed for the three options, and with a fourth, whose box the band takes too.
TEST(OptionBoxes, standUnderThePanesLeftOfTheConvertButtonClearOfEveryControl) {
  EXPECT_EQ(kOptionBoxCount, 3u);
  // The parentheses keep the macro from splitting its arguments at the commas inside the braces.
  // From 472 to 510 is twice the height of 19, so one more box of that height just fits between
  // these two.
  EXPECT_EQ(OptionBoxRect(0), (Rect{136, 472, 140, 19}));
  EXPECT_EQ(OptionBoxRect(2), (Rect{136, 510, 140, 19}));
  for (const std::size_t count : {kOptionBoxCount, kOptionBoxCount + 1}) {
    std::vector<Rect> controls = {kMemo1Rect, kMemo2Rect, kButton1Rect, kButton2Rect};
    for (std::size_t i = 0; i < count; ++i) {
      SCOPED_TRACE(testing::Message() << "box " << i << " of " << count);
      const Rect box = OptionBoxRect(i, count);
      EXPECT_EQ(box.left, kMemo2Rect.left);
      EXPECT_GE(box.top, kMemo2Rect.top + kMemo2Rect.height);
      EXPECT_LE(box.top + box.height, kButton1Rect.top + kButton1Rect.height);
      EXPECT_LE(box.left + box.width, kButton1Rect.left);
      // The minus sign turns kFontHeight positive: a negative font height is the Windows way to
      // give the height of the characters.
      EXPECT_GE(box.height, -kFontHeight + 3);  // a line of the window's font and the box's edge
      for (const Rect& other : controls) EXPECT_FALSE(Overlap(box, other));
      // Added after its own comparisons, so that later boxes are checked against this one and no
      // box against itself.
      controls.push_back(box);
    }
  }
}

}  // namespace
}  // namespace window
