// The VNC platform's port: the one Qt reads from the platform string,
// whether the bench can listen there, and the advice when it cannot.
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/startup/startup.h"
#include "toolkit/startup/vncport.h"

namespace tk::startup {

int vncPortOf(const Platform& vnc) {
  // Qt 6's VNC platform: the first "port=DIGITS" of each parameter, the
  // last parameter that has one winning, cut to 16 bits.
  static const QRegularExpression portRx("port=(\\d+)");
  QString digits = "5900";
  for (const std::string& parameter : vnc.parameters) {
    const QRegularExpressionMatch match =
        portRx.match(QString::fromStdString(parameter));
    if (match.hasMatch()) {
      digits = match.captured(1);
    }
  }
  bool ok = false;
  const long long port = digits.toLongLong(&ok);
  return ok && port >= 1 && port <= 65535 ? static_cast<int>(port) : 0;
}

std::vector<QHostAddress> addressesFor(Listen how) {
  if (how == Listen::Any) {
    return {QHostAddress(QHostAddress::Any)};
  }
  return {QHostAddress(QHostAddress::LocalHost),
          QHostAddress(QHostAddress::LocalHostIPv6)};
}

bool listenOn(QTcpServer& server, const QHostAddress& address, int port,
              QString* why) {
  if (server.listen(address, static_cast<quint16>(port))) {
    return true;
  }
  // A machine without IPv6 has no ::1 to listen on, and none to reach.
  if (address == QHostAddress(QHostAddress::LocalHostIPv6) &&
      server.serverError() != QAbstractSocket::AddressInUseError) {
    return true;
  }
  *why = server.serverError() == QAbstractSocket::AddressInUseError
             ? QString("another program uses it")
             : server.errorString();
  return false;
}

bool portFree(int port, Listen how) {
  std::vector<std::unique_ptr<QTcpServer>> servers;
  for (const QHostAddress& address : addressesFor(how)) {
    servers.push_back(std::make_unique<QTcpServer>());
    QString why;
    if (!listenOn(*servers.back(), address, port, &why)) {
      return false;
    }
  }
  return true;
}

void endOnBusyPort(const Platform& vnc, int port, const QString& why,
                   Listen how) {
  const State& s = state();
  int other = 0;
  for (int candidate = port + 1; candidate <= 65535 && candidate < port + 100;
       ++candidate) {
    if (portFree(candidate, how)) {
      other = candidate;
      break;
    }
  }
  Refusal refusal{{"cannot serve over VNC on port " + std::to_string(port) +
                   ": " + why.toStdString() + "."},
                  {}};
  if (other == 0) {
    refusal.advice.push_back("Pick a free port: QT_QPA_PLATFORM=vnc:port=N " +
                             s.programName + ", or VNC_PORT=N scripts/run.");
    endStart(refusal);
  }
  // The same platform entry on the free port.
  std::string platform = vnc.given;
  const std::string asked = "port=" + std::to_string(port);
  const auto at = platform.rfind(asked);
  if (at != std::string::npos) {
    platform.replace(at, asked.size(), "port=" + std::to_string(other));
  } else {
    platform += ":port=" + std::to_string(other);
  }
  refusal.advice.push_back(
      "Port " + std::to_string(other) +
      " is free: QT_QPA_PLATFORM=" + platform + " " + s.programName +
      ", or VNC_PORT=" + std::to_string(other) + " scripts/run.");
  endStart(refusal);
}

}  // namespace tk::startup
