// Converts a stream of map text on worker threads, writing the call lines in input order.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "conversion/conversion_options.h"

namespace conversion {

// Reads the input in pieces that end at line breaks and converts them on several threads, the
// calling one among them, each thread converting the piece it has just read while its bytes are
// in its cache. The call lines are written in input order, so the result is byte for byte that
// of converting the lines one after another. Memory stays at two pieces per thread, or about the
// longest line where that is longer.
class StreamConverter {
 public:
  // Fills `buffer` with input bytes and returns how many, 0 at the end of the input, or nullopt
  // when reading failed.
  using Read = std::function<std::optional<std::size_t>(std::span<char> buffer)>;
  // Writes call lines; returns false when writing failed.
  using Write = std::function<bool(std::string_view calls)>;

  static constexpr std::size_t kPieceSize = 256 * 1024;

  // Converts on `threads` threads (at least one: the calling thread alone), in pieces of about
  // `piece_size` bytes.
  explicit StreamConverter(std::size_t threads, std::size_t piece_size = kPieceSize);
  ~StreamConverter();
  StreamConverter(const StreamConverter&) = delete;
  StreamConverter& operator=(const StreamConverter&) = delete;

  // Converts one input, each line as ConvertMapLine does with `options`, and returns true at its
  // end, or false as soon as `read` or `write` fails; lines cut short by a failed read are not
  // converted. `read` and `write` are called from any of the threads: never two reads or two writes
  // at once, though a read and a write may overlap. Throws ConversionError carrying the failing
  // line's index (from 0 in this input) once the call lines of every line before it are written;
  // nothing after them is written. What `read` or `write` throws comes out the same way, `read`'s
  // after the lines it let through whole.
  bool Convert(const Read& read, const Write& write, ConversionOptions options = {});

 private:
  class Pool;
  std::unique_ptr<Pool> pool_;
};

}  // namespace conversion
