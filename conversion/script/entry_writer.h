// Writes the map entry of a call read back: made for each built-in call when compiled, and
// from a format's rule when running.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "conversion/map/pickup_model.h"
#include "conversion/script/call_table.h"
#include "conversion/script/count_text.h"
#include "conversion/script/script_calls.h"
#include "conversion/script/script_reader.h"
#include "conversion/script/script_text.h"
#include "conversion/text/for_each_index.h"
#include "conversion/text/padded.h"

namespace conversion::detail {

// Values of up to kShort bytes are moved as kShort bytes, so every value is kept with that many
// bytes after its start that may be read.
inline constexpr std::size_t kShort = kShortMove;

constexpr std::array<char, kShort> Padded(std::string_view text) {
  if (text.size() > kShort) throw "a text too long to pad";
  std::array<char, kShort> padded{};
  for (std::size_t i = 0; i < text.size(); ++i) padded[i] = text[i];
  return padded;
}

// The fixed texts of an entry line of each kind: before the id, then before each attribute's
// value, then after the last, each copied in one move of a fixed size.
struct EntryTexts {
  FixedText<64> head;
  std::array<FixedText<32>, kMaxEntryAttributes> before;
  FixedText<32> tail;
};
// The padding reserved past an entry, which its fixed texts may be moved into.
inline constexpr std::size_t kEntryPadding = 64;
// The longest call whose arguments are read as plain numbers from the masks of its bytes.
inline constexpr std::size_t kCallBytes = 128;

inline constexpr auto kEntryTexts = [] {
  std::array<EntryTexts, std::size(kRecordKinds)> all{};
  for (std::size_t kind = 0; kind < all.size(); ++kind) {
    const std::string_view element = kRecordKinds[kind].tag.substr(1);
    for (std::string_view text : {std::string_view("    <"), element, std::string_view(" id=\""),
                                  element, std::string_view(" (")}) {
      all[kind].head.Append(text);
    }
    const std::span<const std::string_view> names = kEntryAttributes[kind];
    for (std::size_t i = 0; i < names.size(); ++i) {
      all[kind].before[i].Append(i == 0 ? ")\" " : "\" ");
      all[kind].before[i].Append(names[i]);
      all[kind].before[i].Append("=\"");
    }
    all[kind].tail.Append("\" />\n");
  }
  return all;
}();

// The message of the failing argument that stands first, whatever the order they are looked at.
struct FirstFailure {
  void Note(std::size_t argument, std::string_view before, std::string_view text,
            std::string_view after) {
    if (argument < at) {
      at = argument;
      message = Joined(before, text, after);
    }
  }

