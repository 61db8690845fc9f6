// The VNC platform's port, between the port's checks and the gate that
// listens on it.
#pragma once

#include <QHostAddress>
#include <QString>
#include <vector>

#include "toolkit/startup/startup.h"

class QTcpServer;

namespace tk::startup {

// The TCP port Qt's VNC platform listens on for these parameters, as Qt
// reads them (5900 without one); 0 when Qt would listen on no port the
// parameters name (past 65535, or 0).
int vncPortOf(const Platform& vnc);

enum class Listen { Loopback, Any };

// The addresses the bench listens on: the loopback ones, or every one.
std::vector<QHostAddress> addressesFor(Listen how);
// Listens on the address; on failure says why not in `why`.  A ::1 that
// the machine does not have counts as done.
bool listenOn(QTcpServer& server, const QHostAddress& address, int port,
              QString* why);
// Whether the bench could listen on the port now.
bool portFree(int port, Listen how);
// Ends the start: the port is taken, and a free one near it, if any.
[[noreturn]] void endOnBusyPort(const Platform& vnc, int port,
                                const QString& why, Listen how);

}  // namespace tk::startup
