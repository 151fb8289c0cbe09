// The format list of every window: its items, what choosing each means, and a format made ready
// for a conversion, with the error text that every window shows for a format that is wrong.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/format.h"

namespace window {

// The label before the list.
inline constexpr std::string_view kFormatLabel = "Формат:";
// The first item, chosen when a window opens: the built-in calls and the option boxes.
inline constexpr std::string_view kStandardFormat = "Стандартный";
// The last item, which asks for a format file.
inline constexpr std::string_view kFormatFromFile = "Из файла…";
// The format file dialog's title, filter (description and pattern, each pair separated by "|")
// and the filter it starts with, counted from 1.
inline constexpr std::string_view kFormatOpenTitle = "Выбор формата";
inline constexpr std::string_view kFormatFilter = "Форматы (*.fmt)|*.fmt|Все файлы (*.*)|*.*";
inline constexpr int kFormatFilterIndex = 1;

// The items, in order: kStandardFormat, each shipped format by its name, the format file chosen
// last (by its file name) once there is one, and kFormatFromFile.
class FormatList {
 public:
  enum class Choice {
    kStandard,   // no format: the built-in calls
    kShipped,    // a shipped format
    kFile,       // the format file chosen last, read again at each conversion
    kAskForFile  // the file dialog, to choose a format file
  };

  // The items' captions, in UTF-8.
  std::vector<std::string> Items() const;
  Choice ChoiceAt(std::size_t item) const;
  // The shipped format of an item of Choice::kShipped.
  const conversion::ShippedFormat& ShippedAt(std::size_t item) const;
  // Takes `name`, the file name of a format file just chosen, as the list's file, and gives its
  // item; a file chosen before leaves the list.
  std::size_t SetFile(std::string name);
  // The file's item, if the list has one.
  std::optional<std::size_t> FileItem() const;

 private:
  std::optional<std::string> file_name_;
};

// The format of `text`, a format named `name` (a shipped format's name or a file's name), for a
// conversion: one way, or, with `read_back`, back too, which needs a rule that can be read back.
// A format that is wrong throws std::runtime_error with the message "NAME:LINE: MESSAGE".
conversion::Format FormatFor(std::string_view name, std::string_view text, bool read_back);

}  // namespace window
