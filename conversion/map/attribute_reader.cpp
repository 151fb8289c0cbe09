#include "conversion/map/attribute_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "conversion/text/byte_scan.h"

namespace conversion::detail {
namespace {

// The shortest and the longest name that a kind reads, of the call line's values alone or of
// all its attributes, and of those that counting reads or checks: names of other sizes need not be
// looked up.
constexpr std::pair<std::size_t, std::size_t> NameSizes(const RecordKind& kind, bool all) {
  std::size_t shortest = kLongestName;
  std::size_t longest = 1;
  for (std::size_t i = 0; i < kind.steps.size(); ++i) {
    if (i < kind.call_steps || all ||
        ((kind.counted_steps | kind.checked_steps) & (1u << i)) != 0) {
      shortest = std::min(shortest, kind.steps[i].name.size());
      longest = std::max(longest, kind.steps[i].name.size());
    }
  }
  return {shortest, longest};
}

// The scan itself, a byte at a time. Kept apart, so that the usual lines, read in bulk, pay
// nothing for its registers. `values` takes each attribute as Record(key, name, value), the key
// NameKey of the name, until it is Complete().
template <class Values>
[[gnu::noinline]] void ReadAttributesInTurn(std::string_view line, Values& values) {
  const char* const text = line.data();
  const std::size_t size = line.size();
  const auto skip = [&](std::size_t at, detail::ByteClass byte_class) {
    while (at < size && Is(text[at], byte_class)) ++at;
    return at;
  };
  std::size_t at = 0;  // a place where a name may start
  while (at < size && !values.Complete()) {
    const std::size_t name_end = skip(at, detail::kName);
    // A failed attempt resumes right after the name, as blanks after it may precede another.
    std::size_t resume = name_end;
    if (name_end > at) {
      std::size_t next = skip(name_end, detail::kBlank);
      if (next < size && text[next] == '=') {
        next = skip(next + 1, detail::kBlank);
        if (next < size && (text[next] == '"' || text[next] == '\'')) {
          const std::size_t close_at = FindByte(line, next + 1, text[next]);
          if (close_at != std::string_view::npos) {
            const std::string_view name = line.substr(at, name_end - at);
            values.Record(NameKey(name), name, line.substr(next + 1, close_at - next - 1));
            resume = close_at + 1;
          }
        }
      }
    }
    while (resume < size && !Is(text[resume], detail::kBlank)) ++resume;
    at = resume + 1;
  }
}

// Lines up to this many 64-byte blocks may be read in bulk.
constexpr std::size_t kBulkBlocks = 32;

// Bit i set where an odd number of bits of x at or below i are set.
std::uint64_t PrefixXor(std::uint64_t x) {
  for (unsigned shift = 1; shift < 64; shift *= 2) x ^= x << shift;
  return x;
}

// Two blocks of a mask as one, `high` after `low`, shifted toward the later places.
struct TwoBlocks {
  std::uint64_t low;
  std::uint64_t high;

