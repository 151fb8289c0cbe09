#include "map_conversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "attribute_reader.h"
#include "byte_scan.h"
#include "for_each_index.h"
#include "pickup_model.h"
#include "record_kinds.h"
#include "value_rules.h"
#include "vehicle_colours.h"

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
  kByMarker,  // it holds a kind's marker: it always gives a call line, or the conversion error
  kByTag,     // it holds no marker but a kind's start tag: it gives a call line only when complete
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

// For a line without a marker: the kind, among `kinds`, of the first start tag on it that a
// blank or tab follows, or nullptr.
const RecordKind* TagKindOf(std::string_view line, std::span<const RecordKind> kinds) {
  for (std::size_t open = detail::FindByte(line, 0, '<'); open != std::string_view::npos;
       open = detail::FindByte(line, open + 1, '<')) {
    for (const RecordKind& kind : kinds) {
      const std::size_t end = open + kind.tag.size();
      if (end < line.size() && line.substr(open, kind.tag.size()) == kind.tag &&
          Is(line[end], detail::kBlank)) {
        return &kind;
      }
    }
  }
  return nullptr;
}

// The output gets spare bytes while a call line is written, so that every short piece is
// copied with one move of a fixed size, whatever its length, and the spare bytes are trimmed
// after.
constexpr std::size_t kSpare = sizeof(detail::CallText::bytes);
static_assert(kSpare >= sizeof(detail::Suffix::bytes));
constexpr std::size_t kSpareValue = 16;  // values of up to this size are moved so

// Copies whole 16-byte blocks: one for the usual short texts.
template <std::size_t kCapacity>
char* Put(char* to, const detail::FixedText<kCapacity>& text) {
  if (text.size <= 16) {
    std::memcpy(to, text.bytes, 16);
  } else {
    std::memcpy(to, text.bytes, sizeof text.bytes);
  }
  return to + text.size;
}

// `readable_end` bounds the bytes that may be read after `text`.
char* Put(char* to, std::string_view text, const char* readable_end) {
  if (text.size() <= kSpareValue && readable_end - text.data() >= std::ptrdiff_t{kSpareValue}) {
    std::memcpy(to, text.data(), kSpareValue);
  } else {
    std::memcpy(to, text.data(), text.size());
  }
  return to + text.size();
}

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

  char bytes[kSpareValue];  // so that it is copied as a line's short values are
  std::size_t size;
};

// What an option writes after a call's last value, in place of its suffix: a comma and a value,
// twice, then the kind's closing text. A value the entry does not give stands as kZero.
class PairText {
 public:
  PairText() = default;
  PairText(const PairText&) = delete;  // the values may point into its own numbers
  PairText& operator=(const PairText&) = delete;

