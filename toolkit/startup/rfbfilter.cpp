// The RFB client filter: a viewer's messages framed as Qt's VNC server
// frames them; pixel formats and message types checked, update requests
// held back and merged, clipboard messages dropped, ISO_Left_Tab made Tab.
#include "toolkit/startup/rfbfilter.h"

#include <QtEndian>
#include <algorithm>

namespace tk::startup {
namespace {

// Client-to-server message types (RFB 3.3) and their lengths as Qt 6's VNC
// server reads them; it reads any other type as a message of one byte.
enum : unsigned char {
  SetPixelFormat = 0,
  SetEncodings = 2,
  FramebufferUpdateRequest = 3,
  KeyEvent = 4,
  PointerEvent = 5,
  ClientCutText = 6,
};
constexpr qsizetype kKeyEventLength = 8;
constexpr qsizetype kCutTextHeader = 8;
constexpr qsizetype kPixelFormatLength = 16;
constexpr qsizetype kRequestLength = 10;
// Where the server's pixel format stands in what Qt's server sends: after
// its version (12 bytes), the security type (4) and the screen's width and
// height (2 and 2).
constexpr qsizetype kServerFormatAt = 20;

constexpr quint32 kShiftL = 0xffe1;
constexpr quint32 kShiftR = 0xffe2;
constexpr quint32 kTab = 0xff09;
constexpr quint32 kIsoLeftTab = 0xfe20;

QByteArray keyEvent(bool down, quint32 keysym) {
  QByteArray key(kKeyEventLength, '\0');
  key[0] = static_cast<char>(KeyEvent);
  key[1] = static_cast<char>(down ? 1 : 0);
  qToBigEndian(keysym, key.data() + 4);
  return key;
}

// Why Qt's server cannot draw in this pixel format (as SetPixelFormat and
// ServerInit give it), empty when it can.  It converts to true colour
// only, by the size of a pixel in whole bytes, each colour taken to at
// most 8 bits and shifted into place: any other format has it write past
// its buffers.
QString unfit(QByteArrayView format) {
  const int bits = static_cast<unsigned char>(format[0]);
  if (bits != 8 && bits != 16 && bits != 32) {
    return QString("%1 bits per pixel").arg(bits);
  }
  if (format[3] == 0) {
    return "a colour map";
  }
  const char* const colours[] = {"red", "green", "blue"};
  for (qsizetype i = 0; i < 3; ++i) {
    const unsigned max = qFromBigEndian<quint16>(format.data() + 4 + 2 * i);
    const int shift = static_cast<unsigned char>(format[10 + i]);
    int width = 0;
    while ((max >> width) != 0) {
      ++width;
    }
    if (max != (1U << width) - 1 || width > 8 || shift + width > bits) {
      return QString("%1 bits per pixel with %2 up to %3 shifted by %4")
          .arg(bits)
          .arg(colours[i])
          .arg(max)
          .arg(shift);
    }
  }
  return {};
}

const char* const kFormatsTaken =
    "Qt's VNC server takes only true colour in 8, 16 or 32 bits per pixel, "
    "at most 8 bits for each colour";

QByteArray updateRequest(bool incremental, const QRect& area) {
  QByteArray request(kRequestLength, '\0');
  request[0] = static_cast<char>(FramebufferUpdateRequest);
  request[1] = static_cast<char>(incremental ? 1 : 0);
  const auto put = [&request](int at, int value) {
    qToBigEndian(static_cast<quint16>(std::clamp(value, 0, 0xffff)),
                 request.data() + at);
  };
  put(2, area.x());
  put(4, area.y());
  put(6, area.width());
  put(8, area.height());
  return request;
}

}  // namespace

qsizetype RfbClientFilter::unitLength() const {
  switch (stage_) {
    case Stage::Version:
      return 12;  // "RFB 003.003\n"
    case Stage::ClientInit:
      return 1;  // the shared flag
    case Stage::Messages:
      break;
  }
  if (pending_.isEmpty()) {
    return 1;
  }
  switch (static_cast<unsigned char>(pending_[0])) {
    case SetPixelFormat:
      return 20;
    case SetEncodings:
      return pending_.size() < 4 ? 4
                                 : 4 + 4 * qsizetype{qFromBigEndian<quint16>(
                                               pending_.constData() + 2)};
    case FramebufferUpdateRequest:
      return kRequestLength;
    case KeyEvent:
      return kKeyEventLength;
    case PointerEvent:
      return 6;
    case ClientCutText:
      return kCutTextHeader;
    default:
      return 1;
  }
}

QByteArray RfbClientFilter::pass(QByteArrayView received) {
  QByteArray out;
  while (!received.isEmpty() && refusal_.isEmpty()) {
    if (dropping_ > 0) {
      const auto skipped = static_cast<qsizetype>(
          std::min<quint64>(dropping_, static_cast<quint64>(received.size())));
      received = received.sliced(skipped);
      dropping_ -= static_cast<quint64>(skipped);
      continue;
    }
    // Whole units only: a unit's length may show only once its first
    // bytes are in.
    qsizetype length = unitLength();
    while (pending_.size() < length && !received.isEmpty()) {
      const qsizetype taken =
          std::min(length - pending_.size(), received.size());
      pending_.append(received.first(taken));
      received = received.sliced(taken);
      length = unitLength();
    }
    if (pending_.size() == length) {
      take(pending_, out);
      pending_.clear();
    }
  }
  Q_ASSERT(pending_.size() < unitLength());
  return out;
}

void RfbClientFilter::take(const QByteArray& unit, QByteArray& out) {
  switch (stage_) {
    case Stage::Version:
      // Qt's server goes on only with version 3.3 (or one it does not
      // know); after 3.7 or 3.8 it waits for another version.
      if (unit != "RFB 003.007\n" && unit != "RFB 003.008\n") {
        stage_ = Stage::ClientInit;
      }
      out += unit;
      return;
    case Stage::ClientInit:
      stage_ = Stage::Messages;
      out += unit;
      return;
    case Stage::Messages:
      break;
  }
  const auto type = static_cast<unsigned char>(unit[0]);
  switch (type) {
    case SetPixelFormat: {
      const QString why = unfit(QByteArrayView(unit).sliced(4));
      if (!why.isEmpty()) {
        refusal_ = "it asked for " + why + "; " + kFormatsTaken;
        return;
      }
      formatSet_ = true;
      out += unit;
      return;
    }
    case SetEncodings:
    case PointerEvent:
      out += unit;
      return;
    case FramebufferUpdateRequest:
      holdRequest(unit);
      return;
    case ClientCutText:
      dropping_ = qFromBigEndian<quint32>(unit.constData() + 4);
      return;
    case KeyEvent:
      takeKey(unit, out);
      return;
    default:
      refusal_ = QString(
                     "it sent a message of type %1, which Qt's VNC server "
                     "does not know")
                     .arg(type);
  }
}

void RfbClientFilter::holdRequest(QByteArrayView request) {
  const bool incremental = request[1] != 0;
  const QRect area(qFromBigEndian<quint16>(request.data() + 2),
                   qFromBigEndian<quint16>(request.data() + 4),
                   qFromBigEndian<quint16>(request.data() + 6),
                   qFromBigEndian<quint16>(request.data() + 8));
  if (!incremental) {
    heldArea_ = heldIncremental_ ? area : heldArea_.united(area);
    heldIncremental_ = false;
  } else if (!held_) {
    heldArea_ = area;
  }
  held_ = true;
}

void RfbClientFilter::noteServer(QByteArrayView sent) {
  const qsizetype wanted =
      kServerFormatAt + kPixelFormatLength - serverStart_.size();
  if (wanted > 0) {
    serverStart_.append(sent.first(std::min(wanted, sent.size())));
  }
}

QByteArray RfbClientFilter::release() {
  QByteArray out;
  if (!held_ || !refusal_.isEmpty()) {
    return out;
  }
  if (!formatSet_) {
    if (serverStart_.size() < kServerFormatAt + kPixelFormatLength) {
      return out;
    }
    const QByteArray format =
        serverStart_.sliced(kServerFormatAt, kPixelFormatLength);
    const QString why = unfit(format);
    if (!why.isEmpty()) {
      refusal_ = "it set no pixel format, and the server's own has " + why +
                 "; " + kFormatsTaken;
      return out;
    }
    out += QByteArray(4, '\0') + format;
    formatSet_ = true;
  }
  out += updateRequest(heldIncremental_, heldArea_);
  held_ = false;
  heldIncremental_ = true;
  heldArea_ = QRect();
  return out;
}

void RfbClientFilter::takeKey(const QByteArray& key, QByteArray& out) {
  const bool down = key[1] != 0;
  const auto keysym = qFromBigEndian<quint32>(key.constData() + 4);
  if (keysym == kShiftL || keysym == kShiftR) {
    shiftDown_ = down;
    addedShift_ = false;
    out += key;
    return;
  }
  if (keysym != kIsoLeftTab) {
    out += key;
    return;
  }
  if (down && !shiftDown_) {
    out += keyEvent(true, kShiftL);
    shiftDown_ = true;
    addedShift_ = true;
  }
  out += keyEvent(down, kTab);
  if (!down && addedShift_) {
    out += keyEvent(false, kShiftL);
    shiftDown_ = false;
    addedShift_ = false;
  }
}

}  // namespace tk::startup
