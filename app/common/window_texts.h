// What every window of the program shows and decides, whatever its toolkit: captions, titles,
// messages, the import dialog's filter, the error box's text and the reading of a map file's
// bytes. Texts are UTF-8.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "conversion/conversion.h"

namespace window {

// The window's caption and the title of every box the program shows.
inline constexpr std::string_view kApplicationTitle = "Vornic-Telmar converter";
// The convert button's caption.
inline constexpr std::string_view kConvertCaption = "Конвертировать";
// The convert-back button's caption. Wider than the button at its bold font, it takes two
// lines: the break falls on its blank.
inline constexpr std::string_view kConvertBackCaption = "Конвертировать обратно";
// The import button's caption.
inline constexpr std::string_view kImportCaption = "Импорт из файла";
// The box shown when the chosen name is no existing file.
inline constexpr std::string_view kFileNotFound = "Файл не найден!";
// The import dialog's title.
inline constexpr std::string_view kOpenTitle = "Выбор нужного файла";
// The import dialog's filter: description and pattern, each pair separated by "|".
inline constexpr std::string_view kOpenFilter = "Все файлы (*.*)|*.*|Карты(.map)|*.map";
// The filter the import dialog starts with, counted from 1: the map files.
inline constexpr int kOpenFilterIndex = 2;

// The status line's words after a conversion; each part but the first is left out when it has
// nothing to say.
inline constexpr std::string_view kWrittenLabel = "Записано: ";
inline constexpr std::string_view kNothingWritten = "ничего";
inline constexpr std::string_view kNotConvertedLabel = "Без вызова: ";
inline constexpr std::string_view kRepeatsLabel = "Повторы пропущены: ";
inline constexpr std::string_view kScaleNotCarriedLabel = "Масштаб не перенесён: ";
// After all that, the number of things the game will not do as the map draws it, each said
// whole in the status line's tool tip.
inline constexpr std::string_view kWarningsLabel = "Внимание: ";
// The status line's word before what the error box said, after a conversion that failed.
inline constexpr std::string_view kErrorLabel = "Ошибка: ";

// The status line after a conversion: what it wrote and what it did not, listed as every report
// lists them; with a format, the entries written by element.
std::string SummaryStatus(const conversion::ConversionSummary& summary,
                          const conversion::Format* format = nullptr);

// The status line after a conversion that failed: kErrorLabel and `box_text`, the error box's
// text, as it stands. Inline: the page's texts are made by a program that links no window code.
inline std::string ErrorStatus(std::string_view box_text) {
  return std::string(kErrorLabel).append(box_text);
}

// What the game will not do as the map draws it, each warning a line, in Russian.
std::string WarningLines(const conversion::ConversionSummary& summary);

// The status line's tool tip: its whole text where the line shows it `cut`, then the warnings'
// lines.
inline std::string StatusTip(std::string_view status, bool cut, std::string_view warnings) {
  std::string tip(cut ? status : std::string_view());
  if (!tip.empty() && !warnings.empty()) tip += '\n';
  return tip.append(warnings);
}

// The message of an error that cannot open or read the file at `full_path`, for the system's
// text of the `cause`.
std::string CannotOpenMessage(std::string_view full_path, std::string_view cause);

// An error whose box text is made already, as a conversion's end gives it, NUL bytes included.
class BoxedError : public std::runtime_error {
 public:
  explicit BoxedError(std::string text) : std::runtime_error(text), text_(std::move(text)) {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// An error's whole message: a conversion error's or a boxed error's own text, NUL bytes
// included, else what().
std::string ErrorMessage(const std::exception& error);

// The text of the error box for a message: a full stop is added when the message's last
// character sorts after ".".
std::string ErrorBoxText(std::string message);

// The bytes of a map file and how they are read as text.
struct MapBytes {
  enum class Encoding { kUtf8, kWindows1251 };
  Encoding encoding;
  std::string_view text;  // the file's bytes, without a leading UTF-8 byte-order mark
};

// Valid UTF-8 (a leading byte-order mark dropped) is read as UTF-8, anything else as
// Windows-1251, which maps every byte to a character of its own.
MapBytes ReadAs(std::string_view bytes);

// The number of UTF-16 units that valid UTF-8 text stands for: both toolkits count a pane's
// places in them.
int Utf16Length(std::string_view utf8);

// `bytes` with every CR LF, lone LF and lone CR replaced by `line_break`.
std::string WithLineBreaks(std::string_view bytes, std::string_view line_break);

}  // namespace window