  // Takes the pair that the option of kRecordKinds[kKindIndex], being on, writes; false when it
  // writes none.
  template <std::size_t kKindIndex>
  bool Take(std::string_view line, const AttributeValues& values) {
    constexpr const RecordKind& kKind = kRecordKinds[kKindIndex];
    const auto value = [&]<std::size_t kStep>() -> std::optional<std::string_view> {
      if (kStep < detail::kMaxSteps && values.Has(kStep)) return values.Value(kStep);
      return std::nullopt;
    };
    if constexpr (kKind.pair == Pair::kWorld) {
      values_ = {value.template operator()<kKind.StepOf(Role::kWorld)>(),
                 value.template operator()<kKind.StepOf(Role::kInterior)>()};
      ends_.fill(line.data() + line.size());
      return true;
    } else {
      static_assert(kKind.pair == Pair::kColours);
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

// Whether the option that writes the other attributes of `kind` is on; a kind whose other
// attributes no option writes can only be recognised under its own option.
bool OptionOn(const RecordKind& kind, ConversionOptions options) {
  switch (kind.pair) {
    case Pair::kWorld:
      return options.world;
    case Pair::kColours:
      return options.colours;
    case Pair::kNone:
      break;
  }
  return true;
}

// The place in kCallNames of the call that `call` starts. Compared a byte at a time: the
// sanitizers' checks make the library's searches no constant expressions.
constexpr std::size_t CallIndex(const detail::CallText& call) {
  std::size_t size = 0;
  while (size < call.size && call.bytes[size] != '(') ++size;
  for (std::size_t i = 0; i < kCallNames.size(); ++i) {
    bool same = kCallNames[i].size() == size;
    for (std::size_t k = 0; same && k < size; ++k) same = kCallNames[i][k] == call.bytes[k];
    if (same) return i;
  }
  throw "a call that summaries do not name";
}

// Reads the line's attributes and appends the call line of kind kRecordKinds[kKind] for a line
// recognised `kBy` and returns true, or returns false for a line known by its start tag that is
// not complete. `kOn` tells whether OptionOn. One function per kind, recognition and option, so
// that the loops over its steps have a fixed length and unroll, and the plain calls pay nothing
// for the options. What it writes is added to `summary` unless that is null.
template <Recognition kBy, std::size_t kKind, bool kOn>
bool AppendCall(std::string_view line, std::string& out, ConversionSummary* summary) {
  constexpr const RecordKind& kKindData = kRecordKinds[kKind];
  // The other attributes matter only to the options that write them, and to counting.
  AttributeValues values(kKindData, kOn, summary != nullptr);
  detail::ReadAttributes<kKind>(line, values);
  constexpr std::size_t kSteps = kKindData.call_steps;
  constexpr std::size_t kLast = kSteps - 1;
  if constexpr (kBy == kByTag) {
    if (!values.HasAll(kKindData.required_steps)) return false;
  }

  // Translate before appending anything, so that a failure leaves `out` as it was.
  std::string model;
  constexpr std::size_t kTypeStep = kKindData.StepOf(Role::kPickupType);
  if constexpr (kTypeStep < kSteps) {
    if constexpr (kBy == kByMarker) {
      if (values.Has(kTypeStep)) model = PickupModelFor(values.Value(kTypeStep));
    } else {
      std::optional<std::string> translated = TryPickupModelFor(values.Value(kTypeStep));
      if (!translated) return false;
      model = std::move(*translated);
    }
  }
  // A step that gives nothing adds nothing to a line with a marker; a line known by its start
  // tag has every step, the rotations it lacks standing as kZero.
  const auto given = [&](std::size_t step) { return kBy == kByTag || values.Has(step); };
  const auto text = [&](std::size_t step) {
    return step == kTypeStep  ? std::string_view(model)
           : values.Has(step) ? values.Value(step)
                              : std::string_view(kZero.bytes, kZero.size);
  };
  // An option's pair goes only where the call is closed, so that a call left open by a missing
  // last value stays visibly broken.
  PairText pair_text;
  bool pair = false;
  if constexpr (kOn && kKindData.pair != Pair::kNone) {
    pair = given(kLast) && pair_text.template Take<kKind>(line, values);
  }
  // The world option names the streaming calls even where the call is left open.
  constexpr bool renamed = kOn && kKindData.pair == Pair::kWorld;
  constexpr const detail::CallText& call = renamed ? kKindData.pair_call : kKindData.call;

  // Room for the longest call line: the values taken from the line are at most its size, and
  // the rest is known when compiled: the fixed texts, a ".0" or a "0.0" for each value, a pickup
  // model, and the pair's commas with two colour numbers or zeros.
  constexpr std::size_t kBeyondLine = [] {
    const RecordKind& kind = kRecordKinds[kKind];
    std::size_t size = std::max(kind.call.size, kind.pair_call.size) + kind.pair_close.size +
                       2 * (kComma.size + 3) + std::numeric_limits<std::int32_t>::digits10 + 2;
    for (const detail::Step& step : kind.steps.first(kind.call_steps)) {
      size += step.suffix.size + kZeroFraction.size + kFractionTail.size();
    }
    return size;
  }();
  const std::size_t room = line.size() + kBeyondLine;
  const char* const line_end = line.data() + line.size();
  // Bit i: the value rule refuses step i's value; bits kSteps and kSteps + 1: the pair's. Noted
  // without a branch, so that the usual line pays next to nothing for the rule.
  std::uint32_t refused = 0;
  const auto put_checked = [&](char* to, std::string_view value, const char* readable_end,
                               std::size_t bit, bool fraction) __attribute__((always_inline)) {
    const detail::ValueShape shape =
        detail::ShapeOf(value.data(), value.size(), line.data(), readable_end);
    refused |= static_cast<std::uint32_t>(!shape.safe) << bit;
    to = Put(to, value, readable_end);
    if (fraction) {
      std::memcpy(to, kFractionTail.data(), kFractionTail.size());
      to += shape.whole ? kFractionTail.size() : 0;
    }
    return to;
  };
  const std::size_t start = out.size();
  out.resize(start + room + kSpare);
  char* to = Put(out.data() + start, call);
  detail::ForEachIndex<kSteps>([&](auto index) __attribute__((always_inline)) {
    constexpr std::size_t i = decltype(index)::value;
    if (!given(i)) return;
    constexpr bool kFraction = (kKindData.fraction_steps >> i & 1u) != 0;
    if constexpr (i == kTypeStep) {
      to = Put(to, model, model.data() + model.size());
    } else {
      if (kBy == kByTag && !values.Has(i)) {
        to = Put(to, kFraction ? kZeroFraction : kZero);
      } else {
        to = put_checked(to, values.Value(i), line_end, i, kFraction);
      }
    }
    if (i == kLast && pair) {
      for (std::size_t k = 0; k < 2; ++k) {
        const std::optional<std::string_view>& value = pair_text.values()[k];
        to = Put(to, kComma);
        to = value ? put_checked(to, *value, pair_text.readable_end(k), kSteps + k, false)
                   : Put(to, kZero);
      }
      to = Put(to, kKindData.pair_close);
    } else {
      to = Put(to, kKindData.steps[i].suffix);
    }
  });
  const std::size_t call_size = static_cast<std::size_t>(to - (out.data() + start));
  out.resize(start + call_size);
  // The second model's call line takes its value too.
  constexpr std::size_t kSecondModel = kKindData.StepOf(Role::kSecondModel);
  bool second_model = false;
  if constexpr (kSecondModel < detail::kMaxSteps) {
    second_model = values.Has(kSecondModel) && values.Value(kSecondModel) != "0";
    if (second_model && !IsSafeValue(values.Value(kSecondModel))) {
      refused |= std::uint32_t{1} << (kSteps + 2);
    }
  }
  if (refused != 0) [[unlikely]] {
    out.resize(start);
    // The first refused value in the call's order.
    const auto bit = static_cast<std::size_t>(std::countr_zero(refused));
    const std::string_view value = bit < kSteps       ? values.Value(bit)
                                   : bit < kSteps + 2 ? *pair_text.values()[bit - kSteps]
                                                      : values.Value(kSecondModel);
    throw ConversionError::WithMessage(NotANumberMessage(value));
  }
  if (summary != nullptr) {
    constexpr std::size_t kCallIndex = CallIndex(call);
    ++summary->written[kCallIndex];
    constexpr std::size_t kScaleStep = kKindData.StepOf(Role::kScale);
    if constexpr (kScaleStep < detail::kMaxSteps) {
      if (values.Has(kScaleStep) && ScaleNotCarried(values.Value(kScaleStep))) {
        ++summary->scale_not_carried;
      }
    }
  }

  // A second call line for a second model, the same but for the first value.
  if constexpr (kSecondModel < detail::kMaxSteps) {
    if (second_model) {
      const std::string_view first = text(0);
      const std::string_view second = values.Value(kSecondModel);
      const std::size_t after_first = start + call.size + first.size();
      std::string repeated;
      repeated.reserve(call_size - first.size() + second.size());
      repeated.append(out, start, call.size).append(second).append(out, after_first);
      out.push_back('\n');
      out.append(repeated);
      if (summary != nullptr) ++summary->written[CallIndex(call)];
    }
  }
  return true;
}

using CallAppender = bool (*)(std::string_view, std::string&, ConversionSummary*);

// AppendCall by the way a line was recognised, then by the kind's place in kRecordKinds, then by
// OptionOn.
template <Recognition kBy>
constexpr auto CallAppenders() {
  return []<std::size_t... kKind>(std::index_sequence<kKind...>) {
    return std::array{std::array<CallAppender, 2>{&AppendCall<kBy, kKind, false>,
                                                  &AppendCall<kBy, kKind, true>}...};
  }
  (std::make_index_sequence<std::size(kRecordKinds)>());
}
constexpr std::array kCallAppenders = {CallAppenders<kByMarker>(), CallAppenders<kByTag>()};

}  // namespace

ConversionError::ConversionError(std::string_view type_text)
    : ConversionError(WholeMessage{QuotedMessage(type_text, "' is not a valid integer value")}) {}

ConversionError ConversionError::WithMessage(std::string message) {
  return ConversionError(WholeMessage{std::move(message)});
}

ConversionError::ConversionError(WholeMessage message)
    : std::runtime_error(message.text), message_(std::move(message.text)) {}

namespace {

bool Convert(std::string_view line, std::string& out, ConversionOptions options,
             ConversionSummary* summary) {
  Recognition by = kByMarker;
  const RecordKind* kind = KindOf(line);
  if (kind == nullptr) {
    by = kByTag;
    // Without the removals option, a removal's start tag is no tag of a kind.
    kind = TagKindOf(line,
                     std::span(kRecordKinds)
                         .first(options.removals ? std::size(kRecordKinds) : detail::kRemovalKind));
  }
  if (kind != nullptr && kCallAppenders[by][static_cast<std::size_t>(kind - kRecordKinds)]
                                       [OptionOn(*kind, options) ? 1 : 0](line, out, summary)) {
    return true;
  }
  if (summary != nullptr) {
    const std::string_view name = StartTagName(line);
    if (!name.empty()) summary->CountElement(name);
  }
  return false;
}

void ConvertLines(const LineSource& input, LineSink& output, ConversionOptions options,
                  ConversionSummary* summary) {
  // One entry may give several call lines; no call line holds a line break of its own.
  detail::ConvertEachLine(input, output,
                          [options, summary](std::string_view line, std::string& out) {
                            return Convert(line, out, options, summary);
                          });
}

}  // namespace

bool ConvertMapLine(std::string_view line, std::string& out, ConversionOptions options) {
  return Convert(line, out, options, nullptr);
}

bool ConvertMapLine(std::string_view line, std::string& out, ConversionOptions options,
                    ConversionSummary& summary) {
  return Convert(line, out, options, &summary);
}

void ConvertMapLines(const LineSource& input, LineSink& output, ConversionOptions options) {
  ConvertLines(input, output, options, nullptr);
}

void ConvertMapLines(const LineSource& input, LineSink& output, ConversionOptions options,
                     ConversionSummary& summary) {
  ConvertLines(input, output, options, &summary);
}

}  // namespace conversion
