// The RFB client filter: a viewer's messages framed as Qt's VNC server
// frames them; its clipboard messages dropped, ISO_Left_Tab made Tab.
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
      return 10;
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
  while (!received.isEmpty()) {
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
  switch (static_cast<unsigned char>(unit[0])) {
    case ClientCutText:
      dropping_ = qFromBigEndian<quint32>(unit.constData() + 4);
      return;
    case KeyEvent:
      takeKey(unit, out);
      return;
    default:
      out += unit;
  }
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
