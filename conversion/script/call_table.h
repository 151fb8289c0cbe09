// The calls that a script reader reads back into map entries: the built-in ones, or those of a
// format's rules, found by their names however the reader meets them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/format.h"
#include "conversion/format/format_tables.h"
#include "conversion/script/script_text.h"
#include "conversion/text/multiply_shift.h"

namespace conversion::detail {

// Arguments past this one give no entry anything and are not looked at.
inline constexpr std::size_t kMaxArguments = kMostArgumentsReadBack;

inline constexpr std::size_t kNotBuiltIn = static_cast<std::size_t>(-1);

struct TableCall {
  std::string_view name;
  std::size_t group = 0;    // the entries' ids are counted by group: a kind, or a format's element
  std::size_t needed = 0;   // the arguments a call must have
  std::uint64_t taken = 0;  // bit n: argument n may give the entry something
  std::size_t built_in = kNotBuiltIn;    // its place in kScriptCalls, for a built-in call
  const ReadBackCall* recipe = nullptr;  // else how a format's rule reads it back,
  std::string_view element;              // into an entry of this element,
  // whose fixed texts are these, each with kEntryTextPadding zero bytes after it, so that a short
  // one moves at once: `    <ELEMENT id="ELEMENT (`, then ` NAME="` for each attribute.
  const std::string_view* entry_texts = nullptr;
};

inline constexpr std::size_t kEntryTextPadding = 32;

class CallTable {
  // The calls that a slot of the long names holds, at most.
  static constexpr std::size_t kCallsInASlot = 4;
  // Each long name's size and its first, middle and last eight bytes, which together cover up to
  // 24 bytes.
  struct NameBytes {
    std::size_t size = 0;
    std::uint64_t first = 0;
    std::uint64_t middle = 0;
    std::uint64_t last = 0;
  };

 public:
  // The calls that script2map reads without a format.
  static const CallTable& BuiltIn();
  // The calls of the rules of `format` that can be read back; `format` must outlive the table.
  explicit CallTable(const Format& format);

  CallTable(const CallTable&) = delete;
  CallTable& operator=(const CallTable&) = delete;

  std::size_t size() const { return calls_.size(); }
  const TableCall& operator[](std::size_t index) const { return calls_[index]; }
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
  // Finds the call whose name is the word that ends at a place of a line. A value of its own, so
  // that the reading of plain lines, which asks it for every parenthesis, keeps what it needs in
  // registers while it writes entries.
  class Ending {
   public:
    explicit Ending(const CallTable& table)
        : table_(&table),
          calls_(table.calls_.data()),
          slots_(table.slots_.data()),
          name_bytes_(table.name_bytes_.data()),
          hash_(table.hash_),
          slot_bits_(table.slot_bits_),
          others_(!table.other_calls_.empty()) {}

    // The call whose name is the word that ends at line[end], or nullptr.
    const TableCall* At(std::string_view line, std::size_t end) const {
      if (end >= 8 && slot_bits_ != 0) [[likely]] {
        const char* const name_end = line.data() + end;
        const std::uint64_t last = EightBytes(name_end);
        for (const std::uint16_t entry : slots_[SlotOf(last, hash_, slot_bits_)]) {
          if (entry == 0) break;
          const NameBytes& bytes = name_bytes_[entry - 1];
          const std::size_t size = bytes.size;
          if (bytes.last != last || size > end) continue;
          const bool same = size <= 24
                                ? EightBytes(name_end - size + 8) == bytes.first &&
                                      EightBytes(name_end - size + size / 2 + 4) == bytes.middle
                                : table_->LongNameEndsAt(entry - 1, name_end);
          if (same && StartsWord(line, end - size)) return &calls_[entry - 1];
        }
      }
      return others_ ? table_->OtherEndingAt(line, end) : nullptr;
    }

   private:
    const CallTable* table_;
    const TableCall* calls_;
    const std::array<std::uint16_t, kCallsInASlot>* slots_;
    const NameBytes* name_bytes_;
    std::uint64_t hash_;
    unsigned slot_bits_;
    bool others_;
  };

 private:
  struct BuiltInCalls {};
  explicit CallTable(BuiltInCalls);
  // Makes the look-ups once the calls are in.
  void Index();
  // The eight bytes that end at `end`, as a number.
  static std::uint64_t EightBytes(const char* end) {
    std::uint64_t bytes;
    std::memcpy(&bytes, end - 8, 8);
    return bytes;
  }
  // Whether a word starts at line[start]: no byte of a word stands before it.
  static bool StartsWord(std::string_view line, std::size_t start) {
    return start == 0 || !IsScript(line[start - 1], kWordByte);
  }
  bool LongNameEndsAt(std::size_t index, const char* name_end) const;
  // Ending::At for the calls that the slots do not hold.
  const TableCall* OtherEndingAt(std::string_view line, std::size_t end) const;

  std::vector<TableCall> calls_;
  std::string entry_texts_;  // of the calls of a format
  std::vector<std::string_view> entry_text_views_;
  std::size_t groups_ = 0;
  std::size_t last_taken_ = 0;
  std::array<std::uint8_t, 256> bytes_{};
  std::array<char, 4> start_letters_{};
  bool few_start_letters_ = false;
  // By the length of a name, the calls of that length.
  std::vector<std::vector<std::uint32_t>> by_length_;
  // Names of at least eight bytes by their last eight: multiplying those bytes by hash_ and
  // keeping the top slot_bits_ bits gives a slot, which holds each such call as its index + 1
  // (0 for none). Names that end alike share a slot. Their NameBytes are in name_bytes_.

  unsigned slot_bits_ = 0;
  std::uint64_t hash_ = 0;
  std::vector<std::array<std::uint16_t, kCallsInASlot>> slots_;
  std::vector<NameBytes> name_bytes_;  // by call
  // Names of fewer than eight bytes, and long ones that a full slot cannot take.
  std::vector<std::uint32_t> other_calls_;
};

}  // namespace conversion::detail
