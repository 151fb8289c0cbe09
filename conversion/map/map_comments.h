// XML comments in map text: what lies between "<!--" and the next "-->", on one line or over
// several, is no map text.
#pragma once

#include <string>
#include <string_view>

namespace conversion::detail {

inline constexpr std::string_view kCommentOpen = "<!--";
inline constexpr std::string_view kCommentClose = "-->";

// Whether `text` may open a comment: it holds the '!' of an opening. Most map text holds none,
// so that it is read as it stands.
bool MayOpenComment(std::string_view text);

// Follows the comments of a text line by line.
class MapComments {
 public:
  // Whether a comment is open after the lines taken so far.
  bool open() const { return open_; }
  // Starts the text afresh, or, with `open`, inside a comment.
  void Reset(bool open = false) { open_ = open; }

  // The map text of `line`, the next line of the text: `line` itself where it holds no comment,
  // else its text outside comments, each comment standing as one blank, in `scratch`.
  std::string_view MapText(std::string_view line, std::string& scratch);

 private:
  bool open_ = false;
};

}  // namespace conversion::detail
