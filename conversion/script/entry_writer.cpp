/*
 * Writes one map entry from arguments already split into a span, choosing at run time between a
 * format's recipe and the function compiled for a built-in call. Both ways end in a template of
 * the header that takes arguments by number, from 1, and gives back a message on failure.
 */
#include "conversion/script/entry_writer.h"

#include <utility>

namespace conversion::detail {

std::optional<std::string> AppendEntry(const TableCall& call,
                                       std::span<const std::string_view> arguments,
                                       const ScriptConstants* constants, std::size_t id,
                                       std::string_view line, std::string& out) {
  using Arguments = std::span<const std::string_view>;
  using Append = std::optional<std::string> (*)(Arguments, const ScriptConstants*, std::string_view,
                                                std::string_view, PaddedOutput&);
  // Where size_t has 64 bits, digits10 is 19 but the largest id has 20 digits, hence the 1 more.
  // The kShort bytes beyond let even a one-digit id be moved as a full short block.
  char id_text[std::numeric_limits<std::size_t>::digits10 + 1 + kShort];
  const char* const id_end = std::to_chars(id_text, id_text + sizeof id_text, id).ptr;
  const std::string_view id_view(id_text, static_cast<std::size_t>(id_end - id_text));
  if (call.built_in == kNotBuiltIn) {
    PaddedOutput output(out);
    const auto argument = [arguments](std::size_t n) { return arguments[n - 1]; };
    // The `false` sends each argument used through NumberIn, which resolves parentheses and
    // constants. The empty readable text makes `reach` 0, so no value counts as having spare bytes
    // after it.
    return AppendRecipeEntry(call, argument, arguments.size(), constants, false, id_view, {},
                             output);
  }
  // One function per built-in call, in the order of kScriptCalls, so built_in indexes it directly.
  // The lambdas capture nothing, as they must to become plain function pointers; all they need
  // comes in as parameters.
  static constexpr auto kAppend = []<std::size_t... kCall>(std::index_sequence<kCall...>) {
    return std::array<Append, sizeof...(kCall)>{[](Arguments all, const ScriptConstants* defined,
                                                   std::string_view id_of_entry,
                                                   std::string_view text, PaddedOutput& to) {
      const auto argument = [all](std::size_t n) { return all[n - 1]; };
      return AppendEntryOf<kCall, Known::kNothing>(argument, all.size(), defined, id_of_entry, text,
                                                   to);
    }...};
  }
  (std::make_index_sequence<std::size(kScriptCalls)>{});
  PaddedOutput output(out);
  return kAppend[call.built_in](arguments, constants, id_view, line, output);
}

}  // namespace conversion::detail
