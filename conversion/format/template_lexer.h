// A template's own text as the script language reads it, a byte at a time.
#pragma once

namespace conversion::detail {

// Follows a template's own text so that a "//" in a literal or a block comment begins no
// comment, and a call in a literal is no call. A placeholder stands for a value that cannot open
// or close anything (the value rule).
class TemplateLexer {
 public:
  enum Context { kCode, kLiteral, kBlockComment, kComment };

  // The context of the byte `c`, which follows the bytes taken before.
  Context Take(char c);
  // A placeholder's value comes between the bytes: two slashes around it are no comment.
  void TakeValue() { last_ = 0; }
  // Whether what was taken leaves open what would reach into the next line: a block comment, or
  // a literal that a final backslash carries on.
  bool LeavesOpen() const {
    return context_ == kBlockComment || (context_ == kLiteral && escaped_);
  }

 private:
  Context context_ = kCode;
  char quote_ = 0;
  bool escaped_ = false;  // in a literal, after a backslash
  char last_ = 0;         // the byte before, in code or a block comment
};

}  // namespace conversion::detail
