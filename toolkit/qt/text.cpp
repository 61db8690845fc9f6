// Text between the program (UTF-8, lines ended by CR LF) and Qt.
#include "toolkit/qt/text.h"

namespace tk {
namespace detail {

QString toQt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string fromQt(const QString& text) { return text.toStdString(); }

}  // namespace detail

}  // namespace tk
