// Converts a stream of map text on worker threads, writing the call lines in input order.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace conversion {

// Reads the input in pieces that end at line breaks, converts the pieces on worker threads and
// writes their call lines in input order, so the result is byte for byte that of converting the
// lines one after another. Memory stays at a few pieces per worker, or about the longest line
// where that is longer.
class StreamConverter {
 public:
  // Fills `buffer` with input bytes and returns how many, 0 at the end of the input, or nullopt
  // when reading failed.
  using Read = std::function<std::optional<std::size_t>(std::span<char> buffer)>;
  // Writes call lines; returns false when writing failed.
  using Write = std::function<bool(std::string_view calls)>;

  static constexpr std::size_t kPieceSize = 128 * 1024;

  // Starts `workers` threads (at least one) that convert pieces of about `piece_size` bytes.
  explicit StreamConverter(std::size_t workers, std::size_t piece_size = kPieceSize);
  ~StreamConverter();
  StreamConverter(const StreamConverter&) = delete;
  StreamConverter& operator=(const StreamConverter&) = delete;

  // Converts one input, each line as ConvertMapLine does, and returns true at its end, or false
  // as soon as `read` or `write` fails; lines cut short by a failed read are not converted.
  // Throws ConversionError carrying the failing line's index (from 0 in this input) once the
  // call lines of every line before it are written; nothing after them is written.
  bool Convert(const Read& read, const Write& write);

 private:
  class Pool;
  std::unique_ptr<Pool> pool_;
};

}  // namespace conversion
