/*
 * Turns a list of script calls, compiled in or taken from a format's rules, into a read-only table
 * that finds a call by name in two ways. Both constructors fill calls_ first and then run Index(),
 * which derives the byte classes, start letters, length buckets and hash slots from it. Named()
 * searches the bucket of a whole name's length, while Ending::At tries the slots and falls back on
 * OtherEndingAt() for the calls listed in other_calls_.
 */
#include "conversion/script/call_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "conversion/format/format_tables.h"
#include "conversion/script/script_calls.h"
#include "conversion/script/script_text.h"

namespace conversion::detail {

const CallTable& CallTable::BuiltIn() {
  static const CallTable table{BuiltInCalls{}};
  return table;
}

CallTable::CallTable(BuiltInCalls) {
  for (std::size_t i = 0; i < std::size(kScriptCalls); ++i) {
    TableCall call;
    call.name = kScriptCalls[i].name;
    call.group = kScriptCalls[i].kind;
    call.needed = kScriptCalls[i].needed;
    call.taken = kTakenArguments[i];
    // AppendEntry picks its compiled function by this index, and treats a call left at kNotBuiltIn
    // as one with a recipe.
    call.built_in = i;
    calls_.push_back(call);
  }
  groups_ = std::size(kRecordKinds);
  Index();
}

CallTable::CallTable(const Format& format) {
  const FormatTables& tables = format.tables();
  for (const ReadBackCall& read : tables.read_back_calls) {
    TableCall call;
    call.name = read.name;
    call.group = read.element;
    call.needed = read.needed;
    for (const ReadBackCall::Attribute& attribute : read.attributes) {
      for (const std::size_t argument : {attribute.argument, attribute.second}) {
        // Arguments count from 1 and 0 stands for none, so an attribute made of arguments 2 and 3
        // sets 0b1100.
        if (argument != 0 && argument <= kMaxArguments) call.taken |= std::uint64_t{1} << argument;
      }
    }
    call.recipe = &read;
    call.element = tables.elements[read.element].name;
    calls_.push_back(call);
  }
  // The entries' fixed texts, pointed at once all of them are in.
  std::vector<std::pair<std::size_t, std::size_t>> texts;  // where each starts, and its size
  const auto add = [this, &texts](std::initializer_list<std::string_view> pieces) {
    const std::size_t start = entry_texts_.size();
    for (const std::string_view piece : pieces) entry_texts_.append(piece);
    // Offsets stay good when a later append moves the string's bytes, which views taken here would
    // not.
    texts.emplace_back(start, entry_texts_.size() - start);
    entry_texts_.append(kEntryTextPadding, '\0');
  };
  std::vector<std::size_t> firsts;
  for (const TableCall& call : calls_) {
    // A call adds one opening text and one per attribute, so after a first call with two
    // attributes the second starts at view 3.
    firsts.push_back(texts.size());
    add({"    <", call.element, " id=\"", call.element, " ("});
    for (const ReadBackCall::Attribute& attribute : call.recipe->attributes) {
      add({" ", attribute.name, "=\""});
    }
  }
  for (const auto& [start, size] : texts) {
    entry_text_views_.emplace_back(entry_texts_.data() + start, size);
  }
  // Needs a pass of its own, as pointers taken while entry_text_views_ was still growing could be
  // left dangling.
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    calls_[i].entry_texts = entry_text_views_.data() + firsts[i];
  }
  groups_ = tables.elements.size();
  Index();
}

