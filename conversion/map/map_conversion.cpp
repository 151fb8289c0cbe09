#include "conversion/maps.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "conversion/format/format_output.h"
#include "conversion/format/format_tables.h"
#include "conversion/format/format_writer.h"
#include "conversion/map/attribute_reader.h"
#include "conversion/map/map_comments.h"
#include "conversion/map/map_lines.h"
#include "conversion/map/number_text.h"
#include "conversion/map/pickup_model.h"
#include "conversion/map/record_kinds.h"
#include "conversion/map/removals.h"
#include "conversion/map/value_rules.h"
#include "conversion/map/vehicle_colours.h"
#include "conversion/report/counting.h"
#include "conversion/report/limits.h"
#include "conversion/text/byte_scan.h"
#include "conversion/text/each_line.h"
#include "conversion/text/for_each_index.h"
#include "conversion/text/padded.h"

namespace conversion {
namespace {

using detail::AttributeValues;
using detail::Is;
using detail::kRecordKinds;
using detail::Pair;
using detail::RecordKind;
using detail::Role;

// How a line was taken for an entry.
enum Recognition : std::size_t {
  kByMarker,  // it holds a kind's marker: a pickup type that does not translate is an error
  kByTag,     // it holds no marker but a kind's start tag: such a pickup type gives nothing
};

// Every marker is a kind's word followed by this text.
constexpr std::string_view kMarkerTail = " id=";
static_assert(std::all_of(std::begin(kRecordKinds), std::begin(kRecordKinds) + detail::kMarkedKinds,
                          [](const RecordKind& kind) {
                            return kind.marker.ends_with(kMarkerTail);
                          }));

// The first kind, in table order, whose marker the line holds. A marker counts only where it
// begins a name, so "racepickup id=" is no pickup.
const RecordKind* KindOf(std::string_view line) {
  const char* const text = line.data();
  const std::size_t size = line.size();
  static const detail::FourByteFinder find = detail::FourByteFinders().back();
  static_assert(kMarkerTail.size() == 4);
  const RecordKind* best = nullptr;
  for (std::size_t tail = find(text, size, 0, kMarkerTail.data()); tail < size;
       tail = find(text, size, tail + 1, kMarkerTail.data())) {
    const std::size_t end = tail + kMarkerTail.size();
    for (const RecordKind& kind : std::span(kRecordKinds).first<detail::kMarkedKinds>()) {
      if (&kind == best) break;  // only an earlier kind can improve on it
      if (kind.marker.size() > end) continue;
      const std::size_t start = end - kind.marker.size();
      if (line.substr(start, kind.marker.size()) == kind.marker &&
          (start == 0 || !Is(text[start - 1], detail::kName))) {
        best = &kind;
        break;
      }
    }
    if (best == &kRecordKinds[0]) break;
  }
  return best;
}

// For a line without a marker: the kind, among those that the options `on` let be read, of the
// first start tag on it that a blank or tab follows, or nullptr.
const RecordKind* TagKindOf(std::string_view line, std::uint32_t on) {
  for (std::size_t open = detail::FindByte(line, 0, '<'); open != std::string_view::npos;
       open = detail::FindByte(line, open + 1, '<')) {
    for (const RecordKind& kind : kRecordKinds) {
      if ((kind.needs & ~on) != 0) continue;
      const std::size_t end = open + kind.tag.size();
      if (end < line.size() && line.substr(open, kind.tag.size()) == kind.tag &&
          Is(line[end], detail::kBlank)) {
        return &kind;
      }
    }
  }
  return nullptr;
}

// The output gets padding while a call line is written, so that every short piece is copied
// with one move of a fixed size, whatever its length, and the padding is cut off after.
constexpr std::size_t kCallPadding = detail::CallText::capacity;
static_assert(kCallPadding >= detail::Suffix::capacity);
constexpr std::size_t kShortValue = detail::kShortMove;  // values of up to this size move so

// Stands for a rotation that an entry known by its start tag does not give, and for a world or
// interior that an entry does not give.
constexpr detail::Suffix kZero = "0";
// The same where the game reads the value with a fraction.
constexpr detail::Suffix kZeroFraction = "0.0";
constexpr detail::Suffix kComma = ",";

// A number of up to three digits, or -1, as text.
struct SmallNumber {
  void Set(int value) {
    size = static_cast<std::size_t>(std::to_chars(bytes, bytes + sizeof bytes, value).ptr - bytes);
  }
  std::string_view text() const { return {bytes, size}; }