  std::size_t at = static_cast<std::size_t>(-1);
  std::optional<std::string> message;
};

// The number that `written`, argument `argument`, stands for: itself without parentheses around
// it, or the value of the constant it names; "" when it is none, noted in `failure`.
inline std::string_view NumberIn(std::string_view written, const ScriptConstants* constants,
                                 std::size_t argument, FirstFailure& failure) {
  const std::string_view text = WithoutParentheses(written);
  if (IsNumber(text)) [[likely]] {
    return text;
  }
  if (constants != nullptr && IsName(text)) {
    const auto constant = constants->find(text);
    if (constant != constants->end()) return constant->second;
  }
  failure.Note(argument, "'", written, "' is not a number");
  return {};
}

// The pickup type that `model`, argument `argument` written as `written`, gives, copied to `to`,
// which has `capacity` bytes; none where it gives none, noted in `failure`.
inline std::optional<std::string_view> PickupTypeOf(std::string_view model,
                                                    std::string_view written, std::size_t argument,
                                                    FirstFailure& failure, char* to,
                                                    std::size_t capacity) {
  if (NumberFormOf(model) != kWholeNumber) {
    failure.Note(argument, "'", written, "' is not a whole number");
    return std::nullopt;
  }
  const std::optional<std::int64_t> number = WholeValue(model);
  const std::optional<std::string> found = number ? PickupTypeFor(*number) : std::nullopt;
  if (!found) {
    failure.Note(argument, "no pickup type gives model ", model, "");
    return std::nullopt;
  }
  return std::string_view(to, found->copy(to, capacity));
}

// A vehicle's colours attribute, "C1" or "C1,C2", of the colours `first` and `second` ("-1" for
// none), written to `to`, which has eight bytes; none where they are no palette numbers,
// as for a vehicle's own colours.
inline std::optional<std::string_view> ColoursOf(std::string_view first, std::string_view second,
                                                 char* to) {
  const std::string_view c1 = PaletteNumber(first);
  const std::string_view c2 = PaletteNumber(second);
  if (c1.empty() || (c2.empty() && second != "-1")) return std::nullopt;
  char* end = to;
  CopyShort(end, c1);
  end += c1.size();
  if (!c2.empty()) {
    *end++ = ',';
    CopyShort(end, c2);
    end += c2.size();
  }
  return std::string_view(to, static_cast<std::size_t>(end - to));
}

// What is known, when compiled, of the arguments that an entry takes.
enum class Known {
  kNothing,
  kPlainNumbers,        // each is a number as written, blanks trimmed
  kPlainNumbersInLine,  // the same, each with kShort bytes of the line after its start
};

// Appends the entry of call kScriptCalls[kCall], whose argument n, of `given`, is arguments(n),
// to `out`; or gives the message of the first argument, by place, that it cannot convert,
// appending nothing. `id` is the id's text, with kShort bytes after its start to read. Made for
// each call, so that the entry's attributes are known when compiled.
template <std::size_t kCall, Known kKnown, class Arguments>
VTC_ALWAYS_INLINE std::optional<std::string> AppendEntryOf(
    const Arguments& arguments, std::size_t given, const ScriptConstants* constants,
    std::string_view id, std::string_view line, PaddedOutput& out) {
  constexpr const ScriptCall& call = kScriptCalls[kCall];
  constexpr std::size_t kKind = call.kind;
  constexpr bool kPlainNumbers = kKnown != Known::kNothing;
  constexpr std::size_t kCount = kEntryAttributes[kKind].size();
  FirstFailure failure;
  // The number argument `argument` stands for, or "" after a failure.
  const auto value = [&](std::size_t argument) -> std::string_view {
    const std::string_view written = arguments(argument);
    if constexpr (kPlainNumbers) {
      return written;
    } else {
      return NumberIn(written, constants, argument, failure);
    }
  };
  // Values made here are kept with kShort bytes that may be read from their start.
  static constexpr auto kWorldText = Padded(call.world.text);
  static constexpr auto kInteriorText = Padded(call.interior.text);
  static constexpr auto kZeroText = Padded("0");
  const auto pair_value = [&](const PairSource& source, const auto& text,
                              std::size_t argument) -> std::string_view {
    if (!source.from_argument || argument > given || arguments(argument) == "_") {
      return std::string_view(text.data(), source.text.size());
    }
    return value(argument);
  };

  // Left unset until each is made, as each is before it is read.
  const char* value_data[kCount];
  std::size_t value_size[kCount];
  const auto set_value = [&](std::size_t i, std::string_view text) {
    value_data[i] = text.data();
    value_size[i] = text.size();
  };
  char type[std::numeric_limits<std::int64_t>::digits10 + 2 + kShort];
  char colours[kShort];
  std::size_t skipped = kCount;  // an attribute left out
  ForEachIndex<kCount>([&](auto index) {
    constexpr std::size_t i = decltype(index)::value;
    constexpr AttributeSource source = kEntrySources[kKind][i];
    if constexpr (source.what == AttributeSource::kArgument) {
      set_value(i, value(source.argument));
    } else if constexpr (source.what == AttributeSource::kPickupType) {
      const std::string_view model = value(source.argument);
      if (model.empty()) return;
      if (const std::optional<std::string_view> found =
              PickupTypeOf(model, arguments(source.argument), source.argument, failure, type,
                           sizeof type - kShort)) {
        set_value(i, *found);
      }
    } else if constexpr (source.what == AttributeSource::kWorld) {
      set_value(i, pair_value(call.world, kWorldText, source.argument));
    } else if constexpr (source.what == AttributeSource::kInterior) {
      set_value(i, pair_value(call.interior, kInteriorText, source.argument));
    } else if constexpr (source.what == AttributeSource::kColours) {
      const std::string_view second = value(source.argument + 1u);
      if (const std::optional<std::string_view> made =
              ColoursOf(value(source.argument), second, colours)) {
        set_value(i, *made);
      } else {
        skipped = i;
      }
    } else {
      set_value(i, std::string_view(kZeroText.data(), 1));
    }
  });
  if (failure.message) return failure.message;

  // Bytes are reserved once, with padding, then copied into in moves of a fixed size: values of
  // the line that have 16 bytes of it after their start move as 16 bytes, whatever their length.
  constexpr const EntryTexts& texts = kEntryTexts[kKind];
  std::size_t size = 0;
  if constexpr (!kPlainNumbers) {
    size = texts.head.size + id.size() + texts.tail.size;
    ForEachIndex<kCount>([&](auto index) {
      constexpr std::size_t i = decltype(index)::value;
      if (i != skipped) size += texts.before[i].size + value_size[i];
    });
  }
  // Plain numbers lie in a call of at most kCallBytes bytes, and the values made here are short,
  // so the bytes any entry of such a call needs are known when compiled.
  constexpr std::size_t kPlainCapacity = sizeof(EntryTexts) + kCallBytes + (kCount + 2) * kShort +
                                         std::numeric_limits<std::int64_t>::digits10 +
                                         kEntryPadding;
  char* const start = out.Reserve(kPlainNumbers ? kPlainCapacity : size + kEntryPadding);
  char* to = start;
  const auto put_text = [&to](const auto& text) { to = PutFixed(to, text); };
  // A value may lie in the line or elsewhere; those that start at an offset below `reach` have
  // kShort bytes of the line after their start.
  const auto line_start = reinterpret_cast<std::uintptr_t>(line.data());
  const std::size_t reach = line.size() >= kShort ? line.size() - kShort + 1 : 0;
  // With kPlainNumbersInLine every value has them: those of the line as the caller found, and
  // those made here (a default world or interior) as they are padded.
  const auto put_value = [&](std::string_view text) __attribute__((always_inline)) {
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(text.data()) - line_start;
    to = PutShortOrPadded(to, text, kKnown == Known::kPlainNumbersInLine || offset < reach);
  };
  // A value made here has kShort bytes after its start to read.
  const auto put_made = [&to](std::string_view text) __attribute__((always_inline)) {
    to = PutPadded<kShort>(to, text, true);
  };
  put_text(texts.head);
  put_made(id);
  ForEachIndex<kCount>([&](auto index) {
    constexpr std::size_t i = decltype(index)::value;
    if (i == skipped) return;
    put_text(texts.before[i]);
    constexpr AttributeSource::What kWhat = kEntrySources[kKind][i].what;
    if constexpr (kWhat == AttributeSource::kArgument || kWhat == AttributeSource::kWorld ||
                  kWhat == AttributeSource::kInterior) {
      put_value(std::string_view(value_data[i], value_size[i]));
    } else {
      put_made(std::string_view(value_data[i], value_size[i]));
    }
  });
  put_text(texts.tail);
  out.Add(kPlainNumbers ? static_cast<std::size_t>(to - start) : size);
  return std::nullopt;
}

// Appends the entry of a call of a format's rule, whose argument n, of `given`, is arguments(n)
// (blanks trimmed), to `out`, with `plain` where each that it takes is known to be a plain
// number; or gives the message of the first argument, by place, that it cannot convert,
// appending nothing. `id` is the entry's number among those of its element. An argument in
// `readable` may have the bytes after it read.
template <class Arguments>
inline std::optional<std::string> AppendRecipeEntry(const TableCall& call,
                                                    const Arguments& arguments, std::size_t given,
                                                    const ScriptConstants* constants, bool plain,
                                                    std::string_view id, std::string_view readable,
                                                    PaddedOutput& out) {
  // The bytes of a made value: a pickup type, or two colours.
  constexpr std::size_t kMadeValue = 24;
  const ReadBackCall& recipe = *call.recipe;
  FirstFailure failure;
  // The number that argument `n` stands for, or "" after a failure.
  const auto number = [&](std::size_t n) -> std::string_view {
    const std::string_view written = arguments(n);
    return plain ? written : NumberIn(written, constants, n, failure);
  };
  // Argument `n` as a number; where it is `_` or not given, `fallback`, and where that is none
  // too, nothing: the attribute is left out.
  const auto argument =
      [&](std::size_t n,
          const std::optional<std::string>& fallback) -> std::optional<std::string_view> {
    if (n > given || arguments(n) == "_") {
      if (fallback) return std::string_view(*fallback);
      return std::nullopt;
    }
    return number(n);
  };

  // The value of each attribute, none for one left out; made values kept in `made`.
  // Left unset until each is made; a bit of `present` for each that is.
  struct Text {
    const char* data;
    std::size_t size;
  };
  Text values[kMostArgumentsReadBack];
  std::uint32_t present = 0;
  std::array<char, kMostArgumentsReadBack * kMadeValue> made;
  std::size_t size = 0;
  for (std::size_t a = 0; a < recipe.attributes.size(); ++a) {
    const ReadBackCall::Attribute& attribute = recipe.attributes[a];
    const std::optional<std::string_view> value = argument(attribute.argument, attribute.fallback);
    if (!value) continue;
    char* const own = made.data() + a * kMadeValue;
    switch (attribute.source) {
      case ReadBackCall::Attribute::kArgument:
        values[a] = {value->data(), value->size()};
        present |= std::uint32_t{1} << a;
        break;
      case ReadBackCall::Attribute::kPickupType: {
        if (value->empty()) break;
        if (const std::optional<std::string_view> type =
                PickupTypeOf(*value, *value, attribute.argument, failure, own, kMadeValue)) {
          values[a] = {type->data(), type->size()};
          present |= std::uint32_t{1} << a;
        }
        break;
      }
      case ReadBackCall::Attribute::kColours: {
        std::string_view second = "-1";
        if (attribute.second != 0) {
          second = argument(attribute.second, attribute.second_fallback).value_or("-1");
        }
        if (const std::optional<std::string_view> colours = ColoursOf(*value, second, own)) {
          values[a] = {colours->data(), colours->size()};
          present |= std::uint32_t{1} << a;
        }
        break;
      }
    }
    if ((present >> a & 1u) != 0) size += 4 + attribute.name.size() + values[a].size;
  }
  if (failure.message) return failure.message;

  // `    <ELEMENT id="ELEMENT (N)" NAME="VALUE" … />` and a line break, into bytes reserved once;
  // short texts move in one move of a fixed size, values where the line goes on far enough.
  const std::string_view* const texts = call.entry_texts;
  size += texts[0].size() + id.size() + 6 + kEntryTextPadding;
  char* const start = out.Reserve(size);
  char* to = start;
  const auto put_text = [&to](std::string_view text) {
    to = PutPadded<kEntryTextPadding>(to, text, true);
  };
  // A value of `readable` that starts before `reach` has kShort bytes of it after its start.
  const auto readable_start = reinterpret_cast<std::uintptr_t>(readable.data());
  const std::size_t reach = readable.size() >= kShort ? readable.size() - kShort + 1 : 0;
  const auto put = [&to, readable_start, reach](std::string_view text) {
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(text.data()) - readable_start;
    to = PutShortOrPadded(to, text, offset < reach);
  };
  put_text(texts[0]);
  CopyShort(to, id);
  to += id.size();
  std::memcpy(to, ")\"", 2);
  to += 2;
  for (std::size_t a = 0; a < recipe.attributes.size(); ++a) {
    if ((present >> a & 1u) == 0) continue;
    put_text(texts[1 + a]);
    put({values[a].data, values[a].size});
    *to++ = '"';
  }
  std::memcpy(to, " />\n", 4);
  to += 4;
  out.Add(static_cast<std::size_t>(to - start));
  return std::nullopt;
}

// Appends the entry of `call`, whose arguments are `arguments` (blanks trimmed), to `out`; or
// gives the message of the first argument, by place, that it cannot convert, appending nothing.
// `id` is the entry's number among those of its group.
std::optional<std::string> AppendEntry(const TableCall& call,
                                       std::span<const std::string_view> arguments,
                                       const ScriptConstants* constants, std::size_t id,
                                       std::string_view line, std::string& out);

}  // namespace conversion::detail
