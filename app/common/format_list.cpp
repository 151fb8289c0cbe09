#include "format_list.h"

#include <stdexcept>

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
  if (file_name_ && item == shipped + 1) return Choice::kFile;
  return Choice::kAskForFile;
}

const conversion::ShippedFormat& FormatList::ShippedAt(std::size_t item) const {
  return conversion::ShippedFormats().at(item - 1);
}

std::size_t FormatList::SetFile(std::string name) {
  file_name_ = std::move(name);
  return conversion::ShippedFormats().size() + 1;
}

std::optional<std::size_t> FormatList::FileItem() const {
  if (!file_name_) return std::nullopt;
  return conversion::ShippedFormats().size() + 1;
}

conversion::Format FormatFor(std::string_view name, std::string_view text, bool read_back) {
  try {
    return conversion::Format::Compile(text, read_back);
  } catch (const conversion::FormatError& error) {
    throw std::runtime_error(std::string(name) + ":" + std::to_string(error.line()) + ": " +
                             error.message());
  }
}

}  // namespace window
