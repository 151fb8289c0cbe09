/*
 * Turns one call read from a script into one map entry appended to the caller's string. A call
 * from a format's rule goes through its recipe, which gathers all the attributes before any text
 * is written, while a built-in call is dispatched by its index to a template instance made for
 * that call. Both paths return an optional message: an empty optional means the recipe's entry was
 * written, and a string says why it was not.
 */
#include "entry_writer.h"

#include <utility>

namespace conversion::detail {
namespace {

// The entry of a call of a format's rule, written as the rule's element with one attribute for
// each placeholder that gives one.
std::optional<std::string> AppendRecipeEntry(const TableCall& call,
                                             std::span<const std::string_view> arguments,
                                             const ScriptConstants* constants, std::string_view id,
                                             std::string& out) {
  const ReadBackCall& recipe = *call.recipe;
  // Starts at the largest value, so the first failure of any argument is recorded. After that only
  // a failure further left replaces it: with arguments 4 and 2 both bad, the message is about 2,
  // whichever attribute comes first. A second failure of the same argument keeps the earlier
  // message.
  std::size_t failed_at = static_cast<std::size_t>(-1);
  std::optional<std::string> message;
  const auto fail = [&](std::size_t argument, std::string_view before, std::string_view text,
                        std::string_view after) {
    if (argument < failed_at) {
      failed_at = argument;
      message = Joined(before, text, after);
    }
  };
  // The number that argument `n` stands for, or "" after a failure.
  const auto number = [&](std::size_t n) -> std::string_view {
    const std::string_view written = arguments[n - 1];
    const std::string_view text = WithoutParentheses(written);
    // Tried before the constants, so a literal needs no look-up. A constant's value is returned as
    // it is stored, while a failure quotes the argument with its parentheses.
    if (IsNumber(text)) return text;
    if (constants != nullptr && IsName(text)) {
      const auto constant = constants->find(text);
      if (constant != constants->end()) return constant->second;
    }
    fail(n, "'", written, "' is not a number");
    return {};
  };
  // Argument `n` as a number; where it is `_` or not given, `fallback`, and where that is none
  // too, nothing: the attribute is left out.
  const auto argument =
      [&](std::size_t n,
          const std::optional<std::string>& fallback) -> std::optional<std::string_view> {
    // Arguments count from 1, so n equal to the size is still the last one given. The size test
    // must come first, as it guards the access after it.
    if (n > arguments.size() || arguments[n - 1] == "_") {
      if (fallback) return std::string_view(*fallback);
      return std::nullopt;
    }
    return number(n);
  };

  std::string attributes;
  const auto add = [&attributes](std::string_view name, std::string_view value) {
    attributes.append(" ").append(name).append("=\"").append(value).append("\"");
  };
  for (const ReadBackCall::Attribute& attribute : recipe.attributes) {
    const std::optional<std::string_view> value = argument(attribute.argument, attribute.fallback);
    if (!value) continue;
    switch (attribute.source) {
      case ReadBackCall::Attribute::kArgument:
        add(attribute.name, *value);
        break;
      case ReadBackCall::Attribute::kPickupType: {
        // An empty value is what a failed number leaves, and its message is already recorded.
        if (value->empty()) break;
        if (NumberKindOf(*value) != kWholeNumber) {
          fail(attribute.argument, "'", *value, "' is not a whole number");
          break;
        }
        const std::optional<std::int64_t> model = WholeValue(*value);
        const std::optional<std::string> type = model ? PickupTypeFor(*model) : std::nullopt;
        if (!type) {
          fail(attribute.argument, "no pickup type gives model ", *value, "");
          break;
        }
        add(attribute.name, *type);
        break;
      }
      case ReadBackCall::Attribute::kColours: {
        std::string_view second = "-1";
        // Place 0 means that the rule names no second colour, so it must not reach the look-up,
        // which subtracts 1.
        if (attribute.second != 0) {
          second = argument(attribute.second, attribute.second_fallback).value_or("-1");
        }
        const std::string_view first_number = PaletteNumber(*value);
        const std::string_view second_number = PaletteNumber(second);
        // Colours that are no palette numbers are left out, as a vehicle's own.
        if (first_number.empty() || (second_number.empty() && second != "-1")) break;
        // Palette numbers 3 and 5 give "3,5"; if the second is -1 and yields no palette number,
        // the value is just "3".
        std::string colours(first_number);
        if (!second_number.empty()) colours.append(",").append(second_number);
        add(attribute.name, colours);
        break;
      }
    }
  }
  // Checked only after all attributes, so that the leftmost bad argument is found and a failed
  // call leaves `out` untouched.
  if (message) return message;
  // For element `object` and id 7 the entry starts with `<object id="object (7)"`.
  out.append("    <")
      .append(call.element)
      .append(" id=\"")
      .append(call.element)
      .append(" (")
      .append(id)
      .append(")\"")
      .append(attributes)
      .append(" />\n");
  return std::nullopt;
}

}  // namespace

std::optional<std::string> AppendEntry(const TableCall& call,
                                       std::span<const std::string_view> arguments,
                                       const ScriptConstants* constants, std::size_t id,
                                       std::string_view line, std::string& out) {
  using Arguments = std::span<const std::string_view>;
  using Append = std::optional<std::string> (*)(Arguments, const ScriptConstants*, std::string_view,
                                                std::string_view, EntryOutput&);
  // digits10 is one less than the digits the largest value can have, hence the 1 added; the
  // conversion therefore always fits and its error code needs no check.
  char id_text[std::numeric_limits<std::size_t>::digits10 + 1 + kShort];
  const char* const id_end = std::to_chars(id_text, id_text + sizeof id_text, id).ptr;
  const std::string_view id_view(id_text, static_cast<std::size_t>(id_end - id_text));
  if (call.built_in == kNotBuiltIn) {
    return AppendRecipeEntry(call, arguments, constants, id_view, out);
  }
  // Holds one function for each place in kScriptCalls, so that an index known only at run time
  // picks a compile-time instance. The lambdas capture nothing, which lets them convert to plain
  // function pointers; everything they need comes in as parameters.
  static constexpr auto kAppend = []<std::size_t... kCall>(std::index_sequence<kCall...>) {
    return std::array<Append, sizeof...(kCall)>{[](Arguments all, const ScriptConstants* defined,
                                                   std::string_view id_of_entry,
                                                   std::string_view text, EntryOutput& to) {
      const auto argument = [all](std::size_t n) { return all[n - 1]; };
      return AppendEntryOf<kCall, Known::kNothing>(argument, all.size(), defined, id_of_entry, text,
                                                   to);
    }...};
  }
  (std::make_index_sequence<std::size(kScriptCalls)>{});
  EntryOutput output(out);
  return kAppend[call.built_in](arguments, constants, id_view, line, output);
}

}  // namespace conversion::detail
