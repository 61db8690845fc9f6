// The log view and the text it hands out: MultiLineEdit and Text.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/window.h"

namespace tk {

namespace detail {
class LogEdit;
}

// Text in shared, immutable chunks: a copy costs a pointer and the short
// unshared end, and appending writes into that end only.  The log view
// hands out its text this way.  Compares with and converts to std::string.
class Text {
 public:
  Text() = default;
  explicit Text(std::string_view text) : tail_(text) {}

  Text& operator+=(std::string_view more) {
    tail_ += more;
    return *this;
  }
  Text& operator+=(char c) {
    tail_ += c;
    return *this;
  }
  friend Text operator+(Text text, std::string_view more) {
    text += more;
    return text;
  }

  std::size_t size() const;
  // The bytes from `from` on.
  std::string str(std::size_t from = 0) const;
  // Passes wherever a std::string is asked for, at the cost of a copy.
  operator std::string() const { return str(); }

  friend bool operator==(const Text& a, std::string_view b);
  friend bool operator==(const Text& a, const Text& b);

 private:
  friend class detail::LogEdit;
  // Whether the first n bytes of a and b are the same.
  static bool sameStart(const Text& a, const Text& b, std::size_t n);

  using Chunk = std::shared_ptr<const std::string>;
  // Never changed while anyone else holds it.
  struct Chunks {
    std::vector<Chunk> list;
    std::size_t size = 0;
  };
  std::shared_ptr<Chunks> chunks_;  // none for text that is all tail
  std::string tail_;
};

// The log view: a multi-line edit field.
class MultiLineEdit : public Window {
 public:
  using Window::Window;

  bool horizScroll = true;
  bool vertScroll = true;

  // The whole text, lines separated by carriage return and line feed.  Text
  // that extends the current text is appended; any other text replaces it.
  // getData shares its storage with the view, so reading, extending and
  // writing back costs what the extension adds, not the length of the log.
  void setData(Text text);
  void setData(std::string_view text) { setData(Text(text)); }
  Text getData() const;

 protected:
  const ClassInfo& classInfo() const override;
  void createNative() override;
};

}  // namespace tk
