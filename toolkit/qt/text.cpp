// Text between the program (UTF-8, lines ended by CR LF) and Qt.
#include <QStringDecoder>

#include "toolkit/qt/text.h"

namespace tk {
namespace detail {

QString toQt(std::string_view text) {
  // QString::fromUtf8 takes a U+FEFF at the start for a byte-order mark
  // and drops it; to the program it is a character like any other.  Each
  // text is whole: a sequence cut short at its end is an invalid one.
  QStringDecoder decode(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless |
                            QStringConverter::Flag::ConvertInitialBom);
  return decode(
      QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

std::string fromQt(const QString& text) { return text.toStdString(); }

}  // namespace detail

}  // namespace tk
