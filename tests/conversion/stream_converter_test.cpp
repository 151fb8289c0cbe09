#include "conversion/stream_converter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/line_reader.h"
#include "conversion/map_conversion.h"
#include "conversion/text_lines.h"

namespace conversion {
namespace {

// What a conversion wrote, and how it ended.
struct Result {
  std::string calls;
  std::string end;  // "end", "failed" or "line N: message"

  bool operator==(const Result&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Result& result) {
  return os << result.end << " after " << result.calls.size() << " bytes:\n" << result.calls;
}

std::string Describe(const ConversionError& error) {
  return "line " + std::to_string(error.line_index()) + ": " + error.message();
}

// The lines converted one after another, through the whole-text pass.
Result Expected(std::string_view text) {
  class Sink final : public LineSink {
   public:
    explicit Sink(std::string& text) : text_(text) {}
    void AppendLine(std::string_view line) override { text_.append(line).push_back('\n'); }

   private:
    std::string& text_;
  };
  Result result{{}, "end"};
  Sink sink(result.calls);
  try {
    ConvertMapLines(TextLines(text), sink);
  } catch (const ConversionError& error) {
    result.end = Describe(error);
  }
  return result;
}

// Reads `text` in reads of `read_size` bytes at most; a read at `fail_at` or beyond fails.
class TextReader {
 public:
  TextReader(std::string_view text, std::size_t read_size,
             std::size_t fail_at = std::string_view::npos)
      : text_(text), read_size_(read_size), fail_at_(fail_at) {}

  std::optional<std::size_t> operator()(std::span<char> buffer) {
    if (at_ >= fail_at_) return std::nullopt;
    const std::size_t got =
        std::min({buffer.size(), read_size_, text_.size() - at_, fail_at_ - at_});
    std::memcpy(buffer.data(), text_.data() + at_, got);
    at_ += got;
    return got;
  }

