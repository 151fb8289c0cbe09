#include "conversion/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/lines.h"
#include "conversion/maps.h"
#include "conversion/text/line_reader.h"

namespace conversion {
namespace {

using detail::LineReader;

using Texts = std::vector<std::string>;

// What a run wrote, and how it ended.
struct Result {
  std::string calls;
  // "end", or the failures in input order, each "input K: read failed" or "input K line N:
  // message" and a line break, then "write failed" where writing failed.
  std::string end;
  ConversionSummary summary;  // of the calls

  bool operator==(const Result&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Result& result) {
  os << result.end << ", written " << ConversionSummary::List(result.summary.WrittenCalls())
     << ", not converted " << ConversionSummary::List(result.summary.NotConvertedElements())
     << ", scale " << result.summary.scale_not_carried;
  return os << " after " << result.calls.size() << " bytes:\n" << result.calls;
}

std::string Describe(std::size_t input, const ConversionError& error) {
  return "input " + std::to_string(input) + " line " + std::to_string(error.line_index()) + ": " +
         error.message();
}

std::string ReadFailed(std::size_t input) {
  return "input " + std::to_string(input) + ": read failed";
}

// Adds `failure` to the failures in `end`.
void AddFailure(std::string& end, const std::string& failure) {
  if (end == "end") end.clear();
  end += failure + "\n";
}

// Each text's lines converted one after another through the whole-text pass, each up to its
// first failing line, and counted unless `counted` is false. Reading text `read_failed` fails
// after its lines, unless one of them does.
Result Expected(const Texts& texts, bool counted = true,
                std::size_t read_failed = std::string::npos) {
  class Sink final : public LineSink {
   public:
    explicit Sink(std::string& text) : text_(text) {}
    void AppendLine(std::string_view line) override { text_.append(line).push_back('\n'); }

   private:
    std::string& text_;
  };
  Result result{{}, "end", {}};
  Sink sink(result.calls);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    try {
      if (counted) {
        ConvertMapLines(TextLines(texts[i]), sink, {}, result.summary);
      } else {
        ConvertMapLines(TextLines(texts[i]), sink);
      }
      if (i == read_failed) AddFailure(result.end, ReadFailed(i));
    } catch (const ConversionError& error) {
      AddFailure(result.end, Describe(i, error));
    }
  }
  return result;
}

// Reads each text in reads of `read_size` bytes at most; reading fails at byte `fail_at` of text
// `fail_input` (at its opening for byte 0). Remembers the last input it was asked for.
class TextReader {
 public:
  explicit TextReader(const Texts& texts, std::size_t read_size,
                      std::size_t fail_input = std::string::npos,
                      std::size_t fail_at = std::string::npos)
      : texts_(texts), read_size_(read_size), fail_input_(fail_input), fail_at_(fail_at) {}

  std::optional<std::size_t> operator()(std::size_t input, std::span<char> buffer) {
    EXPECT_GE(input, input_) << "inputs read out of turn";
    if (input != input_) at_ = 0;
    input_ = input;
    const std::size_t fail_at = input == fail_input_ ? fail_at_ : std::string::npos;
    if (at_ >= fail_at) return std::nullopt;
    const std::string& text = texts_[input];
    const std::size_t got = std::min({buffer.size(), read_size_, text.size() - at_, fail_at - at_});
    std::memcpy(buffer.data(), text.data() + at_, got);
    at_ += got;
    return got;
  }

  std::size_t last_input() const { return input_; }

