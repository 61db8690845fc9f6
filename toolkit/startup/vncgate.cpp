// The VNC gate: the bench's own listener in front of Qt's VNC server, for
// this machine only unless VNC_LISTEN=any, relaying each viewer through the
// RFB client filter.
//
// Qt 6's VNC platform listens on every address, without a password, and
// offers no parameter to change that.  So its server never listens on the
// network here: the gate takes the port first, on the loopback addresses,
// before Qt's server tries to listen (it fails, as the port is taken).
// Each viewer the gate admits gets a connection of its own to Qt's server,
// which listens for that one connection only, on 127.0.0.1 and a port of
// the system's choosing, and closes again before the event loop runs on.
// Qt's server is found by the queued call that starts it: the one Qt
// object of class QVncServer.
#include <sys/ioctl.h>

#include <QCoreApplication>
#include <QEvent>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/startup/rfbfilter.h"
#include "toolkit/startup/startup.h"
#include "toolkit/startup/vncport.h"

namespace tk::startup {
namespace {

// How long the gate waits for a connection on the loopback interface to
// Qt's own server to come up: at once, unless the machine is stuck.
constexpr int kConnectMs = 5000;

// What the relay takes from either side at a time, and how much of what
// Qt's server sent may wait for a viewer before the viewer's next update
// request goes to Qt's server: a slow viewer costs the bench that much and
// the update Qt's server is writing, no more.
constexpr qint64 kChunk = qint64{64} * 1024;
constexpr qint64 kBacklog = qint64{1024} * 1024;

// Bytes the kernel holds for a socket that it has not read yet.
qint64 unread(const QTcpSocket& socket) {
  int n = 0;
  return ::ioctl(static_cast<int>(socket.socketDescriptor()), FIONREAD, &n) == 0
             ? n
             : 0;
}

// One viewer's connection, relayed to its connection to Qt's server: the
// viewer's side through the filter, Qt's side as it is, as fast as the
// viewer takes it.  `qtSide` is Qt's end of that connection, which the
// relay only looks at.
class Relay final : public QObject {
 public:
  Relay(QTcpSocket* viewer, QTcpSocket* qt, QTcpSocket* qtSide, QObject* parent)
      : QObject(parent), viewer_(viewer), qt_(qt), qtSide_(qtSide) {
    viewer_->setParent(this);
    qt_->setParent(this);
    viewer_->setReadBufferSize(kChunk);
    qt_->setReadBufferSize(kChunk);
    for (QTcpSocket* socket : {viewer_, qt_}) {
      connect(socket, &QTcpSocket::readyRead, this, &Relay::pump);
      connect(socket, &QTcpSocket::bytesWritten, this, &Relay::pump);
      connect(socket, &QTcpSocket::disconnected, this, &Relay::end);
    }
    // Connected after Qt's server, so that it has read what came.
    connect(qtSide_, &QTcpSocket::readyRead, this, &Relay::pump);
    connect(qtSide_, &QTcpSocket::bytesWritten, this, &Relay::pump);
    pump();
  }

 private:
  void pump() {
    if (ended_) {
      return;
    }
    while (qt_->bytesAvailable() > 0 && viewer_->bytesToWrite() < kBacklog) {
      const QByteArray bytes = qt_->read(kChunk);
      filter_.noteServer(bytes);
      viewer_->write(bytes);
    }
    qt_->write(filter_.pass(viewer_->readAll()));
    if (filter_.holding() && qtTookAll() && backlog() < kBacklog) {
      qt_->write(filter_.release());
    }
    if (!filter_.refusal().isEmpty()) {
      say("dropped the VNC viewer at " +
          viewer_->peerAddress().toString().toStdString() + " port " +
          std::to_string(viewer_->peerPort()) + ": " +
          filter_.refusal().toStdString());
      end();
    }
  }
  // Whether Qt's server has read all the relay sent it, and so answered
  // every update request it had.
  bool qtTookAll() const {
    return qt_->bytesToWrite() == 0 &&
           (qtSide_ == nullptr ||
            (qtSide_->bytesAvailable() == 0 && unread(*qtSide_) == 0));
  }
  // What Qt's server has written for the viewer that the viewer has not
  // taken yet, as far as the bench holds it.
  qint64 backlog() const {
    return viewer_->bytesToWrite() + qt_->bytesAvailable() +
           (qtSide_ != nullptr ? qtSide_->bytesToWrite() : 0);
  }
  // Either side gone: the other goes after what it still has to send.
  void end() {
    if (ended_) {
      return;
    }
    ended_ = true;
    viewer_->disconnectFromHost();
    qt_->disconnectFromHost();
    deleteLater();
  }

  QTcpSocket* viewer_;
  QTcpSocket* qt_;
  QPointer<QTcpSocket> qtSide_;
  RfbClientFilter filter_;
  bool ended_ = false;
};

// Notes the object a queued call of class QVncServer goes to.
class QtServerFinder final : public QObject {
 public:
  QPointer<QObject> found;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MetaCall &&
        qstrcmp(watched->metaObject()->className(), "QVncServer") == 0) {
      found = watched;
    }
    return false;
  }
};