 private:
  std::string_view text_;
  std::size_t read_size_;
  std::size_t fail_at_;
  std::size_t at_ = 0;
};

Result Convert(StreamConverter& converter, const StreamConverter::Read& read,
               const StreamConverter::Write& write, std::string& calls) {
  Result result;
  try {
    result.end = converter.Convert(read, write) ? "end" : "failed";
  } catch (const ConversionError& error) {
    result.end = Describe(error);
  }
  result.calls = calls;
  return result;
}

Result Convert(StreamConverter& converter, std::string_view text, std::size_t read_size,
               std::size_t fail_at = std::string_view::npos) {
  std::string calls;
  return Convert(
      converter, TextReader(text, read_size, fail_at),
      [&calls](std::string_view written) {
        EXPECT_FALSE(written.empty());
        calls.append(written);
        return true;
      },
      calls);
}

constexpr std::string_view kObject = R"(<object id="o" model="1" posX="2" posY="3" posZ="4" />)";
constexpr std::string_view kVehicle = R"(<vehicle id="v" model="411" rotZ="9" />)";
constexpr std::string_view kPickup = R"(<pickup id="p" type="armor" posX="5" />)";
constexpr std::string_view kBadPickup = R"(<pickup id="p" type="Health" />)";

// A map of `entries` lines, in turn with each kind of line break, that has a bad pickup type at
// line `bad` (from 0) if that is within it.
std::string Map(std::size_t entries, std::size_t bad = std::string::npos) {
  const std::string_view kinds[] = {kObject, kVehicle, kPickup, "", "</map>"};
  const std::string_view breaks[] = {"\n", "\r\n", "\r"};
  std::string text;
  for (std::size_t i = 0; i < entries; ++i) {
    text.append(i == bad ? kBadPickup : kinds[i % 5]).append(breaks[i % 3]);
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
    {"CR LF throughout", "\r\n" + std::string(kObject) + "\r\n\r\n" + std::string(kPickup) +
                             "\r\n" + std::string(kObject) + "\r\n"},
    {"only line breaks", "\r\r\n\n\r\n\r"},
    {"NUL bytes", std::string(kObject) + std::string("\0\n\0\r", 4) + std::string(kVehicle)},
    {"bad first line", Map(30, 0)},
    {"bad line in the middle", Map(60, 37)},
    {"bad last line without a break", Map(40) + std::string(kBadPickup)},
    {"line longer than many pieces",
     Map(7) + "<object id=\"" + std::string(5000, 'x') + "\" model=\"7\" />\r\n" + Map(7, 5)},
};

// Every number of threads, piece size and read size gives the calls and the end the lines give
// converted one after another: pieces cut anywhere, CR and LF in different pieces and reads,
// the failing line in any piece.
TEST(StreamConverter, AgreesWithLineByLineConversion) {
  for (std::size_t threads : {1u, 2u, 4u}) {
    for (std::size_t piece_size : {1u, 2u, 3u, 7u, 64u, 1000u}) {
      StreamConverter converter(threads, piece_size);
      for (const auto& c : kTexts) {
        for (std::size_t read_size : {1u, 5u, 4096u}) {
          EXPECT_EQ(Convert(converter, c.text, read_size), Expected(c.text))
              << c.what << ", " << threads << " threads, pieces of " << piece_size << ", reads of "
              << read_size;
        }
      }
    }
  }
}

// While the first call lines are still being written, the other threads read on and convert a
// later piece that fails: nothing of it or after it may come out before the lines ahead of it.
TEST(StreamConverter, LaterFailingPieceWaitsForEarlierWrites) {
  // A piece of 64 bytes holds about one line, so the bad line is in piece 2; the threads may read
  // that far ahead of the writer.
  const std::string text = Map(200, 2);
  const std::size_t after_bad_line = text.find(kBadPickup) + kBadPickup.size() + 1;
  for (std::size_t threads : {2u, 4u}) {
    StreamConverter converter(threads, 64);
    std::mutex mutex;
    std::condition_variable read_on;
    std::size_t read_so_far = 0;
    TextReader reader(text, 64);
    const auto read = [&](std::span<char> buffer) {
      const std::optional<std::size_t> got = reader(buffer);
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
    EXPECT_EQ(Convert(converter, read, write, calls), Expected(text)) << threads << " threads";
  }
}

// A write failure ends the conversion at once; later pieces are not written.
TEST(StreamConverter, FailedWriteStops) {
  const std::string text = Map(300);
  for (std::size_t threads : {1u, 3u}) {
    StreamConverter converter(threads, 64);
    std::size_t writes = 0;
    const auto write = [&writes](std::string_view) { return ++writes < 3; };
    EXPECT_FALSE(converter.Convert(TextReader(text, 100), write));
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

// A read failure keeps the call lines of the lines it let through whole, and nothing else; a bad
// line before it still ends the conversion as a conversion error.
TEST(StreamConverter, FailedReadWritesTheLinesBeforeIt) {
  const std::string text = Map(25, 20);
  for (std::size_t threads : {1u, 3u}) {
    StreamConverter converter(threads, 16);
    for (std::size_t fail_at = 0; fail_at <= text.size(); ++fail_at) {
      Result expected = Expected(WholeLinesBefore(text, fail_at));
      if (expected.end == "end") expected.end = "failed";
      EXPECT_EQ(Convert(converter, text, 7, fail_at), expected)
          << threads << " threads, failing at " << fail_at;
    }
  }
}

// Whatever else `read` or `write` throws leaves Convert in input order, after the lines before.
TEST(StreamConverter, ExceptionsFromReadAndWriteComeThrough) {
  const std::string text = Map(100);
  StreamConverter converter(3, 32);
  std::size_t reads = 0;
  std::size_t bytes_read = 0;
  TextReader reader(text, 32);
  const auto throwing_read = [&](std::span<char> buffer) -> std::optional<std::size_t> {
    if (++reads == 20) throw std::runtime_error("read");
    const std::optional<std::size_t> got = reader(buffer);
    bytes_read += got.value_or(0);
    return got;
  };
  std::string calls;
  const auto write = [&calls](std::string_view written) {
    calls.append(written);
    return true;
  };
  EXPECT_THROW(converter.Convert(throwing_read, write), std::runtime_error);
  EXPECT_EQ(calls, Expected(WholeLinesBefore(text, bytes_read)).calls);

  const auto throwing_write = [](std::string_view) -> bool { throw std::runtime_error("write"); };
  EXPECT_THROW(converter.Convert(TextReader(text, 32), throwing_write), std::runtime_error);
  // The converter is in order for the next input.
  EXPECT_EQ(Convert(converter, text, 50), Expected(text));
}

// Each input starts afresh: line numbers, a line cut short and a CR ending a piece are not
// carried over.
TEST(StreamConverter, InputsAreIndependent) {
  StreamConverter converter(2, 8);
  const std::string cut_short = std::string(kObject) + "\r\n<object";
  EXPECT_EQ(Convert(converter, cut_short, 3, cut_short.size()).end, "failed");
  EXPECT_EQ(Convert(converter, "1234567\r", 1), (Result{"", "end"}));
  EXPECT_EQ(Convert(converter, "\n" + std::string(kBadPickup), 1),
            (Result{"", "line 1: 'Health' is not a valid integer value"}));
}

}  // namespace
}  // namespace conversion