void CallTable::Index() {
  bytes_ = kScriptBytes;
  std::string letters;
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    const std::string_view name = calls_[i].name;
    bytes_[static_cast<unsigned char>(name[0])] |= kCallStartByte;
    if (letters.find(name[0]) == std::string::npos) letters.push_back(name[0]);
    // The highest set bit is the last argument: 0b10010 has 59 leading zeros, which gives 4. A
    // zero mask is skipped, since 63 - 64 would become a huge unsigned number.
    if (calls_[i].taken != 0) {
      last_taken_ = std::max<std::size_t>(
          last_taken_, static_cast<std::size_t>(63 - std::countl_zero(calls_[i].taken)));
    }
    if (by_length_.size() <= name.size()) by_length_.resize(name.size() + 1);
    by_length_[name.size()].push_back(static_cast<std::uint32_t>(i));
  }
  // Two letters A and B fill the places as A, B, A, B. With no calls the flag stays false, which
  // also keeps the remainder below from dividing by zero.
  few_start_letters_ = !letters.empty() && letters.size() <= start_letters_.size();
  for (std::size_t i = 0; few_start_letters_ && i < start_letters_.size(); ++i) {
    start_letters_[i] = letters[i % letters.size()];
  }

  // The long names' endings, each once, spread over slots of their own.
  name_bytes_.resize(calls_.size());
  std::vector<std::uint64_t> endings;
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    const std::string_view name = calls_[i].name;
    if (name.size() < 8) {
      other_calls_.push_back(static_cast<std::uint32_t>(i));
      continue;
    }
    const char* const start = name.data();
    // In a name of 20 bytes these are bytes 0-7, 6-13 and 12-19. Up to 24 bytes they leave no gap,
    // so three comparisons settle a match without reading the name itself.
    name_bytes_[i] = {name.size(), EightBytes(start + 8), EightBytes(start + name.size() / 2 + 4),
                      EightBytes(start + name.size())};
    if (std::find(endings.begin(), endings.end(), name_bytes_[i].last) == endings.end()) {
      endings.push_back(name_bytes_[i].last);
    }
  }
  // Leaves slot_bits_ at 0, which makes Ending::At skip the slots and look only at other_calls_.
  if (endings.empty()) return;
  const detail::MultiplyShift slots = detail::SlotsApart(endings, 2 * endings.size());
  hash_ = slots.multiplier;
  slot_bits_ = slots.bits;
  slots_.assign(std::size_t{1} << slot_bits_, {});
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    if (calls_[i].name.size() < 8) continue;
    auto& slot = slots_[SlotOf(name_bytes_[i].last, hash_, slot_bits_)];
    // Slots fill from the front, so Ending::At may stop at the first 0.
    const auto free = std::find(slot.begin(), slot.end(), std::uint16_t{0});
    // Indices past a 16-bit entry, or a fifth name of the same last eight bytes, are looked at
    // one by one.
    if (free == slot.end() || i + 1 > UINT16_MAX) {
      other_calls_.push_back(static_cast<std::uint32_t>(i));
    } else {
      *free = static_cast<std::uint16_t>(i + 1);
    }
  }
}

const TableCall* CallTable::Named(std::string_view name) const {
  if (name.size() >= by_length_.size()) return nullptr;
  for (const std::uint32_t index : by_length_[name.size()]) {
    if (calls_[index].name == name) return &calls_[index];
  }
  return nullptr;
}

// The caller must know that at least the name's size in bytes stands before name_end, as
// Ending::At checks first.
bool CallTable::LongNameEndsAt(std::size_t index, const char* name_end) const {
  const std::string_view name = calls_[index].name;
  return std::memcmp(name_end - name.size(), name.data(), name.size()) == 0;
}

const TableCall* CallTable::OtherEndingAt(std::string_view line, std::size_t end) const {
  for (const std::uint32_t index : other_calls_) {
    const std::string_view name = calls_[index].name;
    // The size test comes first because end - name.size() would wrap for a name longer than the
    // text before `end`. StartsWord then refuses a name that is only the tail of a longer word.
    if (name.size() <= end &&
        std::memcmp(line.data() + end - name.size(), name.data(), name.size()) == 0 &&
        StartsWord(line, end - name.size())) {
      return &calls_[index];
    }
  }
  return nullptr;
}

}  // namespace conversion::detail
