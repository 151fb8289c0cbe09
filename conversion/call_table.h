// The calls that a script reader reads back into map entries: the built-in ones, or those of a
// format's rules, found by their names however the reader meets them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "format.h"

namespace conversion::detail {

// Arguments past this one give no entry anything and are not looked at.
inline constexpr std::size_t kMaxArguments = 32;

inline constexpr std::size_t kNotBuiltIn = static_cast<std::size_t>(-1);

struct TableCall {
  std::string_view name;
  std::size_t group = 0;    // the entries' ids are counted by group: a kind, or a format's element
  std::size_t needed = 0;   // the arguments a call must have
  std::uint64_t taken = 0;  // bit n: argument n may give the entry something
  std::size_t built_in = kNotBuiltIn;    // its place in kScriptCalls, for a built-in call
  const ReadBackCall* recipe = nullptr;  // else how a format's rule reads it back,
  std::string_view element;              // into an entry of this element
};

class CallTable {
 public:
  // The calls that script2map reads without a format.
  static const CallTable& BuiltIn();
  // The calls of the rules of `format` that can be read back; `format` must outlive the table.
  explicit CallTable(const Format& format);

  CallTable(const CallTable&) = delete;
  CallTable& operator=(const CallTable&) = delete;

  std::size_t size() const { return calls_.size(); }
  const TableCall& operator[](std::size_t index) const { return calls_[index]; }
  std::size_t IndexOf(const TableCall& call) const {
    return static_cast<std::size_t>(&call - calls_.data());
  }
  // The groups that ids are counted in.
  std::size_t groups() const { return groups_; }
  // The last argument that any call's entry takes.
  std::size_t last_taken() const { return last_taken_; }

  // The classes of each byte (ScriptByte), with kCallStart for the first letters of the names.
  const std::array<std::uint8_t, 256>& bytes() const { return bytes_; }
  // The letters that start the names, where there are at most four of them, repeated to fill
  // four places; none where there are more.
  const std::array<char, 4>& start_letters() const { return start_letters_; }
  bool few_start_letters() const { return few_start_letters_; }

  // The call named `name`, or nullptr.
  const TableCall* Named(std::string_view name) const;
  // The call whose name is the word that ends at line[end], or nullptr.
  const TableCall* EndingAt(std::string_view line, std::size_t end) const;

 private:
  struct BuiltInCalls {};
  explicit CallTable(BuiltInCalls);
  // Makes the look-ups once the calls are in.
  void Index();

  std::vector<TableCall> calls_;
  std::size_t groups_ = 0;
  std::size_t last_taken_ = 0;
  std::array<std::uint8_t, 256> bytes_{};
  std::array<char, 4> start_letters_{};
  bool few_start_letters_ = false;
  // By the length of a name, the calls of that length.
  std::vector<std::vector<std::uint32_t>> by_length_;
  // Names of at least eight bytes by their last eight: multiplying those bytes by hash_ and
  // keeping the top slot_bits_ bits gives a slot, whose calls are slot_calls_[slot_start_[slot],
  // slot_start_[slot + 1]).
  unsigned slot_bits_ = 0;
  std::uint64_t hash_ = 0;
  std::vector<std::uint32_t> slot_start_;
  std::vector<std::uint32_t> slot_calls_;
  // Each long name's first, middle and last eight bytes, which together cover up to 24 bytes.
  struct NameBytes {
    std::uint64_t first = 0;
    std::uint64_t middle = 0;
    std::uint64_t last = 0;
  };
  std::vector<NameBytes> name_bytes_;       // by call
  std::vector<std::uint32_t> short_calls_;  // names of fewer than eight bytes
};

}  // namespace conversion::detail