  VTC_ALWAYS_INLINE TwoBlocks Later(std::size_t shift) const {
    if (shift == 0) return *this;
    if (shift >= 64) return {0, low << (shift - 64)};
    return {low << shift, high << shift | low >> (64 - shift)};
  }
  VTC_ALWAYS_INLINE TwoBlocks operator&(const TwoBlocks& other) const {
    return {low & other.low, high & other.high};
  }
};

// Bit p of `current`'s result: the run of set bits that ends at place p of `current` is
// kShortest to kLongest long, `before` being the block before it. Runs of each power of two are
// found by doubling, once for both lengths, and put together: a few steps for any length up to
// 64.
template <std::size_t kShortest, std::size_t kLongest>
VTC_ALWAYS_INLINE std::uint64_t RunsWithin(std::uint64_t before, std::uint64_t current) {
  constexpr std::size_t kOver = kLongest + 1;
  static_assert(kShortest >= 1 && kShortest <= kOver && kOver <= 65);
  constexpr std::size_t kTop = static_cast<std::size_t>(std::bit_width(kOver)) - 1;
  std::array<TwoBlocks, kTop + 1> powers;  // powers[i]: the runs at least 2^i long
  powers[0] = {before, current};
  for (std::size_t i = 1; i <= kTop; ++i) {
    powers[i] = powers[i - 1] & powers[i - 1].Later(std::size_t{1} << (i - 1));
  }
  const auto at_least = [&powers](std::size_t length) {
    TwoBlocks runs{~std::uint64_t{0}, ~std::uint64_t{0}};
    std::size_t covered = 0;  // the length that `runs` stands for
    for (std::size_t i = 0; i <= kTop; ++i) {
      if ((length >> i & 1) != 0) {
        runs = runs & powers[i].Later(covered);
        covered += std::size_t{1} << i;
      }
    }
    return runs.high;
  };
  return at_least(kShortest) & ~at_least(kOver);
}

// One class mask over a whole line; block 0 is all zeros, so the line's block b is at b + 1 and
// a look below the line's start finds no bits.
using LineMask = std::array<std::uint64_t, kBulkBlocks + 1>;

// The 64 bits of `mask` that end at place `at`: bit 63 for `at`, bit 62 for `at` - 1, and so on.
std::uint64_t BitsEndingAt(const LineMask& mask, std::size_t at) {
  const std::size_t block = at / 64 + 1;
  const unsigned offset = static_cast<unsigned>(at % 64);
  // Shifting by offset and then by one never shifts by the full width.
  return mask[block] << (63 - offset) | mask[block - 1] >> offset >> 1;
}

// The same scan from bit masks of the whole line, for a line whose every double quote is part
// of an attribute of the usual shape: a name where one may start, `=`, then a double-quoted
// value. Pairing the double quotes in order then finds exactly the values that the scan in turn
// finds, with no byte loop. Returns false, leaving `result` as it was, when the line has any
// other shape: a double quote not so preceded, a single quote outside a value, an unclosed
// value, or a line too long. Only names of kShortestName to kLongestWanted bytes are recorded;
// with kLongestWanted 0, names of every size.
template <std::size_t kShortestName, std::size_t kLongestWanted, class Values>
bool ReadAttributesInBulk(std::string_view line, Values& result) {
  const std::size_t size = line.size();
  if (size > kBulkBlocks * 64) return false;
  static const detail::LineClassifier classify = detail::LineClassifiers().back();
  std::array<detail::BlockMasks, kBulkBlocks> blocks;
  classify(line, blocks.data());
  const std::size_t block_count = (size + 63) / 64;
  LineMask name;                                      // only the blocks in use are filled
  std::array<std::uint64_t, kBulkBlocks + 2> quotes;  // and one block past the line
  LineMask wanted_opens;  // opening quotes after a name of a size that some step's name has
  std::uint64_t carried_wanted_end = 0;
  name[0] = 0;
  std::uint64_t carried_blank = 1;  // the line's start counts as a blank before it
  std::uint64_t carried_name = 0;
  std::uint64_t carried_equals = 0;
  std::uint64_t carried_run = 0;
  std::uint64_t carried_good_run = 0;
  std::uint64_t inside = 0;  // all ones while a value is open at a block boundary
  for (std::size_t b = 0; b < block_count; ++b) {
    const detail::BlockMasks& m = blocks[b];
    const std::uint64_t in_value = PrefixXor(m.double_quote) ^ inside;
    if ((m.single_quote & ~in_value) != 0) return false;
    const std::uint64_t block_opens = m.double_quote & in_value;

    // Runs of name bytes that start where a name may: at the line's start or after a blank.
    // Adding a run's first bit to the name mask clears the whole run, carrying across blocks.
    const std::uint64_t starts = m.name & ~(m.name << 1 | carried_name >> 63);
    const std::uint64_t good_starts = starts & (m.blank << 1 | carried_blank);
    const std::uint64_t sum = m.name + good_starts;
    const std::uint64_t total = sum + carried_run;
    const std::uint64_t good_run = (total ^ m.name) & m.name;
    carried_run = (sum < m.name || total < sum) ? 1 : 0;

    // Every opening quote follows `=`, which follows the end of such a run.
    const std::uint64_t equals_before = m.equals << 1 | carried_equals >> 63;
    const std::uint64_t run_two_before = good_run << 2 | carried_good_run >> 62;
    if ((block_opens & ~(equals_before & run_two_before)) != 0) return false;

    // Names of such a size end where the run of name bytes is at least kShortestName long but
    // no longer than kLongestWanted.
    if constexpr (kLongestWanted == 0) {
      wanted_opens[b + 1] = block_opens;
    } else {
      const std::uint64_t wanted_end =
          RunsWithin<kShortestName, kLongestWanted>(carried_name, m.name);
      wanted_opens[b + 1] = block_opens & (wanted_end << 2 | carried_wanted_end >> 62);
      carried_wanted_end = wanted_end;
    }

    name[b + 1] = m.name;
    quotes[b + 1] = m.double_quote;
    carried_blank = m.blank >> 63;
    carried_name = m.name;
    carried_equals = m.equals;
    carried_good_run = good_run;
    inside = (in_value >> 63) != 0 ? ~std::uint64_t{0} : 0;
  }
  if (inside != 0) return false;

  // The line has the usual shape throughout: each value ends at the quote after its opening
  // one.
  Values& values = result;
  quotes[block_count + 1] = 1;  // a quote past the line's end
  for (std::size_t b = 1; b <= block_count; ++b) {
    for (std::uint64_t wanted = wanted_opens[b]; wanted != 0; wanted &= wanted - 1) {
      const std::size_t open = (b - 1) * 64 + static_cast<std::size_t>(std::countr_zero(wanted));
      std::size_t close_block = b;
      std::uint64_t later = quotes[b] & ~std::uint64_t{1} << (open % 64);
      while (later == 0) later = quotes[++close_block];
      const std::size_t close =
          (close_block - 1) * 64 + static_cast<std::size_t>(std::countr_zero(later));
      // The name ends two places before the opening quote; its size is the run of name bits,
      // at most kLongestWanted.
      const std::size_t name_end = open - 1;
      const auto name_size =
          static_cast<std::size_t>(std::countl_one(BitsEndingAt(name, name_end - 1)));
      if constexpr (std::is_same_v<Values, NamedValues>) {
        if (name_size < values.shortest() || name_size > values.longest()) continue;
      }
      const std::string_view attribute_name(line.data() + name_end - name_size, name_size);
      std::uint64_t key = 0;
      if (kLongestWanted == 0 && name_size > kLongestName) {
        key = 0;  // as NameKey gives it
      } else if (std::endian::native == std::endian::little && name_end >= 8) {
        // The eight bytes before `=`, less those before the name; a nine-byte name's first
        // byte spread as NameKey spreads it.
        std::memcpy(&key, line.data() + name_end - 8, sizeof key);
        key >>= 8 * (8 - std::min<std::size_t>(name_size, 8));
        if ((kLongestWanted == kLongestName || kLongestWanted == 0) && name_size == kLongestName) {
          key |= SpreadLead(line[name_end - kLongestName]);
        }
      } else {
        key = NameKey(attribute_name);
      }
      values.Record(key, attribute_name,
                    std::string_view(line.data() + open + 1, close - open - 1));
      // Names known only when running are many; once all have values, the rest are not read.
      if constexpr (std::is_same_v<Values, NamedValues>) {
        if (values.Complete()) return true;
      }
    }
  }
  return true;
}

}  // namespace

template <std::size_t kKind>
void ReadAttributes(std::string_view line, AttributeValues& values) {
  // Names of other sizes than the kind's are no names it reads.
  constexpr auto kCall = NameSizes(kRecordKinds[kKind], false);
  constexpr auto kAll = NameSizes(kRecordKinds[kKind], true);
  const bool read = values.ReadsAll()
                        ? ReadAttributesInBulk<kAll.first, kAll.second>(line, values)
                        : ReadAttributesInBulk<kCall.first, kCall.second>(line, values);
  if (!read) ReadAttributesInTurn(line, values);
}

NamedValues::NamedValues(std::span<const std::string> names)
    : names_(names.size()),
      keys_(names.size() + 1, ~std::uint64_t{0}),  // no name: name bytes are never 0xFF
      values_(names.size() + 1),
      seen_(names.size() + 1, 0) {
  shortest_ = names.empty() ? 1 : names.front().size();
  std::vector<std::uint64_t> short_keys;
  for (std::size_t i = 0; i < names.size(); ++i) {
    shortest_ = std::min(shortest_, names[i].size());
    longest_ = std::max(longest_, names[i].size());
    keys_[i] = NameKey(names[i]);
    if (keys_[i] == 0) {
      long_names_.emplace_back(names[i], i);
    } else {
      short_keys.push_back(keys_[i]);
    }
  }
  // Every key a slot of its own, in a table at least four times as large as the names, so that
  // one is found at once.
  const detail::MultiplyShift slots = detail::SlotsApart(short_keys, 4 * short_keys.size());
  hash_ = slots.multiplier;
  slot_bits_ = slots.bits;
  slots_.assign(std::size_t{1} << slot_bits_, static_cast<std::uint32_t>(names_));
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (keys_[i] != 0) slots_[SlotOf(keys_[i])] = static_cast<std::uint32_t>(i);
  }
}

void NamedValues::RecordLong(std::string_view name, std::string_view value) {
  for (const auto& [long_name, index] : long_names_) {
    if (long_name == name) Take(index, value);
  }
}

void ReadNamedAttributes(std::string_view line, NamedValues& values) {
  if (!ReadAttributesInBulk<1, 0>(line, values)) ReadAttributesInTurn(line, values);
}

// One reading for each kind, made here where the bulk reading is: a table that other files could
// read keeps each of them.
using KindReading = void (*)(std::string_view, AttributeValues&);
extern const std::array<KindReading, std::size(kRecordKinds)> kKindReadings;
const std::array<KindReading, std::size(kRecordKinds)> kKindReadings =
    []<std::size_t... kKind>(std::index_sequence<kKind...>) {
  return std::array<KindReading, sizeof...(kKind)>{&ReadAttributes<kKind>...};
}
(std::make_index_sequence<std::size(kRecordKinds)>());

}  // namespace conversion::detail