  char bytes[kShortValue];  // so that it is copied as a line's short values are
  std::size_t size;
};

// What an option writes after a call's last value, in place of its suffix: a comma and a value,
// twice, then the kind's closing text. A value the entry does not give stands as kZero.
class PairText {
 public:
  PairText() = default;
  PairText(const PairText&) = delete;  // the values may point into its own numbers
  PairText& operator=(const PairText&) = delete;

  // Takes pair kPair of kRecordKinds[kKindIndex], its option being on; false when it writes
  // none.
  template <std::size_t kKindIndex, std::size_t kPair>
  bool Take(std::string_view line, const AttributeValues& values) {
    constexpr const RecordKind& kKind = kRecordKinds[kKindIndex];
    // An empty value is as good as none.
    const auto value = [&]<std::size_t kStep>() -> std::optional<std::string_view> {
      if (kStep < detail::kMaxSteps && values.Has(kStep) && !values.Value(kStep).empty()) {
        return values.Value(kStep);
      }
      return std::nullopt;
    };
    if constexpr (kKind.pairs[kPair].pair == Pair::kWorld) {
      values_ = {value.template operator()<kKind.StepOf(Role::kWorld)>(),
                 value.template operator()<kKind.StepOf(Role::kInterior)>()};
      ends_.fill(line.data() + line.size());
      return true;
    } else {
      static_assert(kKind.pairs[kPair].pair == Pair::kColours);
      const std::optional<std::string_view> color =
          value.template operator()<kKind.StepOf(Role::kColours)>();
      const std::optional<std::array<int, 2>> colours =
          color ? VehicleColours(*color) : std::nullopt;
      if (!colours) return false;
      for (std::size_t i = 0; i < 2; ++i) {
        numbers_[i].Set((*colours)[i]);
        values_[i] = numbers_[i].text();
        ends_[i] = std::end(numbers_[i].bytes);
      }
      return true;
    }
  }

  const std::array<std::optional<std::string_view>, 2>& values() const { return values_; }
  // The end of the bytes that may be read after value `i`.
  const char* readable_end(std::size_t i) const { return ends_[i]; }

