// Text between the program (UTF-8, lines ended by CR LF) and Qt.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace tk::detail {

QString toQt(std::string_view text);
std::string fromQt(const QString& text);

}  // namespace tk::detail