class VncGate final : public QObject {
 public:
  explicit VncGate(QObject* parent) : QObject(parent) {}

  // Listens on the port the way `how` says; on failure says why not.
  bool listen(Listen how, int port, QString* why) {
    for (const QHostAddress& address : addressesFor(how)) {
      auto* server = new QTcpServer(this);
      if (!listenOn(*server, address, port, why)) {
        return false;
      }
      connect(server, &QTcpServer::newConnection, this,
              [this, server] { admit(server); });
    }
    return true;
  }

  // Runs the queued start of Qt's VNC server now and takes that server's
  // listening socket over; false when there is no such server.
  bool takeOverQtServer() {
    QtServerFinder finder;
    QCoreApplication::instance()->installEventFilter(&finder);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::instance()->removeEventFilter(&finder);
    if (finder.found == nullptr) {
      return false;
    }
    qtServer_ = finder.found->findChild<QTcpServer*>(
        QString(), Qt::FindDirectChildrenOnly);
    if (qtServer_ == nullptr) {
      return false;
    }
    // It found the port taken by the gate and listens nowhere; should it
    // listen after all, it stops before any viewer could reach it.
    qtServer_->close();
    return true;
  }

 private:
  void admit(QTcpServer* server) {
    while (QTcpSocket* viewer = server->nextPendingConnection()) {
      QTcpSocket* qtSide = nullptr;
      QTcpSocket* qt = connectToQt(&qtSide);
      if (qt == nullptr) {
        viewer->abort();
        viewer->deleteLater();
        continue;
      }
      new Relay(viewer, qt, qtSide, this);
    }
  }

  // A connection to Qt's server for one viewer, or none; Qt's end of it in
  // `qtSide` when found.
  QTcpSocket* connectToQt(QTcpSocket** qtSide) {
    QTcpServer* server = qtServer_;
    if (server == nullptr) {
      return nullptr;
    }
    Q_ASSERT(!server->isListening());
    if (!server->listen(QHostAddress::LocalHost, 0)) {
      return nullptr;
    }
    const QList<QTcpSocket*> before = server->findChildren<QTcpSocket*>(
        QString(), Qt::FindDirectChildrenOnly);
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, server->serverPort());
    // Qt's server takes the connection in its newConnection(), called from
    // waitForNewConnection(): at once, without the event loop.
    const bool accepted = socket->waitForConnected(kConnectMs) &&
                          server->waitForNewConnection(kConnectMs);
    server->close();
    // Whatever else reached it in that moment is not a viewer of the gate.
    for (QTcpSocket* other : server->findChildren<QTcpSocket*>(
             QString(), Qt::FindDirectChildrenOnly)) {
      const bool ours = other->peerPort() == socket->localPort() &&
                        other->peerAddress().isLoopback();
      if (!before.contains(other) && !ours) {
        other->abort();
      } else if (ours) {
        *qtSide = other;
      }
    }
    return accepted ? socket.release() : nullptr;
  }

  QPointer<QTcpServer> qtServer_;
};

// The port served, and to whom.
struct Served {
  int port = 0;
  Listen how = Listen::Loopback;
} served;

}  // namespace

void serveOverVnc(QObject* application) {
  const State& s = state();
  const Platform* vnc = nullptr;
  for (const Platform& p : s.platforms) {
    if (p.name == "vnc") {
      vnc = &p;
      break;
    }
  }
  Q_ASSERT(vnc != nullptr);  // Qt runs on the first "vnc" of its list
  if (vnc == nullptr) {
    endStart({{"cannot tell which VNC port Qt was asked for."}, {}});
  }
  const int port = vncPortOf(*vnc);
  if (port == 0) {
    endStart({{"cannot serve over VNC: the port in \"" + vnc->given +
               "\" is not a TCP port (1 to 65535)."},
              {}});
  }
  const std::string listen = environment("VNC_LISTEN");
  if (!listen.empty() && listen != "any") {
    endStart({{"VNC_LISTEN is \"" + listen +
               "\": it can only be \"any\" (every network), or unset (this "
               "machine only)."},
              {}});
  }
  const Listen how = listen == "any" ? Listen::Any : Listen::Loopback;

  auto* gate = new VncGate(application);
  QString why;
  if (!gate->listen(how, port, &why)) {
    endOnBusyPort(*vnc, port, why, how);
  }
  if (!gate->takeOverQtServer()) {
    endStart({{"cannot serve over VNC: Qt's VNC server was not found, so it "
               "cannot be kept from the network."},
              {}});
  }
  served = {port, how};
}

void sayWhereVncServes() {
  const std::string p = std::to_string(served.port);
  if (served.how == Listen::Any) {
    say("warning: serving over VNC to every network, without a password: "
        "anyone who can reach port " +
        p + " can see and drive the window.");
    say("connect a VNC viewer to port " + p + " of this machine");
    return;
  }
  say("serving over VNC to this machine only: connect a VNC viewer to "
      "localhost:" +
      p);
  say("from another machine, tunnel to it (ssh -L " + p + ":localhost:" + p +
      " THIS-MACHINE) or set VNC_LISTEN=any");
}

}  // namespace tk::startup
