/*
 * Gives each position in the format list its meaning and turns the chosen one into a compiled
 * format. The order that Items() builds is decoded again by ChoiceAt() and ShippedAt(), so the
 * three must change together. Whether file_path_ is set decides if the file's item exists, and so
 * moves the last item by one.
 */
#include "format_list.h"

namespace window {

std::vector<std::string> FormatList::Items() const {
  std::vector<std::string> items{std::string(kStandardFormat)};
  for (const conversion::ShippedFormat& format : conversion::ShippedFormats()) {
    items.emplace_back(format.name);
  }
  if (file_path_) items.push_back(file_name_);
  items.emplace_back(kFormatFromFile);
  return items;
}

FormatList::Choice FormatList::ChoiceAt(std::size_t item) const {
  const std::size_t shipped = conversion::ShippedFormats().size();
  if (item == 0) return Choice::kStandard;
  // With two shipped formats, items 1 and 2 are shipped; item 3 is the file once one is chosen and
  // asks for a file before that, when item 4 does not exist.
  if (item <= shipped) return Choice::kShipped;
  if (file_path_ && item == shipped + 1) return Choice::kFile;
  return Choice::kAskForFile;
}

const conversion::ShippedFormat& FormatList::ShippedAt(std::size_t item) const {
  return conversion::ShippedFormats().at(item - 1);
}

std::size_t FormatList::SetFile(std::string path) {
  const std::size_t slash = path.find_last_of("/\\");
  // Taken before the path is moved from: "maps/a.fmt" gives "a.fmt", and a path without a slash is
  // kept whole.
  file_name_ = path.substr(slash == std::string::npos ? 0 : slash + 1);
  file_path_ = std::move(path);
  return conversion::ShippedFormats().size() + 1;
}

std::size_t FormatList::Pick(std::size_t item, std::size_t chosen,
                             const std::function<std::optional<std::string>()>& ask_for_file) {
  if (ChoiceAt(item) != Choice::kAskForFile) return item;
  std::optional<std::string> path = ask_for_file();
  return path ? SetFile(std::move(*path)) : chosen;
}

std::optional<FormatSource> FormatList::SourceAt(
    std::size_t item, const std::function<std::string(const std::string&)>& read_file) const {
  switch (ChoiceAt(item)) {
    case Choice::kShipped: {
      const conversion::ShippedFormat& shipped = ShippedAt(item);
      return FormatSource{std::string(shipped.name), std::string(shipped.text)};
    }
    case Choice::kFile:
      return FormatSource{file_name_, read_file(*file_path_)};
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
