// The stream converter's script pass against one reader reading the texts one after another.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "conversion/lines.h"
#include "conversion/script/script_reader.h"
#include "conversion/stream.h"

namespace conversion {
namespace {

using detail::ScriptReader;

using Texts = std::vector<std::string>;

struct Result {
  std::string entries;
  // "end", or the failures in input order, each "input K: read failed" or "input K line N:
  // message" and a line break.
  std::string end;

  bool operator==(const Result&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Result& result) {
  return os << result.end << " after:\n" << result.entries;
}

std::string Describe(std::size_t input, const ConversionError& error) {
  return "input " + std::to_string(input) + " line " + std::to_string(error.line_index()) + ": " +
         error.message();
}

// Adds `failure` to the failures in `end`.
void AddFailure(std::string& end, const std::string& failure) {
  if (end == "end") end.clear();
  end += failure + "\n";
}

// One reader reading every line byte by byte, as the stream converter's pieces must agree with,
// whether they read a line plainly or not; a text ends at its first error, and the next goes on
// from the entries written. Reading text `read_failed` fails after `read_size` bytes.
Result Expected(const Texts& texts, std::size_t read_failed = std::string::npos,
                std::size_t read_size = 0) {
  Result result{{}, "end"};
  ScriptReader reader{ScriptReader::ByteByByte{}};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    try {
      const std::string text = i == read_failed ? texts[i].substr(0, read_size) : texts[i];
      const TextLines lines(text);
      for (std::size_t line = 0; line < lines.LineCount(); ++line) {
        reader.ReadLine(lines.Line(line), result.entries);
      }
      reader.Finish();
      if (i == read_failed) AddFailure(result.end, "input " + std::to_string(i) + ": read failed");
    } catch (const ConversionError& error) {
      AddFailure(result.end, Describe(i, error));
      reader.Finish();
    }
  }
  return result;
}

// Reading text `read_failed` fails after `read_size` bytes.
Result Streamed(StreamConverter& converter, const Texts& texts, std::size_t read_size,
                std::size_t read_failed = std::string::npos, std::size_t fail_at = 0) {
  std::vector<std::size_t> at(texts.size(), 0);
  const auto read = [&](std::size_t input, std::span<char> buffer) -> std::optional<std::size_t> {
    if (input == read_failed && at[input] >= fail_at) return std::nullopt;
    const std::string& text = input == read_failed ? texts[input].substr(0, fail_at) : texts[input];
    const std::size_t count = std::min({buffer.size(), read_size, text.size() - at[input]});
    text.copy(buffer.data(), count, at[input]);
    at[input] += count;
    return count;
  };
  Result result;
  const auto write = [&result](std::string_view entries) {
    result.entries.append(entries);
    return true;
  };
  const StreamConverter::Outcome outcome = converter.ConvertScripts(texts.size(), read, write);
  result.end = "end";
  for (const StreamConverter::Failure& failure : outcome.failures) {
    AddFailure(result.end, failure.kind == StreamConverter::Failure::kReadFailed
                               ? "input " + std::to_string(failure.input) + ": read failed"
                               : Describe(failure.input, *failure.error));
  }
  if (outcome.write_failed) AddFailure(result.end, "write failed");
  return result;
}

Result Streamed(const Texts& texts, std::size_t threads, std::size_t piece_size,
                std::size_t read_size, std::size_t read_failed = std::string::npos,
                std::size_t fail_at = 0) {
  StreamConverter converter(threads, piece_size);
  return Streamed(converter, texts, read_size, read_failed, fail_at);
}

// Texts whose calls, comments, literals and constants run over lines, so that most line breaks
// are no place to cut, with CR LF, lone CR and a missing last line break.
Texts Scripts(int calls_per_text, int texts) {
  Texts result;
  for (int t = 0; t < texts; ++t) {
    std::string text = "#define WALL " + std::to_string(100 + t) + "\r\n";
    for (int i = 0; i < calls_per_text; ++i) {
      const std::string n = std::to_string(i);
      switch (i % 8) {
        case 0:
          text += "CreateObject(WALL, " + n + ", 2, 3, 4, 5, 6);\n";
          break;
        case 1:
          text += "tmp = CreateDynamicObject(\n  " + n + ", 1,\r\n 2, 3, 4, 5, 6, -1, 3);\r";
          break;
        case 2:
          text += "/* CreateObject(x)\n still a comment */ AddStaticVehicle(411," + n +
                  ",1,2,3,1,2);\n";
          break;
        case 3:
          text += "print(\"CreateObject( \\\n\"); CreatePickup(1240, 2, " + n + ", 2, 3)\n";
          break;
        case 4:
          text += "Foo(CreateObject(1, " + n + ", 0, 0, 0, 0, 0,\n CreateVehicle(2," + n +
                  ",0,0,0,-1,-1,0)));\n#undef WALL\n#define WALL " + n + "\n";
          break;
        case 5:
          text += "RemoveBuildingForPlayer(playerid, WALL, 1, 2, 3, " + n + ".5); // done\n";
          break;
        case 6:
          text += "CreateDynamicObject(" + n + ",1.5,-2,+3,0,0,90,-1,0);\r\n" +
                  "\tAddStaticVehicleEx( 411, " + n + ", 2, 3, 90, 7, -1, 600 ); // x\n" +
                  "CreateDynamicPickup(1240,2," + n + ",2,3) CreateObject(1,2,3,4,5,6,7)\r";
          break;
        default:
          text += "\n\n";
      }
    }
    result.push_back(text);
  }
  return result;
}

TEST(StreamConverterScripts, AgreesWithOneReaderWhateverThePiecesAndThreads) {
  Texts texts = Scripts(300, 3);
  texts.insert(texts.begin() + 1, "");
  texts.push_back("CreateObject(7,0,0,0,0,0,0)");  // no line break at its end
  const Result expected = Expected(texts);
  ASSERT_EQ(expected.end, "end");
  for (std::size_t threads : {1u, 3u}) {
    for (std::size_t piece : {1u, 50u, 700u, 65536u}) {
      for (std::size_t read : {1u, 13u, 4096u}) {
        EXPECT_EQ(Streamed(texts, threads, piece, read), expected)
            << threads << " threads, pieces of " << piece << ", reads of " << read;
      }
    }
  }
}

// A definition read while a call is open, after the last place a piece may be cut: the next
// piece starts there with the constants from before it, whatever the size of the pieces.
TEST(StreamConverterScripts, ConstantsOfACutBeforeADefinition) {
  const Texts texts = {
      "#define WALL 1\nCreateObject(0,\n1,2,3,4,5,6); CreateObject(WALL,2,3,4,5,6,7); "
      "CreateObject(7,\n#define WALL 2\n1,2,3,4,5,6);\nCreateObject(WALL,2,3,4,5,6,7);\n"};
  const Result expected = Expected(texts);
  ASSERT_EQ(expected.end, "end");
  for (std::size_t piece = 1; piece <= texts[0].size(); ++piece) {
    EXPECT_EQ(Streamed(texts, 1, piece, 1), expected) << "pieces of " << piece;
  }
}

TEST(StreamConverterScripts, LongLinesAgreeWhereverTheirCallsFall) {
  std::string text;
  for (std::size_t before = 0; before < 80; ++before) {
    const std::string n = std::to_string(before);
    text += std::string(before, ' ') + "CreateObject(" + n + ", 0, 0,\n" +
            std::string(before, '\t') + " 0, 0, 0, 0); // )\n" + std::string(before, 'x') +
            "/* ( */ AddStaticVehicle(1," + n + ",0,0,0,1,2) + f(\"(\")\n";
  }
  const Texts texts = {text, text};
  const Result expected = Expected(texts);
  ASSERT_EQ(expected.end, "end");
  for (std::size_t threads : {1u, 3u}) {
    for (std::size_t piece : {1u, 200u, 4096u}) {
      EXPECT_EQ(Streamed(texts, threads, piece, 61), expected)
          << threads << " threads, pieces of " << piece;
    }
  }
}

// An error ends its text, and the next text's ids go on from the entries written, whatever the
// pieces and threads.
TEST(StreamConverterScripts, ErrorsAgreeWhereverTheyFall) {
  const Texts base = Scripts(200, 3);
  const std::string failures[] = {
      "CreateObject(1, 2, 3);\n", "CreateObject(1,\n 2, 3, 4, 5, 6, bad);\n",
      "CreatePickup(5, 2, 1, 2, 3);\n",
      "x = CreateObject(1, 2, 3, 4, 5, 6, 7\n",  // never closed
  };
  for (const std::string& failure : failures) {
    // At the start, before a call line in the middle (where nothing is open), at the end.
    const std::size_t middle = base[0].find("\nCreateObject(WALL", base[0].size() / 2) + 1;
    for (std::size_t place : {std::size_t{0}, middle, base[0].size()}) {
      Texts texts = base;
      texts[0].insert(place, failure);
      const Result expected = Expected(texts);
      ASSERT_NE(expected.end, "end") << failure;
      for (std::size_t threads : {1u, 3u, 8u}) {
        for (std::size_t piece : {1u, 300u, 65536u}) {
          EXPECT_EQ(Streamed(texts, threads, piece, 97), expected)
              << failure << threads << " threads, pieces of " << piece;
        }
      }
    }
  }
}

// A text that cannot be read on ends where reading failed, and the next text goes on.
TEST(StreamConverterScripts, FailedReadEndsItsTextAndTheNextGoesOn) {
  const Texts texts = Scripts(40, 3);
  // Where nothing is open: at its start, and before call lines.
  const auto line_start = [&texts](std::size_t from) {
    return texts[1].find("\nCreateObject(WALL", from) + 1;
  };
  for (std::size_t fail_at :
       {std::size_t{0}, line_start(texts[1].size() / 3), line_start(texts[1].size() / 2)}) {
    const Result expected = Expected(texts, 1, fail_at);
    for (std::size_t threads : {1u, 3u}) {
      for (std::size_t piece : {1u, 300u, 65536u}) {
        EXPECT_EQ(Streamed(texts, threads, piece, 97, 1, fail_at), expected)
            << "failing at " << fail_at << ", " << threads << " threads, pieces of " << piece;
      }
    }
  }
}

// One converter serves run after run, each of fewer pieces than it holds: nothing of a run's
// pieces is taken for the next one's, though the next one's come to the same numbers.
TEST(StreamConverterScripts, RunsAreIndependent) {
  Texts calls = {""};
  for (int i = 0; i < 5; ++i) calls[0] += "CreateObject(" + std::to_string(i) + ",2,3,4,5,6,7);\n";
  const Result expected = Expected(calls);
  StreamConverter converter(3, 32);
  for (int run = 0; run < 100; ++run) {
    ASSERT_EQ(Streamed(converter, calls, 32), expected) << "run " << run;
  }
}

}  // namespace
}  // namespace conversion
