// What a VNC viewer sends, read the way Qt's VNC server reads it, passed
// on only as far as that server can take it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QRect>
#include <QString>
#include <QtGlobal>

namespace tk::startup {

// Follows a viewer's side of one RFB connection, message by message, as
// Qt 6's VNC server frames it, and passes on what that server can take:
// - A pixel format (SetPixelFormat) passes only when it is one of RFB's
//   true-colour formats of 8, 16 or 32 bits per pixel, which Qt's server
//   converts to; any other ends the program there (7 bits per pixel, for
//   one).  The viewer is refused instead, as it is for a message type
//   Qt's server does not know, which it cannot frame.
// - A viewer that sends no pixel format would have its updates drawn in
//   whatever Qt's server finds in memory: the server's own format, from
//   its ServerInit, goes to it on the viewer's behalf first.
// - Update requests are held back, one at a time, until the relay says
//   the viewer's backlog allows another; requests that arrive meanwhile
//   are merged into the one held, as RFB lets a server answer several
//   with one update.  Qt's server answers each whole-screen request at
//   once, however many wait unread.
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
  // The next bytes Qt's server sent the viewer: its own pixel format is
  // among the first.
  void noteServer(QByteArrayView sent);
  // Whether an update request is held back.
  bool holding() const { return held_; }
  // The update request held back, merged, with the server's pixel format
  // before it when the viewer has set none; empty while that format is
  // still to come.
  QByteArray release();
  // Why the viewer has to go, empty while it has sent nothing Qt's server
  // cannot take.  Once said, nothing more of it is passed on.
  const QString& refusal() const { return refusal_; }

 private:
  enum class Stage { Version, ClientInit, Messages };
  // The length of the unit that pending_ begins, as far as its bytes tell.
  qsizetype unitLength() const;
  void take(const QByteArray& unit, QByteArray& out);
  void takeKey(const QByteArray& key, QByteArray& out);
  void holdRequest(QByteArrayView request);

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
  // The update request held back: incremental only when all merged into
  // it were, for the union of the areas asked for whole.
  bool held_ = false;
  bool heldIncremental_ = true;
  QRect heldArea_;
  // Whether a pixel format has gone to Qt's server.
  bool formatSet_ = false;
  // The start of what Qt's server sent, up to the end of its pixel format.
  QByteArray serverStart_;
  QString refusal_;
};

}  // namespace tk::startup
