/*
 * Checks that lines come out the same whether a text is read whole or in chunks. Small texts with
 * listed lines go through both TextLines and LineReader, the latter with every pair of cuts. A
 * longer text then compares lone CR breaks with LF ones.
 */
#include "conversion/text/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/lines.h"

namespace conversion {
namespace {

using detail::LineReader;

using Lines = std::vector<std::string>;

// The cuts must ascend and stay within the text; equal cuts feed an empty chunk. Finish comes
// after the last chunk, as the text may end without a line break.
Lines ReadInChunks(std::string_view text, const std::vector<std::size_t>& cuts) {
  Lines lines;
  const auto collect = [&lines](std::string_view line) { lines.emplace_back(line); };
  LineReader reader;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    reader.Feed(text.substr(from, cut - from), collect);
    from = cut;
  }
  reader.Feed(text.substr(from), collect);
  reader.Finish(collect);
  return lines;
}

Lines WholeText(std::string_view text) {
  const TextLines source(text);
  Lines lines;
  for (std::size_t i = 0; i < source.LineCount(); ++i) lines.emplace_back(source.Line(i));
  return lines;
}

struct SplitCase {
  std::string text;
  Lines lines;
};

// CR LF counts as one break but LF CR as two, and a break at the very end starts no further line:
// "\r\r\n\n\n\r" holds five breaks and gives five empty lines.
const SplitCase kSplitCases[] = {
    {"", {}},
    {"a", {"a"}},
    {"a\n", {"a"}},
    {"a\r\n", {"a"}},
    {"a\r", {"a"}},
    {"\n", {""}},
    {"a\nb", {"a", "b"}},
    {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
    {"\r\r\n\n\n\r", {"", "", "", "", ""}},
    {"a\n\rb", {"a", "", "b"}},
    {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
};

// Every way of cutting the text into up to three chunks gives the same lines as the whole text.
TEST(LineReader, SplitsAtEveryLineBreakWhereverChunksAreCut) {
  for (const SplitCase& c : kSplitCases) {
    EXPECT_EQ(WholeText(c.text), c.lines) << c.text;
    for (std::size_t i = 0; i <= c.text.size(); ++i) {
      for (std::size_t j = i; j <= c.text.size(); ++j) {
        // Cutting "a\r\n" at 2 parts the CR from its LF, which must not add an empty line.
        EXPECT_EQ(ReadInChunks(c.text, {i, j}), c.lines) << c.text << " cut at " << i << "," << j;
      }
    }
  }
}

TEST(LineReader, LoneCrTextSplitsLikeLfText) {
  std::string cr_text;
  std::string lf_text;
  for (int i = 0; i < 10000; ++i) {
    cr_text += std::to_string(i) + "\r";
    lf_text += std::to_string(i) + "\n";
  }
  // The CR text has 48890 bytes, so the cut at 16296 falls inside a number, after the 3 of 3481.
  EXPECT_EQ(ReadInChunks(cr_text, {cr_text.size() / 3}), ReadInChunks(lf_text, {}));
}

}  // namespace
}  // namespace conversion
