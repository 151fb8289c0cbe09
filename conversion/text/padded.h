// Writing lines into reserved bytes with padding past them, so that each short piece is copied in
// one move of a fixed size, whatever its length, and the padding is cut off after.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "conversion/text/simd.h"

namespace conversion::detail {

// A fixed text kept in kCapacity zero-padded bytes, so that it is copied in one move.
template <std::size_t kCapacity>
struct FixedText {
  static constexpr std::size_t capacity = kCapacity;

  constexpr FixedText() = default;
  template <std::size_t kSize>
  constexpr FixedText(const char (&text)[kSize]) : size(kSize - 1) {  // NOLINT: from literals
    static_assert(kSize - 1 <= kCapacity, "the text is too long for its kind of fixed text");
    for (std::size_t i = 0; i < size; ++i) bytes[i] = text[i];
  }
  // Adds `text` at the end, for texts made when compiled.
  constexpr void Append(std::string_view text) {
    if (size + text.size() > kCapacity) throw "a fixed text too long for its capacity";
    for (const char c : text) bytes[size++] = c;
  }
  constexpr std::string_view view() const { return {bytes, size}; }

  char bytes[kCapacity] = {};
  std::size_t size = 0;
};

// The short texts that move in one move: at most this long.
inline constexpr std::size_t kShortMove = 16;

// Copies up to kShortMove bytes in moves of a fixed size, which overlap where the text is
// shorter, with no call into the C library for a size known only now; writes no byte past it.
VTC_ALWAYS_INLINE void CopyShort(char* to, std::string_view text) {
  const char* const from = text.data();
  const std::size_t size = text.size();
  if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size > 0) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  }
}

// Copies `text` to `to`, which has kMove bytes of padding past it, and gives the end of the copy:
// with `movable`, where kMove bytes may be read from the text's start, a text of up to kMove
// bytes moves as kMove bytes.
template <std::size_t kMove>
VTC_ALWAYS_INLINE char* PutPadded(char* to, std::string_view text, bool movable) {
  if (movable && text.size() <= kMove) {
    std::memcpy(to, text.data(), kMove);  // a move of a fixed size, made inline
  } else {
    std::memcpy(to, text.data(), text.size());
  }
  return to + text.size();
}

// The same for a text of which the bytes up to `readable_end` may be read.
template <std::size_t kMove>
VTC_ALWAYS_INLINE char* PutPadded(char* to, std::string_view text, const char* readable_end) {
  return PutPadded<kMove>(to, text, readable_end - text.data() >= std::ptrdiff_t{kMove});
}

// A short text that is not movable is copied by CopyShort, not by the C library.
VTC_ALWAYS_INLINE char* PutShortOrPadded(char* to, std::string_view text, bool movable) {
  if (text.size() <= kShortMove) {
    if (movable) {
      std::memcpy(to, text.data(), kShortMove);
    } else {
      CopyShort(to, text);
    }
  } else {
    std::memcpy(to, text.data(), text.size());
  }
  return to + text.size();
}

// Copies a fixed text, which moves whole; the usual short ones in a single 16-byte move.
template <std::size_t kCapacity>
VTC_ALWAYS_INLINE char* PutFixed(char* to, const FixedText<kCapacity>& text) {
  if (kCapacity > kShortMove && text.size <= kShortMove) {
    std::memcpy(to, text.bytes, kShortMove);
  } else {
    std::memcpy(to, text.bytes, kCapacity);
  }
  return to + text.size;
}

// Lines appended to a string that grows a block of `block` bytes at a time, for many lines: its
// bytes past size() are reserved ahead, so that a line is written with no resize of its own,
// which would zero its bytes before they are written. The string ends at size() again when this
// goes.
class PaddedOutput {
 public:
  // Small enough that the zeroed block is still in the first cache when it is written.
  static constexpr std::size_t kManyLines = 1024;

  explicit PaddedOutput(std::string& text, std::size_t block = 0)
      : text_(text), size_(text.size()), block_(block) {}
  ~PaddedOutput() { text_.resize(size_); }
  PaddedOutput(const PaddedOutput&) = delete;
  PaddedOutput& operator=(const PaddedOutput&) = delete;

  // At least `bytes` bytes to write from size() on.
  VTC_ALWAYS_INLINE char* Reserve(std::size_t bytes) {
    if (text_.size() - size_ < bytes) [[unlikely]] {
      Grow(bytes);
    }
    return text_.data() + size_;
  }
  // The first `bytes` bytes of those reserved are written.
  void Add(std::size_t bytes) { size_ += bytes; }
  std::size_t size() const { return size_; }
  // The bytes written from `from` on.
  std::string_view WrittenFrom(std::size_t from) const {
    return std::string_view(text_).substr(from, size_ - from);
  }
  // Takes back what was added after the first `size` bytes.
  void TakeBack(std::size_t size) { size_ = size; }

 private:
  [[gnu::noinline]] void Grow(std::size_t bytes) { text_.resize(size_ + bytes + block_); }

  std::string& text_;
  std::size_t size_;
  const std::size_t block_;
};

}  // namespace conversion::detail