 private:
  const Texts& texts_;
  std::size_t read_size_;
  std::size_t fail_input_;
  std::size_t fail_at_;
  std::size_t input_ = 0;
  std::size_t at_ = 0;
};

Result Convert(StreamConverter& converter, std::size_t inputs, const StreamConverter::Read& read,
               const StreamConverter::Write& write, std::string& calls, bool counted = true) {
  ConversionSummary summary;
  const StreamConverter::Outcome outcome =
      converter.Convert(inputs, read, write, {}, counted ? &summary : nullptr);
  Result result{calls, "end", summary};
  for (const StreamConverter::Failure& failure : outcome.failures) {
    AddFailure(result.end, failure.kind == StreamConverter::Failure::kReadFailed
                               ? ReadFailed(failure.input)
                               : Describe(failure.input, *failure.error));
  }
  if (outcome.write_failed) AddFailure(result.end, "write failed");
  return result;
}

// Counts the writes, none of them empty.
Result Convert(StreamConverter& converter, const Texts& texts, TextReader reader,
               std::size_t* writes = nullptr, bool counted = true) {
  std::string calls;
  return Convert(
      converter, texts.size(), std::ref(reader),
      [&calls, writes](std::string_view written) {
        EXPECT_FALSE(written.empty());
        if (writes != nullptr) ++*writes;
        calls.append(written);
        return true;
      },
      calls, counted);
}

constexpr std::string_view kObject =
    R"(<object id="o" model="1" posX="2" posY="3" posZ="4" scale="2" />)";
constexpr std::string_view kVehicle = R"(<vehicle id="v" model="411" rotZ="9" />)";
constexpr std::string_view kPickup = R"(<pickup id="p" type="armor" posX="5" />)";
constexpr std::string_view kBadPickup =
    R"(<pickup id="p" type="Health" posX="1" posY="2" posZ="3" />)";

// A map of `entries` lines, in turn with each kind of line break, that has a bad pickup type at
// line `bad` (from 0) if that is within it.
std::string Map(std::size_t entries, std::size_t bad = std::string::npos) {
  const std::string_view kinds[] = {kObject, kVehicle, kPickup, "", "</map>", "<checkpoint/>"};
  const std::string_view breaks[] = {"\n", "\r\n", "\r"};
  std::string text;
  for (std::size_t i = 0; i < entries; ++i) {
    text.append(i == bad ? kBadPickup : kinds[i % std::size(kinds)]).append(breaks[i % 3]);
  }
  return text;
}

const struct {
  const char* what;
  std::string text;
} kTexts[] = {
    {"empty", ""},
    {"mixed line breaks", Map(60)},
    {"no final line break", Map(60) + std::string(kVehicle)},
    {"only line breaks, the last a CR", "\r\r\n\n\r\n\r"},
    {"LF first", "\n" + std::string(kObject)},
    {"CR LF throughout", "\r\n" + std::string(kObject) + "\r\n\r\n" + std::string(kPickup) +
                             "\r\n" + std::string(kObject) + "\r\n"},
    {"NUL bytes", std::string(kObject) + std::string("\0\n\0\r", 4) + std::string(kVehicle)},
    {"line longer than many pieces",
     Map(7) + "<object id=\"" + std::string(5000, 'x') + "\" model=\"7\" />\r\n" + Map(7)},
    {"bad first line", Map(30, 0)},
    {"bad line in the middle", Map(60, 37)},
    {"bad last line without a break", Map(40) + std::string(kBadPickup)},
    // Comments over any number of pieces: the lines they hold write nothing, wherever the
    // pieces are cut.
    {"comments over lines",
     Map(20) + "<!-- " + Map(30) + " -->" + Map(20) + "<!--x-->" + Map(4) + "<!--\n" + Map(9)},
};

// The runs of inputs that the agreement test converts: each text alone, and all of them in
// turn, so that every kind of input end meets every kind of start, a bad line in a later input
// is counted within it, and the inputs after a bad one go on.
std::vector<Texts> Runs() {
  std::vector<Texts> runs;
  Texts all;
  for (const auto& c : kTexts) {
    runs.push_back({c.text});
    all.push_back(c.text);
  }
  runs.push_back(all);
  std::rotate(all.begin(), all.begin() + 9, all.end());  // the last bad text comes first
  runs.push_back(all);
  return runs;
}

// Every number of threads, piece size and read size gives the calls, the end and the summary
// that each input's lines give converted one after another: pieces cut anywhere and holding several
// inputs, CR and LF in different pieces and reads, the failing lines in any piece.
TEST(StreamConverter, AgreesWithLineByLineConversion) {
  const std::vector<Texts> runs = Runs();
  for (std::size_t threads : {1u, 2u, 4u, 9u}) {
    for (std::size_t piece_size : {1u, 2u, 3u, 7u, 64u, 1000u, 100'000u}) {
      StreamConverter converter(threads, piece_size);
      for (std::size_t run = 0; run < runs.size(); ++run) {
        for (std::size_t read_size : {1u, 5u, 4096u}) {
          // Counting changes nothing that is written.
          const bool counted = read_size != 5;
          EXPECT_EQ(
              Convert(converter, runs[run], TextReader(runs[run], read_size), nullptr, counted),
              Expected(runs[run], counted))
              << "run " << run << ", " << threads << " threads, pieces of " << piece_size
              << ", reads of " << read_size;
        }
      }
    }
  }
}

// The game ends a player's game at a building's second removal: each removal is written once
// over the whole run, the first in output order, whatever the pieces, threads and inputs.
TEST(StreamConverter, RemovalsAreWrittenOnceOverTheRun) {
  const std::string removal =
      R"(<removeWorldObject radius="5" model="4019" lodModel="4025" posX="1" posY="2" posZ="3" />)";
  const std::string other =
      R"(<removeWorldObject radius="5" model="4025" posX="1" posY="2" posZ="3" />)";
  std::string text;
  for (int i = 0; i < 40; ++i) text += Map(5) + (i % 3 == 0 ? other : removal) + "\n";
  const Texts texts = {text, Map(3) + removal + "\n", text};
  // One pass over all the texts, as one conversion.
  std::string calls;
  ConversionSummary summary;
  MapLineConverter whole({.removals = true});
  for (const std::string& one : texts) {
    const TextLines lines(one);
    for (std::size_t i = 0; i < lines.LineCount(); ++i) {
      std::string out;
      if (whole.Convert(lines.Line(i), out, &summary)) calls.append(out).push_back('\n');
    }
  }
  ASSERT_EQ(summary.Written("RemoveBuildingForPlayer"), 2u);
  for (std::size_t threads : {1u, 3u}) {
    for (std::size_t piece_size : {7u, 300u, 100'000u}) {
      StreamConverter converter(threads, piece_size);
      TextReader reader(texts, 64);
      std::string written;
      ConversionSummary counted;
      const StreamConverter::Outcome outcome = converter.Convert(
          texts.size(), std::ref(reader),
          [&written](std::string_view more) {
            written.append(more);
            return true;
          },
          {.removals = true}, &counted);
      EXPECT_TRUE(outcome.failures.empty());
      EXPECT_EQ(written, calls) << threads << " threads, pieces of " << piece_size;
      EXPECT_EQ(counted, summary) << threads << " threads, pieces of " << piece_size;
    }
  }
}

// Small inputs share pieces, so a run of many costs no more handing over between threads, or
// writes, than one input of their size.
TEST(StreamConverter, SmallInputsShareAPiece) {
  const Texts texts(1000, Map(3));
  const std::size_t piece_size = 16 * 1024;
  // Pieces end at line breaks, a little short of their size.
  const std::size_t pieces = texts.size() * texts[0].size() / piece_size + 2;
  for (std::size_t threads : {1u, 2u}) {
    StreamConverter converter(threads, piece_size);
    std::size_t writes = 0;
    EXPECT_EQ(Convert(converter, texts, TextReader(texts, 4096), &writes), Expected(texts));
    EXPECT_LE(writes, pieces) << threads << " threads";
  }
}

// While the first call lines are still being written, the other threads read on and convert a
// later piece that fails: nothing of it or after it may come out before the lines ahead of it.
TEST(StreamConverter, LaterFailingPieceWaitsForEarlierWrites) {
  // A piece of 64 bytes holds about one line, so the bad line is in piece 2; the threads may read
  // that far ahead of the writer.
  const Texts texts = {Map(200, 2)};
  const std::size_t after_bad_line = texts[0].find(kBadPickup) + kBadPickup.size() + 1;
  for (std::size_t threads : {2u, 4u}) {
    StreamConverter converter(threads, 64);
    std::mutex mutex;
    std::condition_variable read_on;
    std::size_t read_so_far = 0;
    TextReader reader(texts, 64);
    const auto read = [&](std::size_t input, std::span<char> buffer) {
      const std::optional<std::size_t> got = reader(input, buffer);
      const std::lock_guard lock(mutex);
      read_so_far += got.value_or(0);
      read_on.notify_all();
      return got;
    };
    std::string calls;
    const auto write = [&](std::string_view written) {
      if (calls.empty()) {
        // Held until the pieces up to the bad line are read; converted soon after.
        std::unique_lock lock(mutex);
        read_on.wait_for(lock, std::chrono::seconds(2),
                         [&] { return read_so_far >= after_bad_line; });
      }
      calls.append(written);
      return true;
    };
    EXPECT_EQ(Convert(converter, 1, read, write, calls), Expected(texts)) << threads << " threads";
  }
}

// A write failure ends the run at once; later pieces are not written.
TEST(StreamConverter, FailedWriteStops) {
  const Texts texts = {Map(300), Map(300)};
  for (std::size_t threads : {1u, 3u}) {
    StreamConverter converter(threads, 64);
    std::size_t writes = 0;
    const auto write = [&writes](std::string_view) { return ++writes < 3; };
    EXPECT_TRUE(converter.Convert(2, TextReader(texts, 100), write).write_failed);
    EXPECT_EQ(writes, 3u) << threads << " threads";
  }
}

// The lines of `text` that end before `size`, each followed by LF.
std::string WholeLinesBefore(std::string_view text, std::size_t size) {
  std::string lines;
  LineReader reader;
  reader.Feed(text.substr(0, size), [&](std::string_view line) { lines.append(line) += '\n'; });
  return lines;
}

// A read failure, or an input that cannot be opened, ends its input after the lines it let
// through whole, and the next input goes on. A bad line before it ends the input as a conversion
// error, and the read failure is not reported.
TEST(StreamConverter, FailedReadEndsItsInputAndTheNextGoesOn) {
  const Texts texts = {Map(9), "", Map(25, 20), Map(5)};
  for (std::size_t threads : {1u, 3u}) {
    StreamConverter converter(threads, 16);
    for (std::size_t input = 0; input < texts.size(); ++input) {
      for (std::size_t fail_at = 0; fail_at <= texts[input].size(); ++fail_at) {
        Texts cut = texts;
        cut[input] = WholeLinesBefore(texts[input], fail_at);
        EXPECT_EQ(Convert(converter, texts, TextReader(texts, 7, input, fail_at)),
                  Expected(cut, true, input))
            << threads << " threads, input " << input << " failing at " << fail_at;
      }
    }
  }
}

// Whatever else `read` or `write` throws leaves Convert in input order, after the lines before.
TEST(StreamConverter, ExceptionsFromReadAndWriteComeThrough) {
  const Texts texts = {Map(40), Map(60)};
  StreamConverter converter(3, 32);
  std::size_t reads = 0;
  std::size_t bytes_read = 0;
  TextReader reader(texts, 32);
  const auto throwing_read = [&](std::size_t input,
                                 std::span<char> buffer) -> std::optional<std::size_t> {
    if (++reads == 90) throw std::runtime_error("read");
    const std::optional<std::size_t> got = reader(input, buffer);
    bytes_read += got.value_or(0);
    return got;
  };
  std::string calls;
  const auto write = [&calls](std::string_view written) {
    calls.append(written);
    return true;
  };
  EXPECT_THROW(converter.Convert(2, throwing_read, write), std::runtime_error);
  ASSERT_EQ(reader.last_input(), 1u);
  EXPECT_EQ(calls,
            Expected({texts[0], WholeLinesBefore(texts[1], bytes_read - texts[0].size())}).calls);

  const auto throwing_write = [](std::string_view) -> bool { throw std::runtime_error("write"); };
  EXPECT_THROW(converter.Convert(2, TextReader(texts, 32), throwing_write), std::runtime_error);
  // The converter is in order for the next run.
  EXPECT_EQ(Convert(converter, texts, TextReader(texts, 50)), Expected(texts));
}

// Each run starts afresh: line numbers, a line cut short and a CR ending a piece are not
// carried over.
TEST(StreamConverter, RunsAreIndependent) {
  StreamConverter converter(2, 8);
  const Texts cut_short = {std::string(kObject) + "\r\n<object"};
  EXPECT_EQ(Convert(converter, cut_short, TextReader(cut_short, 3, 0, cut_short[0].size())).end,
            ReadFailed(0) + "\n");
  const Texts cr = {"1234567\r"};
  EXPECT_EQ(Convert(converter, cr, TextReader(cr, 1)), (Result{"", "end", {}}));
  const Texts bad = {"\n" + std::string(kBadPickup)};
  EXPECT_EQ(Convert(converter, bad, TextReader(bad, 1)),
            (Result{"", "input 0 line 1: 'Health' is not a valid integer value\n", {}}));
}

}  // namespace
}  // namespace conversion
