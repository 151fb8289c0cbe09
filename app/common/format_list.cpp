/*
 * Turns a position in the list into a format by counting from the shipped formats. With n of them,
 * item 0 is the standard one, 1 to n are shipped, n + 1 is the chosen file once SetFile has named
 * one, and the last asks for a file. Items, ChoiceAt and SetFile must keep to the same order.
 */
#include "format_list.h"

namespace window {

std::vector<std::string> FormatList::Items() const {
  std::vector<std::string> items{std::string(kStandardFormat)};
  for (const conversion::ShippedFormat& format : conversion::ShippedFormats()) {
    items.emplace_back(format.name);
  }
  if (file_name_) items.push_back(*file_name_);
  items.emplace_back(kFormatFromFile);
  return items;
}

FormatList::Choice FormatList::ChoiceAt(std::size_t item) const {
  const std::size_t shipped = conversion::ShippedFormats().size();
  if (item == 0) return Choice::kStandard;
  if (item <= shipped) return Choice::kShipped;
  // With 3 shipped formats, item 4 asks for a file until SetFile is called; then it is the file
  // and item 5 asks.
  if (file_name_ && item == shipped + 1) return Choice::kFile;
  return Choice::kAskForFile;
}

const conversion::ShippedFormat& FormatList::ShippedAt(std::size_t item) const {
  return conversion::ShippedFormats().at(item - 1);
}

std::size_t FormatList::SetFile(std::string name) {
  file_name_ = std::move(name);
  // The caller must fill its list from Items again before selecting this item.
  return conversion::ShippedFormats().size() + 1;
}

std::optional<conversion::Format> FormatList::FormatAt(
    std::size_t item, bool read_back, const std::function<std::string()>& file_text) const {
  switch (ChoiceAt(item)) {
    case Choice::kShipped: {
      const conversion::ShippedFormat& shipped = ShippedAt(item);
      return FormatFor(shipped.name, shipped.text, read_back);
    }
    case Choice::kFile:
      // ChoiceAt gives kFile only when file_name_ is set, so the dereference holds.
      return FormatFor(*file_name_, file_text(), read_back);
    case Choice::kStandard:
    case Choice::kAskForFile:
      break;
  }
  return std::nullopt;
}

conversion::Format FormatFor(std::string_view name, std::string_view text, bool read_back) {
  try {
    return conversion::Format::Compile(text, read_back);
  } catch (const conversion::FormatError& error) {
    throw FormatFailure(name, error);
  }
}

}  // namespace window
