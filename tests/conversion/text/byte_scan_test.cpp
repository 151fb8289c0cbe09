/*
 * Runs every byte classifier and four-byte finder that the library lists on the same input and
 * compares the results. The line and script tests take the first classifier in each list as the
 * reference, then check the masks against plain character comparisons, so an error shared by all
 * of them still shows. The finders are held to std::string's own search instead. The random
 * generators have fixed seeds, so a failing round comes back on the next run.
 */
#include "conversion/text/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

namespace conversion::detail {
namespace {

// Every classifier this processor runs gives the byte-by-byte classifier's masks, whatever the
// bytes and wherever the line ends within a block.
TEST(LineClassifiers, AllAgree) {
  const std::vector<LineClassifier> classifiers = LineClassifiers();
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string line(random() % 300, '\0');
    for (char& c : line) c = static_cast<char>(random());
    // One set of masks per 64 bytes, rounded up: 299 bytes, the longest line here, take 5, and an
    // empty line takes none, so nothing is compared for it.
    const std::size_t blocks = (line.size() + 63) / 64;
    std::vector<BlockMasks> expected(blocks);
    classifiers.front()(line, expected.data());
    for (const LineClassifier classify : classifiers) {
      std::vector<BlockMasks> masks(blocks);
      classify(line, masks.data());
      for (std::size_t b = 0; b < blocks; ++b) {
        EXPECT_EQ(masks[b].name, expected[b].name);
        EXPECT_EQ(masks[b].blank, expected[b].blank);
        EXPECT_EQ(masks[b].equals, expected[b].equals);
        EXPECT_EQ(masks[b].double_quote, expected[b].double_quote);
        EXPECT_EQ(masks[b].single_quote, expected[b].single_quote);
      }
    }
  }
}

TEST(LineClassifiers, ClassifyEveryByteValue) {
  for (const LineClassifier classify : LineClassifiers()) {
    std::string line(256, '\0');
    for (int i = 0; i < 256; ++i) line[static_cast<std::size_t>(i)] = static_cast<char>(i);
    // A byte short of four blocks, so that the last block is read shifted.
    line.pop_back();
    BlockMasks masks[4];
    classify(line, masks);
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      // Byte i is bit i % 64 of block i / 64, counted from the lowest bit: 'a', byte 97, is bit 33
      // of block 1.
      const auto bit = [&](std::uint64_t BlockMasks::*mask) {
        return (masks[i / 64].*mask >> (i % 64) & 1) != 0;
      };
      const bool name = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':';
      EXPECT_EQ(bit(&BlockMasks::name), name) << i;
      EXPECT_EQ(bit(&BlockMasks::blank), c == ' ' || c == '\t') << i;
      EXPECT_EQ(bit(&BlockMasks::equals), c == '=') << i;
      EXPECT_EQ(bit(&BlockMasks::double_quote), c == '"') << i;
      EXPECT_EQ(bit(&BlockMasks::single_quote), c == '\'') << i;
    }
    // The loop stops at byte 254, so bit 63 of the last block, the place of the removed byte 255,
    // needs its own check.
    EXPECT_EQ(masks[3].name >> 63, 0u) << "a byte past the end is in no class";
  }
}

// Every script classifier gives the byte-by-byte classifier's masks, whatever the bytes, with
// every class or only the line's events and breaks.
TEST(ScriptClassifiers, AllAgreeOnEveryByteValue) {
  const std::vector<ScriptClassifier> classifiers = ScriptClassifiers();
  std::mt19937 random(13);
  // The last 64 bytes let a block start as late as offset 256 and still end inside the string, at
  // 320.
  std::string bytes(256 + 64, '\0');
  for (int i = 0; i < 256; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(i);
  for (int round = 0; round < 400; ++round) {
    // The first rounds take the aligned blocks at 0, 64, 128, 192 and 0 again, later ones any
    // offset from 0 to 256.
    const std::size_t at = round < 5 ? 64 * static_cast<std::size_t>(round) % 256 : random() % 257;
    if (round >= 5) {
      // Only the tail changes; the first 256 bytes must stay in order for the check by byte value
      // at the end.
      for (std::size_t i = 256; i < bytes.size(); ++i) bytes[i] = static_cast<char>(random());
    }
    for (const bool every_class : {true, false}) {
      ScriptMasks expected{};
      classifiers.front()(bytes.data() + at, every_class, expected);
      for (const ScriptClassifier classify : classifiers) {
        ScriptMasks masks{};
        classify(bytes.data() + at, every_class, masks);
        EXPECT_EQ(masks.events, expected.events) << at;
        // Without every class, only the events are compared.
        if (!every_class) continue;
        EXPECT_EQ(masks.comma, expected.comma) << at;
        EXPECT_EQ(masks.digit, expected.digit) << at;
        EXPECT_EQ(masks.dot, expected.dot) << at;
        EXPECT_EQ(masks.sign, expected.sign) << at;
        EXPECT_EQ(masks.blank, expected.blank) << at;
      }
    }
  }
  // The classes themselves, byte by byte.
  ScriptMasks masks{};
  for (std::size_t block = 0; block < 4; ++block) {
    // One classifier is enough here, since the rounds above compare them all. The masks are reused
    // from block to block, so bits of the previous block must not survive a call.
    classifiers.back()(bytes.data() + 64 * block, true, masks);
    for (std::size_t i = 0; i < 64; ++i) {
      const char c = bytes[64 * block + i];
      const auto bit = [&](std::uint64_t ScriptMasks::*mask) {
        return (masks.*mask >> i & 1) != 0;
      };
      const bool event = std::string_view("()/\"'[]{}\n\r").find(c) != std::string_view::npos;
      EXPECT_EQ(bit(&ScriptMasks::events), event) << int{c};
      EXPECT_EQ(bit(&ScriptMasks::comma), c == ',') << int{c};
      EXPECT_EQ(bit(&ScriptMasks::digit), c >= '0' && c <= '9') << int{c};
      EXPECT_EQ(bit(&ScriptMasks::dot), c == '.') << int{c};
      EXPECT_EQ(bit(&ScriptMasks::sign), c == '+' || c == '-') << int{c};
      EXPECT_EQ(bit(&ScriptMasks::blank), c == ' ' || c == '\t') << int{c};
    }
  }
}

// Every finder gives the first place of the four bytes from any start, wherever they stand
// relative to the vector widths.
TEST(FourByteFinders, AllFindTheFirstPlace) {
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 200, 'x');
    // Drawing only from the four bytes sought makes matches and near misses frequent.
    for (char& c : text) c = " id="[random() % 4];
    // The start may equal the size, where nothing is left to search.
    const std::size_t from = text.empty() ? 0 : random() % (text.size() + 1);
    // A finder reports a missing match as the text's size, so npos is brought down to that.
    const std::size_t expected = std::min(text.find(" id=", from), text.size());
    for (const FourByteFinder find : FourByteFinders()) {
      EXPECT_EQ(find(text.data(), text.size(), from, " id="), expected) << text << " from " << from;
    }
  }
}

}  // namespace
}  // namespace conversion::detail
