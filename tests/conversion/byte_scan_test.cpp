/*
 * Checks the block classifiers and four-byte finders against simple references. A classifier turns
 * 64 bytes into masks in which bit i stands for byte i. Random blocks compare every classifier
 * with the first in the list, which would miss a mistake they all share, so a second test holds
 * each one to conditions written out for all 256 byte values. The finders are held to
 * std::string::find.
 */
#include "conversion/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace conversion::detail {
namespace {

// Every classifier this processor runs gives the byte-by-byte classifier's masks, whatever the
// bytes.
TEST(BlockClassifiers, AllAgree) {
  const std::vector<BlockClassifier> classifiers = BlockClassifiers();
  // The fixed seed gives the same blocks on every run, so a failure can be repeated.
  std::mt19937 random(7);
  char block[64];
  for (int round = 0; round < 2000; ++round) {
    for (char& c : block) c = static_cast<char>(random());
    if (round == 0) {
      for (int i = 0; i < 64; ++i) block[i] = static_cast<char>(i * 4 + round);
    }
    const BlockMasks expected = classifiers.front()(block);
    for (const BlockClassifier classify : classifiers) {
      const BlockMasks masks = classify(block);
      EXPECT_EQ(masks.name, expected.name);
      EXPECT_EQ(masks.blank, expected.blank);
      EXPECT_EQ(masks.equals, expected.equals);
      EXPECT_EQ(masks.double_quote, expected.double_quote);
      EXPECT_EQ(masks.single_quote, expected.single_quote);
    }
  }
}

TEST(BlockClassifiers, ClassifyEveryByteValue) {
  for (const BlockClassifier classify : BlockClassifiers()) {
    for (int first = 0; first < 256; first += 64) {
      char block[64];
      // Values from 128 on turn negative where char is signed, and must still fall outside every
      // class.
      for (int i = 0; i < 64; ++i) block[i] = static_cast<char>(first + i);
      const BlockMasks masks = classify(block);
      for (int i = 0; i < 64; ++i) {
        const char c = block[i];
        const bool name = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':';
        EXPECT_EQ((masks.name >> i & 1) != 0, name) << first + i;
        EXPECT_EQ((masks.blank >> i & 1) != 0, c == ' ' || c == '\t') << first + i;
        EXPECT_EQ((masks.equals >> i & 1) != 0, c == '=') << first + i;
        EXPECT_EQ((masks.double_quote >> i & 1) != 0, c == '"') << first + i;
        EXPECT_EQ((masks.single_quote >> i & 1) != 0, c == '\'') << first + i;
      }
    }
  }
}

// Every finder gives the first place of the four bytes from any start, wherever they stand
// relative to the vector widths.
TEST(FourByteFinders, AllFindTheFirstPlace) {
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 200, 'x');
    // Drawing only from the four bytes sought makes matches and near misses such as " id "
    // frequent.
    for (char& c : text) c = " id="[random() % 4];
    const std::size_t from = text.empty() ? 0 : random() % (text.size() + 1);
    // A finder returns the text's size when there is no match, so npos is brought down to it. The
    // start may equal the size too, and an empty text is searched from 0.
    const std::size_t expected = std::min(text.find(" id=", from), text.size());
    for (const FourByteFinder find : FourByteFinders()) {
      EXPECT_EQ(find(text.data(), text.size(), from, " id="), expected) << text << " from " << from;
    }
  }
}

}  // namespace
}  // namespace conversion::detail
