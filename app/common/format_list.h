// The format list of every window: its items, what choosing each means, and a format made ready
// for a conversion, with the error text that every window shows for a format that is wrong.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/conversion.h"
#include "pane_conversion.h"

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
  // Takes `path` (UTF-8), a format file just chosen, as the list's file, shown by its file name,
  // and gives its item; a file chosen before leaves the list.
  std::size_t SetFile(std::string path);
  // The path of the list's format file, or nothing before one is chosen.
  const std::optional<std::string>& file_path() const { return file_path_; }

  // The item chosen once the user picks `item`, `chosen` being the item chosen before: for
  // «Из файла…», the item of the format file that `ask_for_file` gives (its UTF-8 path), which
  // the list then shows, or `chosen` again on a cancel (nothing).
  std::size_t Pick(std::size_t item, std::size_t chosen,
                   const std::function<std::optional<std::string>()>& ask_for_file);

  // The format of `item` for a conversion, its name and text; nothing for kStandard and
  // kAskForFile. The file's text is `read_file(path)`, read again each time, so that a file
  // edited since counts; what `read_file` throws goes on to the caller.
  std::optional<FormatSource> SourceAt(
      std::size_t item, const std::function<std::string(const std::string&)>& read_file) const;

 private:
  std::optional<std::string> file_path_;
  std::string file_name_;
};

// A format that is wrong, as the windows show it: "NAME:LINE: MESSAGE".
class FormatFailure : public std::runtime_error {
 public:
  FormatFailure(std::string_view name, const conversion::FormatError& error)
      : std::runtime_error(error.Located(name)), line_(error.line()) {}

  // The format's line, from 1.
  std::size_t line() const { return line_; }

 private:
  std::size_t line_;
};

// The format of `text`, a format named `name` (a shipped format's name or a file's name), for a
// conversion: one way, or, with `read_back`, back too, which needs a rule that can be read back.
// Throws FormatFailure for a format that is wrong.
conversion::Format FormatFor(std::string_view name, std::string_view text, bool read_back);

}  // namespace window
