// What a VNC viewer sends, read the way Qt's VNC server reads it, with the
// two messages that server cannot take mended on the way.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace tk::startup {

// Follows a viewer's side of one RFB connection, message by message, as
// Qt 6's VNC server frames it, and passes on what that server can take:
// - A clipboard message (ClientCutText) is dropped whole.  Qt's server
//   reads the declared length into a signed int and allocates that many
//   bytes plus one, so a length past 2^31 ends the program.  It throws the
//   text away anyway.
// - ISO_Left_Tab, the keysym most viewers send for Shift+Tab, is a key
//   Qt's server does not know and drops.  It becomes Tab, with Shift
//   pressed around it when the viewer has not pressed Shift itself.
class RfbClientFilter {
 public:
  // The bytes to pass on to Qt's server for the next bytes the viewer sent.
  QByteArray pass(QByteArrayView received);

 private:
  enum class Stage { Version, ClientInit, Messages };
  // The length of the unit that pending_ begins, as far as its bytes tell.
  qsizetype unitLength() const;
  void take(const QByteArray& unit, QByteArray& out);
  void takeKey(const QByteArray& key, QByteArray& out);

  Stage stage_ = Stage::Version;
  // The start of a unit (version, client init, message) not yet whole;
  // shorter than unitLength() between calls.
  QByteArray pending_;
  // Bytes of a dropped clipboard message still to come.
  quint64 dropping_ = 0;
  // Whether Shift is down as Qt's server sees it (the last Shift key sent
  // says), and whether the filter pressed it for an ISO_Left_Tab.
  bool shiftDown_ = false;
  bool addedShift_ = false;
};

}  // namespace tk::startup
