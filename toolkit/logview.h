// The log view and the readings of its text: MultiLineEdit and Text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/window.h"

namespace tk {

namespace detail {
class LogEdit;
struct LogSource;
}  // namespace detail

// The log view's text as the program reads and writes it: UTF-8, lines
// separated by CR LF.  A Text is either the program's own bytes or a
// reading of a log view, which is what getData gives: the view's text as
// it stood when read, plus what the program has appended to the reading
// since.  A reading holds no copy of the view's text, so taking and
// extending one costs what the extension adds; str(), size() and ==
// go through the view's text each time.  A reading is good until the
// view's text next changes (any setData, any edit of the user's) or the
// view goes; any use of it after that throws std::logic_error, so that
// it never stands for text the view no longer holds.
class Text {
 public:
  Text() = default;
  explicit Text(std::string_view text) : bytes_(text) {}

  Text& operator+=(std::string_view more);
  Text& operator+=(char c);
  friend Text operator+(Text text, std::string_view more) {
    text += more;
    return text;
  }

  std::size_t size() const;
  // The bytes from `from` on, copied out.
  std::string str(std::size_t from = 0) const;

  friend bool operator==(const Text& text, std::string_view bytes);

 private:
  friend class detail::LogEdit;
  // The view a reading was taken of, once checked to be unchanged; none
  // for the program's own text.
  const detail::LogEdit* view() const;

  std::shared_ptr<const detail::LogSource> source_;  // a reading's view
  std::uint64_t changes_ = 0;  // the view's change count when read
  std::string bytes_;          // the program's own text, or what was appended
};

// The log view: a multi-line edit field.
class MultiLineEdit : public Window {
 public:
  using Window::Window;

  bool horizScroll = true;
  bool vertScroll = true;

  // The whole text, lines separated by carriage return and line feed.  A
  // reading from getData, extended, adds only its extension; any other
  // text is appended when it starts with the view's text, and replaces it
  // otherwise.  Reading, extending and writing back costs what the
  // extension adds, not the length of the log.
  void setData(const Text& text);
  void setData(std::string_view text) { setData(Text(text)); }
  Text getData() const;

 protected:
  const ClassInfo& classInfo() const override;
  void createNative() override;
};

}  // namespace tk
