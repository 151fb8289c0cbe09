// Reads the values of a kind's attributes out of a map line.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion/map/record_kinds.h"
#include "conversion/text/multiply_shift.h"

namespace conversion::detail {

// The values of a kind's attributes in a line: a name that starts the line or follows a blank,
// then `=` and a quoted value, blanks allowed around the `=`, read left to right. The scan
// resumes after the closing quote, so quoted text is never taken for a name. The first attribute
// of a name counts; a step whose attribute is absent gets no value. A step that is not read may
// still get its value.
class AttributeValues {
 public:
  // Reads the call line's values, with `all` the attributes that options write too, and with
  // `counted` those that only counting reads.
  AttributeValues(const RecordKind& kind, bool all, bool counted = false)
      : kind_(&kind),
        all_(all),
        wanted_((((1u << (all ? kind.steps.size() : kind.call_steps)) - 1) & ~kind.counted_steps) |
                (counted ? kind.counted_steps | kind.checked_steps : 0u)) {}

  // Whether the attributes that options write are read.
  bool ReadsAll() const { return all_; }
  bool Has(std::size_t step) const { return (found_ & (1u << step)) != 0; }
  bool HasAll(std::uint32_t steps) const { return (found_ & steps) == steps; }
  std::string_view Value(std::size_t step) const { return {value_[step].data, value_[step].size}; }
  bool Complete() const { return (found_ & wanted_) == wanted_; }

  void Record(std::uint64_t name_key, std::string_view /*name*/, std::string_view value) {
    // Without branches: a name that is no step's, or one seen before, writes to the spare entry.
    const std::size_t step = kind_->slots[SlotOf(name_key)];
    const std::uint32_t take =
        static_cast<std::uint32_t>(kind_->keys[step] == name_key) & ~(found_ >> step) & 1u;
    value_[take != 0 ? step : kMaxSteps] = {value.data(), value.size()};
    found_ |= take << step;
  }

 private:
  const RecordKind* kind_;
  bool all_;
  // Left unset until found: a line's values are written once each and read only if found.
  struct Text {
    const char* data;
    std::size_t size;
  };
  std::array<Text, kMaxSteps + 1> value_;  // the last one is spare
  std::uint32_t wanted_;                   // bit i: step i is read
  std::uint32_t found_ = 0;                // bit i: step i has a value
};

// Reads the line's attributes into `values`, made for kind kRecordKinds[kKind]: from bit masks of
// the whole line where its shape allows, else a byte at a time. Both give the same values.
template <std::size_t kKind>
void ReadAttributes(std::string_view line, AttributeValues& values);

// The values of a set of attribute names known only when running, read as AttributeValues reads
// a kind's: the first attribute of a name counts.
class NamedValues {
 public:
  explicit NamedValues(std::span<const std::string> names);

  // Forgets the values of the last line read.
  void Clear() {
    found_count_ = 0;
    if (++line_ == 0) {  // after four billion lines, the marks start again
      std::fill(seen_.begin(), seen_.end(), 0);
      line_ = 1;
    }
  }
  bool Has(std::size_t name) const { return seen_[name] == line_; }
  std::string_view Value(std::size_t name) const { return values_[name]; }
  bool Complete() const { return found_count_ == names_; }
  // The sizes of the shortest and the longest name: names of other sizes need not be looked up.
  std::size_t shortest() const { return shortest_; }
  std::size_t longest() const { return longest_; }

  void Record(std::uint64_t name_key, std::string_view name, std::string_view value) {
    if (name.size() < shortest_ || name.size() > longest_) return;
    if (name_key == 0) {
      RecordLong(name, value);
      return;
    }
    // Each key has a slot of its own: one look, and a name that is none of these takes the spare
    // entry, whose key is no name's.
    const std::size_t index = slots_[SlotOf(name_key)];
    if (keys_[index] == name_key) Take(index, value);
  }

 private:
  std::size_t SlotOf(std::uint64_t name_key) const {
    return detail::SlotOf(name_key, hash_, slot_bits_);
  }
  void RecordLong(std::string_view name, std::string_view value);
  void Take(std::size_t index, std::string_view value) {
    if (seen_[index] == line_) return;
    seen_[index] = line_;
    ++found_count_;
    values_[index] = value;
  }

  std::size_t names_;
  // Names of up to kLongestName bytes by their NameKey: multiplying it by hash_ and keeping the
  // top slot_bits_ bits gives a slot that holds the name's index, or names_ (the spare entry)
  // where there is none; longer names by their bytes.
  unsigned slot_bits_ = 0;
  std::uint64_t hash_ = 0;
  std::vector<std::uint32_t> slots_;
  std::vector<std::uint64_t> keys_;  // by index, and the spare entry's
  std::vector<std::pair<std::string, std::size_t>> long_names_;
  std::size_t shortest_ = 0;
  std::size_t longest_ = 0;
  std::vector<std::string_view> values_;
  // The line a name was last found in: it has a value in the current one where that is line_.
  std::vector<std::uint32_t> seen_;
  std::uint32_t line_ = 1;
  std::size_t found_count_ = 0;
};

// Reads the line's attributes into `values`, as ReadAttributes does.
void ReadNamedAttributes(std::string_view line, NamedValues& values);

}  // namespace conversion::detail
