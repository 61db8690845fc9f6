// The log as the loop writes it, built entry by entry, and a comparison
// that shows where two long logs part instead of printing them.
#pragma once

#include <QTest>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

// The labels of the controls, label::push and so on, as
// tests/lib/controls.def gives them.
namespace label {
#define LABEL(name, control, text) inline const std::string name = text;
#define POINT(name, control, x, y)
#include "lib/controls.def"
#undef LABEL
#undef POINT
}  // namespace label

inline const std::string& kLog = label::log;
inline const std::string& kSle1 = label::sle1;
inline const std::string& kSle2 = label::sle2;
inline const std::string& kNone = label::none;  // a control gone

// The log as the loop writes it, entry by entry.
struct Expected {
  std::string text;
  long entries = 0;

  void entry(const std::string& label, const char* event) {
    // Every entry but the first starts a new line, a press after an
    // empty one.
    if (entries > 0) {
      text += std::string_view(event).ends_with("Down") ? "\r\n\r\n" : "\r\n";
    }
    char number[24];
    std::snprintf(number, sizeof number, "%04ld", ++entries);
    text += number;
    text += ' ';
    text += label;
    text += ' ';
    text += event;
  }
  void change(const std::string& from, const std::string& to) {
    entry(from, "Kill Input");
    entry(to, "Set  Input");
  }
};

// Where two logs first part, line by line, for a failure message that
// does not print megabytes.
inline QByteArray firstDifference(const std::string& actual,
                                  const std::string& expected) {
  const auto at = std::mismatch(actual.begin(), actual.end(), expected.begin(),
                                expected.end());
  const auto from = static_cast<std::size_t>(at.first - actual.begin());
  const std::size_t start = actual.rfind("\r\n", from);
  const std::size_t line =
      static_cast<std::size_t>(std::count(actual.begin(), at.first, '\n')) + 1;
  auto lineAt = [&](const std::string& s) {
    const std::size_t begin =
        std::min(s.size(), start == std::string::npos ? 0 : start + 2);
    const std::size_t end = std::min(s.size(), s.find("\r\n", begin));
    return QByteArray::fromStdString(
        s.substr(begin, std::min<std::size_t>(end - begin, 120)));
  };
  return "line " + QByteArray::number(qulonglong(line)) + ": actual '" +
         lineAt(actual) + "', expected '" + lineAt(expected) + "' (" +
         QByteArray::number(qulonglong(actual.size())) + " vs " +
         QByteArray::number(qulonglong(expected.size())) + " bytes)";
}

#define COMPARE_LOG(actual, expected)                        \
  do {                                                       \
    const std::string& a_ = (actual);                        \
    const std::string& e_ = (expected);                      \
    QVERIFY2(a_ == e_, firstDifference(a_, e_).constData()); \
  } while (false)