 private:
  std::array<std::optional<std::string_view>, 2> values_;
  std::array<const char*, 2> ends_;
  std::array<SmallNumber, 2> numbers_;
};

// The options of `on` that `kind_options` holds, packed: bit j for its j-th option.
constexpr std::size_t PackedOptions(std::uint32_t on, std::uint32_t kind_options) {
  std::size_t packed = 0;
  std::size_t j = 0;
  for (std::uint32_t bit = 1; bit != 0 && bit <= kind_options; bit <<= 1) {
    if ((kind_options & bit) == 0) continue;
    if ((on & bit) != 0) packed |= std::size_t{1} << j;
    ++j;
  }
  return packed;
}

// The options that packed `packed` stands for, of `kind_options`.
constexpr std::uint32_t UnpackedOptions(std::size_t packed, std::uint32_t kind_options) {
  std::uint32_t on = 0;
  std::size_t j = 0;
  for (std::uint32_t bit = 1; bit != 0 && bit <= kind_options; bit <<= 1) {
    if ((kind_options & bit) == 0) continue;
    if ((packed >> j & 1u) != 0) on |= bit;
    ++j;
  }
  return on;
}

template <Recognition kBy, std::size_t kKind, std::uint32_t kOn>
bool AppendCall(std::string_view line, detail::PaddedOutput& out, ConversionSummary* summary);

// Whether step kStep of the entry, if there is one, has a value that `range` refuses; a value
// the call line writes, so there and plain.
template <std::size_t kStep>
VTC_ALWAYS_INLINE bool RefusedStep(const AttributeValues& values,
                                   const detail::ArgumentRange& range, std::string_view line) {
  if constexpr (kStep >= detail::kMaxSteps) {
    return false;
  } else {
    return detail::RefusesInLine(range, values.Value(kStep), line.data(),
                                 line.data() + line.size());
  }
}

// Whether step kStep of the entry, if there is one, has a value that is a number other than
// those `allowed`.
template <std::size_t kStep>
VTC_ALWAYS_INLINE bool OtherStep(const AttributeValues& values,
                                 std::span<const std::int64_t> allowed, std::string_view line) {
  if constexpr (kStep >= detail::kMaxSteps) {
    return false;
  } else {
    return values.Has(kStep) && !values.Value(kStep).empty() &&
           detail::IsNumberOtherThanInLine(values.Value(kStep), allowed, line.data(),
                                           line.data() + line.size());
  }
}

// The step of `kind` after `after` whose role is `role`, or kMaxSteps.
constexpr std::size_t NextStepOf(const RecordKind& kind, Role role, std::size_t after) {
  for (std::size_t i = after + 1; i < kind.steps.size(); ++i) {
    if (kind.steps[i].role == role) return i;
  }
  return detail::kMaxSteps;
}

// Counts, for a call line of kind kRecordKinds[kKind] written with the options `kOn` from the
// values of `line`, each written plain where the call takes it, what the game will not do as
// drawn: an argument out of its call's range, a world or interior that the call does not carry,
// a tilt. Where it can, without a branch that the values decide: a map's numbers look random.
template <std::size_t kKind, std::uint32_t kOn>
VTC_ALWAYS_INLINE void CountWhatTheGameRefuses(std::string_view line, const AttributeValues& values,
                                               ConversionSummary& summary) {
  constexpr const RecordKind& kKindData = kRecordKinds[kKind];
  constexpr std::size_t kLimit = detail::LimitOf(detail::CallName(kKindData.CallUnder(kOn)));
  if constexpr (kLimit != detail::kNoLimit && detail::kCallLimits[kLimit].range.place_count != 0) {
    constexpr const detail::ArgumentRange& kRange = detail::kCallLimits[kLimit].range;
    static_assert(kRange.place_count <= 2);
    constexpr std::size_t kFirst = detail::StepAt(kKindData, kRange.places[0]);
    constexpr std::size_t kSecond =
        kRange.place_count > 1 ? detail::StepAt(kKindData, kRange.places[1]) : detail::kMaxSteps;
    const unsigned refused = static_cast<unsigned>(RefusedStep<kFirst>(values, kRange, line)) |
                             static_cast<unsigned>(RefusedStep<kSecond>(values, kRange, line));
    summary.refused_lines[kLimit] += refused;
  }
  constexpr bool kWorldCarried = [] {
    for (const detail::OptionPair& pair : kKindData.pairs) {
      if (pair.pair == Pair::kWorld && (kOn & pair.option) != 0) return true;
    }
    return false;
  }();
  if constexpr (!kWorldCarried) {
    const unsigned elsewhere = static_cast<unsigned>(OtherStep<kKindData.StepOf(Role::kWorld)>(
                                   values, detail::kShownInEveryWorld, line)) |
                               static_cast<unsigned>(OtherStep<kKindData.StepOf(Role::kInterior)>(
                                   values, detail::kShownInEveryInterior, line));
    summary.world_not_carried += elsewhere;
  }
  constexpr std::size_t kTilt = kKindData.StepOf(Role::kTilt);
  constexpr std::size_t kOtherTilt = NextStepOf(kKindData, Role::kTilt, kTilt);
  static_assert(NextStepOf(kKindData, Role::kTilt, kOtherTilt) == detail::kMaxSteps);
  const unsigned tilted =
      static_cast<unsigned>(OtherStep<kTilt>(values, detail::kUpright, line)) |
      static_cast<unsigned>(OtherStep<kOtherTilt>(values, detail::kUpright, line));
  summary.tilted_vehicles += tilted;
}

// `value` as the number rule writes a number of `kind`. Throws ConversionError for a value that
// is no such number.
std::string NumberText(std::string_view value, detail::NumberKind kind) {
  std::string text;
  const detail::NumberFault fault = detail::AppendNumber(value, kind, text);
  if (fault != detail::NumberFault::kNone) {
    throw ConversionError::WithMessage(detail::NumberFaultMessage(value, fault));
  }
  return text;
}

// AppendCall for a line some of whose values, `unusual` (views into `line`, in the call's
// order), are not plain: the rare shapes, kept off the usual path. Each is written out by the
// number rule into a copy of the line, whose values then are all plain, and which converts as
// the line would; the first that is no number of its kind stops the line.
template <Recognition kBy, std::size_t kKind, std::uint32_t kOn>
[[gnu::noinline]] bool AppendCallWrittenOut(
    std::string_view line, std::span<const std::pair<std::string_view, detail::NumberKind>> unusual,
    detail::PaddedOutput& out, ConversionSummary* summary) {
  std::vector<std::pair<std::string_view, std::string>> texts;
  for (const auto& [value, kind] : unusual) texts.emplace_back(value, NumberText(value, kind));
  std::sort(texts.begin(), texts.end(),
            [](const auto& a, const auto& b) { return a.first.data() < b.first.data(); });
  std::string written_out;
  const char* at = line.data();
  for (const auto& [value, text] : texts) {
    written_out.append(at, value.data()).append(text);
    at = value.data() + value.size();
  }
  written_out.append(at, line.data() + line.size());
  return AppendCall<kBy, kKind, kOn>(written_out, out, summary);
}

// Reads the line's attributes and appends the call line of kind kRecordKinds[kKind] and returns
// true, or returns false for an entry that lacks a value the call takes (a rotation stands as 0
// where it lacks one), or, known by its start tag `kBy`, whose pickup type does not translate.
// `kOn` holds those of the kind's options that are on. One function per kind, recognition and
// options, so that the loops over its steps have a fixed length and unroll, and the plain calls
// pay nothing for the options. What it writes is added to `summary` unless that is null.
template <Recognition kBy, std::size_t kKind, std::uint32_t kOn>
bool AppendCall(std::string_view line, detail::PaddedOutput& out, ConversionSummary* summary) {
  constexpr const RecordKind& kKindData = kRecordKinds[kKind];
  // The pairs that the options on write.
  constexpr std::size_t kPairs = kKindData.pairs.size();
  constexpr std::uint32_t kPairsOn = [] {
    std::uint32_t pairs = 0;
    for (std::size_t p = 0; p < kKindData.pairs.size(); ++p) {
      if ((kOn & kKindData.pairs[p].option) != 0) pairs |= 1u << p;
    }
    return pairs;
  }();
  // The other attributes matter only to the options that write them, and to counting.
  AttributeValues values(kKindData, kOn != 0, summary != nullptr);
  detail::ReadAttributes<kKind>(line, values);
  constexpr std::size_t kSteps = kKindData.call_steps;
  constexpr std::size_t kLast = kSteps - 1;
  constexpr std::size_t kTypeStep = kKindData.StepOf(Role::kPickupType);

  // The call takes every value but the rotations, which stand as 0, an empty value being none;
  // the values of an entry that writes nothing stop nothing.
  if (!values.HasAll(kKindData.required_steps)) return false;
  bool empty = false;
  detail::ForEachIndex<kSteps>([&](auto index) __attribute__((always_inline)) {
    constexpr std::size_t i = decltype(index)::value;
    if constexpr ((kKindData.required_steps >> i & 1u) != 0) {
      empty = empty || values.Value(i).empty();
    }
  });
  if (empty) return false;

  // Translate before appending anything, so that a failure leaves `out` as it was.
  std::string model;
  if constexpr (kTypeStep < kSteps) {
    if constexpr (kBy == kByMarker) {
      model = PickupModelFor(values.Value(kTypeStep));
    } else {
      std::optional<std::string> translated = TryPickupModelFor(values.Value(kTypeStep));
      if (!translated) return false;
      model = std::move(*translated);
    }
  }
  const auto has = [&](std::size_t step) {
    return values.Has(step) && !values.Value(step).empty();
  };
  std::array<PairText, kPairs> pair_texts;
  std::uint32_t pairs = 0;  // bit p: pair p is written
  detail::ForEachIndex<kPairs>([&](auto index) {
    constexpr std::size_t p = decltype(index)::value;
    if constexpr ((kPairsOn >> p & 1u) != 0) {
      if (pair_texts[p].template Take<kKind, p>(line, values)) pairs |= 1u << p;
    }
  });
  constexpr const detail::CallText& call = kKindData.CallUnder(kOn);

  // Reserved for the longest call line: the values taken from the line are at most its size, and
  // the rest is known when compiled: the fixed texts, a ".0" or a "0.0" for each value, a pickup
  // model, and each pair's commas with two colour numbers or zeros and its closing text.
  constexpr std::size_t kBeyondLine = [] {
    const RecordKind& kind = kRecordKinds[kKind];
    std::size_t size = kind.CallUnder(kOn).size + std::numeric_limits<std::int32_t>::digits10 + 2;
    for (const detail::OptionPair& pair : kind.pairs) {
      size += pair.close.size + 2 * (kComma.size + 3);
    }
    for (const detail::Step& step : kind.steps.first(kind.call_steps)) {
      size += step.suffix.size + kZeroFraction.size + kFractionTail.size();
    }
    return size;
  }();
  const std::size_t capacity = line.size() + kBeyondLine;
  const char* const line_end = line.data() + line.size();
  // A value already a number as the compiler reads it (plain) is copied as it stands, a whole
  // one with ".0" where the game reads a fraction. Bit i: step i's value is not plain; bits
  // kSteps + 2 p and kSteps + 2 p + 1: pair p's. Noted without a branch, so that the usual line
  // pays next to nothing for the rule; a line with any such value is written again.
  std::uint32_t unusual = 0;
  const auto put_number = [&](char* to, std::string_view value, const char* readable_end,
                              std::size_t bit, bool fraction) __attribute__((always_inline)) {
    const detail::NumberShape shape =
        detail::NumberShapeOf(value.data(), value.size(), line.data(), readable_end);
    to = detail::PutPadded<kShortValue>(to, value, readable_end);
    // Branches, which each value's place learns, rather than a longer chain of steps to `to`.
    if (shape.integer) {
      if (fraction) {
        std::memcpy(to, kFractionTail.data(), kFractionTail.size());
        to += kFractionTail.size();
      }
    } else if (!fraction || !shape.decimal) [[unlikely]] {
      unusual |= std::uint32_t{1} << bit;
    }
    return to;
  };
  // The second model's call line takes its value, as a whole number, unless it is 0.
  constexpr std::size_t kSecondModel = kKindData.StepOf(Role::kSecondModel);
  std::string second;
  if constexpr (kSecondModel < detail::kMaxSteps) {
    if (has(kSecondModel)) {
      second = NumberText(values.Value(kSecondModel), detail::NumberKind::kWhole);
      if (detail::IsZeroWhole(second)) second.clear();
    }
  }
  char* const base = out.Reserve(capacity + kCallPadding);
  char* to = detail::PutFixed(base, call);
  detail::ForEachIndex<kSteps>([&](auto index) __attribute__((always_inline)) {
    constexpr std::size_t i = decltype(index)::value;
    constexpr bool kFraction = (kKindData.fraction_steps >> i & 1u) != 0;
    if constexpr (i == kTypeStep) {
      to = detail::PutPadded<kShortValue>(to, model, model.data() + model.size());
    } else if (has(i)) [[likely]] {
      to = put_number(to, values.Value(i), line_end, i, kFraction);
    } else {
      to = detail::PutFixed(to, kFraction ? kZeroFraction : kZero);
    }
    if (i == kLast && pairs != 0) {
      detail::ForEachIndex<kPairs>([&](auto pair_index) {
        constexpr std::size_t p = decltype(pair_index)::value;
        if ((pairs >> p & 1u) == 0) return;
        for (std::size_t k = 0; k < 2; ++k) {
          const std::optional<std::string_view>& value = pair_texts[p].values()[k];
          to = detail::PutFixed(to, kComma);
          to = value ? put_number(to, *value, pair_texts[p].readable_end(k), kSteps + 2 * p + k,
                                  false)
                     : detail::PutFixed(to, kZero);
        }
      });
      // The last pair written closes the call.
      const auto last = static_cast<std::size_t>(31 - std::countl_zero(pairs));
      to = detail::PutFixed(to, kKindData.pairs[last].close);
    } else {
      to = detail::PutFixed(to, kKindData.steps[i].suffix);
    }
  });
  const auto call_size = static_cast<std::size_t>(to - base);
  if (unusual != 0) [[unlikely]] {
    // The values that are not plain, in the call's order.
    std::array<std::pair<std::string_view, detail::NumberKind>, kSteps + 2 * kPairs> texts;
    std::size_t count = 0;
    for (std::size_t bit = 0; bit < kSteps + 2 * kPairs; ++bit) {
      if ((unusual >> bit & 1u) == 0) continue;
      texts[count++] = bit < kSteps
                           ? std::pair{values.Value(bit), kKindData.steps[bit].number}
                           : std::pair{*pair_texts[(bit - kSteps) / 2].values()[(bit - kSteps) % 2],
                                       detail::NumberKind::kWhole};
    }
    return AppendCallWrittenOut<kBy, kKind, kOn>(line, std::span(texts).first(count), out, summary);
  }
  const std::size_t start = out.size();
  out.Add(call_size);
  constexpr std::size_t kCallIndex = detail::CallIndex(call);
  if (summary != nullptr) {
    detail::SummaryCounts::AddCall(*summary, kCallIndex);
    constexpr std::size_t kScaleStep = kKindData.StepOf(Role::kScale);
    if constexpr (kScaleStep < detail::kMaxSteps) {
      if (values.Has(kScaleStep) && detail::ScaleNotCarried(values.Value(kScaleStep))) {
        ++summary->scale_not_carried;
      }
    }
    CountWhatTheGameRefuses<kKind, kOn>(line, values, *summary);
  }

  // A second call line for a second model, the same but for the first value.
  if constexpr (kSecondModel < detail::kMaxSteps) {
    if (!second.empty()) {
      const std::string_view first = out.WrittenFrom(start);
      const std::size_t first_end = first.find(',', call.size);
      std::string repeated = "\n";
      repeated.append(first.substr(0, call.size)).append(second).append(first.substr(first_end));
      std::memcpy(out.Reserve(repeated.size()), repeated.data(), repeated.size());
      out.Add(repeated.size());
      if (summary != nullptr) detail::SummaryCounts::AddCall(*summary, kCallIndex);
    }
  }
  return true;
}

using CallAppender = bool (*)(std::string_view, detail::PaddedOutput&, ConversionSummary*);

// The most options a kind may depend on: each of them.
constexpr std::size_t kOptionSets = std::size_t{1} << kOptions.size();

// AppendCall for kind kRecordKinds[kKind] by the packed options of the kind that are on: a
// packed number past the kind's own options stands for the same options as one within them.
template <Recognition kBy, std::size_t kKind, std::size_t... kPacked>
constexpr std::array<CallAppender, kOptionSets> KindAppenders(std::index_sequence<kPacked...>) {
  return {&AppendCall<kBy, kKind, UnpackedOptions(kPacked, kRecordKinds[kKind].options)>...};
}

// AppendCall by the way a line was recognised, then by the kind's place in kRecordKinds, then by
// the packed options of the kind that are on.
template <Recognition kBy, std::size_t... kKind>
constexpr auto CallAppenders(std::index_sequence<kKind...>) {
  return std::array{KindAppenders<kBy, kKind>(std::make_index_sequence<kOptionSets>())...};
}
// By a kind's place and the options on (their bits), the packed options of the kind that are on.
constexpr auto kPackedOptions = [] {
  std::array<std::array<std::uint8_t, kOptionSets>, std::size(kRecordKinds)> packed{};
  for (std::size_t kind = 0; kind < packed.size(); ++kind) {
    for (std::uint32_t on = 0; on < kOptionSets; ++on) {
      packed[kind][on] = static_cast<std::uint8_t>(PackedOptions(on, kRecordKinds[kind].options));
    }
  }
  return packed;
}();

constexpr std::array kCallAppenders = {
    CallAppenders<kByMarker>(std::make_index_sequence<std::size(kRecordKinds)>()),
    CallAppenders<kByTag>(std::make_index_sequence<std::size(kRecordKinds)>())};

bool Convert(std::string_view line, detail::PaddedOutput& out, ConversionOptions options,
             ConversionSummary* summary) {
  const std::uint32_t on = OptionBits(options);
  Recognition by = kByMarker;
  const RecordKind* kind = KindOf(line);
  if (kind == nullptr) {
    by = kByTag;
    kind = TagKindOf(line, on);
  }
  if (kind != nullptr) {
    const auto place = static_cast<std::size_t>(kind - kRecordKinds);
    if (kCallAppenders[by][place][kPackedOptions[place][on]](line, out, summary)) return true;
  }
  if (summary != nullptr) {
    const std::string_view name = detail::StartTagName(line);
    if (!name.empty()) summary->CountElement(name);
  }
  return false;
}

}  // namespace

bool ConvertMapLine(std::string_view line, std::string& out, ConversionOptions options) {
  detail::PaddedOutput padded(out);
  return Convert(line, padded, options, nullptr);
}

bool ConvertMapLine(std::string_view line, std::string& out, ConversionOptions options,
                    ConversionSummary& summary) {
  detail::PaddedOutput padded(out);
  return Convert(line, padded, options, &summary);
}

namespace detail {

bool ConvertMapLineInto(std::string_view line, PaddedOutput& out, ConversionOptions options,
                        ConversionSummary* summary) {
  return Convert(line, out, options, summary);
}

}  // namespace detail

struct MapLineConverter::State {
  detail::MapComments comments;
  std::string outside_comments;  // a line's text outside comments, where it holds one
  // Repeated removals are looked for where lines can hold them.
  bool removals = false;
  detail::WrittenRemovals written_removals;
};

MapLineConverter::MapLineConverter(ConversionOptions options)
    : options_(options), state_(std::make_unique<State>()) {
  state_->removals = options.removals;
}

MapLineConverter::MapLineConverter(const Format& format)
    : writer_(std::make_unique<detail::FormatWriter>(format)),
      output_(std::make_unique<detail::FormatOutput>(format)),
      runs_(format.tables().runs),
      state_(std::make_unique<State>()) {
  state_->removals = detail::WritesRemovals(format);
}

MapLineConverter::~MapLineConverter() = default;

bool MapLineConverter::InComment() const { return state_->comments.open(); }

bool MapLineConverter::LeavesOutRepeats() const { return state_->removals; }

bool MapLineConverter::Convert(std::string_view line, std::string& out,
                               ConversionSummary* summary) {
  const std::string_view text = state_->comments.MapText(line, state_->outside_comments);
  if (writer_) {
    for (detail::RunLines& run : runs_) run.Clear();
    if (!writer_->ConvertLine(text, runs_, summary)) return false;
    std::string_view lines = output_->Take(runs_, {}, summary);
    if (lines.empty()) return false;
    lines.remove_suffix(1);  // its last line break
    out.append(lines);
    return true;
  }
  const std::size_t start = out.size();
  bool wrote = false;
  {
    detail::PaddedOutput padded(out);
    wrote = conversion::Convert(text, padded, options_, summary);
  }
  if (!wrote || !state_->removals) return wrote;
  return state_->written_removals.LeaveOutRepeats(out, start, summary);
}

void MapLineConverter::Begin(std::string& out) const {
  if (output_) output_->AppendBegin(out);
}

void MapLineConverter::End(std::string& out, bool failed, ConversionSummary* summary) {
  if (!output_) return;
  output_->AddLines(writer_->lines());
  output_->WriteEnd(
      [&out](std::string_view bytes) {
        out.append(bytes);
        return true;
      },
      !failed, summary);
}

void ConvertMapLines(const LineSource& input, LineSink& output, ConversionOptions options,
                     ConversionSummary& summary) {
  // One entry may give several call lines; no call line holds a line break of its own.
  MapLineConverter converter(options);
  detail::ConvertEachLine(input, output,
                          [&converter, &summary](std::string_view line, std::string& out) {
                            return converter.Convert(line, out, &summary);
                          });
}

void ConvertMapLines(const LineSource& input, LineSink& output, ConversionOptions options) {
  MapLineConverter converter(options);
  detail::ConvertEachLine(input, output, [&converter](std::string_view line, std::string& out) {
    return converter.Convert(line, out, nullptr);
  });
}

void ConvertMapLinesByFormat(const LineSource& input, LineSink& output, const Format& format,
                             ConversionSummary& summary) {
  MapLineConverter converter(format);
  std::string text;
  converter.Begin(text);
  output.AppendText(text);
  const auto end = [&](bool failed) {
    text.clear();
    converter.End(text, failed, &summary);
    output.AppendText(text);
  };
  try {
    detail::ConvertEachLine(input, output,
                            [&converter, &summary](std::string_view line, std::string& out) {
                              return converter.Convert(line, out, &summary);
                            });
  } catch (const ConversionError&) {
    end(true);
    throw;
  }
  end(false);
}

}  // namespace conversion
