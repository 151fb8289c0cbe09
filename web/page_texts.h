// The texts only the page shows: what a browser user needs and a window does not. Texts are
// UTF-8.
#pragma once

#include <string_view>

namespace page {

// The button that saves what the last conversion wrote.
inline constexpr std::string_view kSaveCaption = "Сохранить";
// The error dialog's button.
inline constexpr std::string_view kOkCaption = "OK";
// The pane labels for screen readers.
inline constexpr std::string_view kInputLabel = "Карта";
inline constexpr std::string_view kOutputLabel = "Вызовы";
// Under the title: why nothing is sent anywhere.
inline constexpr std::string_view kOfflineNote =
    "Всё работает на этом компьютере: страница ничего никуда не отправляет и не может отправить.";
// Beside a pane that shows only the first part of a long text; {shown} and {total} are numbers.
inline constexpr std::string_view kTruncatedNote =
    "Показаны первые {shown} строк из {total}; конвертация и «Сохранить» берут весь текст.";
// Where dropping a file is offered.
inline constexpr std::string_view kDropNote = "Карту можно также перетащить на страницу.";
// The progress bar's label.
inline constexpr std::string_view kProgressLabel = "Ход работы";
// The format text box's label for screen readers.
inline constexpr std::string_view kFormatTextLabel = "Текст формата";
// The names of saved files when no file was imported, without the extension.
inline constexpr std::string_view kDefaultName = "map";

}  // namespace page
