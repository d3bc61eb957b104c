#include "ui/one_window.h"

#include <QByteArray>
#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

#include <utility>

namespace ordalis {
namespace {

constexpr char kAnswer[] = "ok\n";
// Long enough for a busy machine; a start that holds the socket and answers
// nothing within it is hung, and a second window would not help the user.
constexpr int kConnectMilliseconds = 1000;
constexpr int kAnswerMilliseconds = 5000;
constexpr int kLockMilliseconds = 10000;

}  // namespace

OneWindow::OneWindow(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {
  connect(&server_, &QLocalServer::newConnection, this, &OneWindow::Answer);
}

QString OneWindow::SocketPathForUser() {
  // The runtime folder is the user's own (mode 0700); where there is none, the
  // temporary folder, the user's id in the name keeping users apart.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder + QStringLiteral("/ordalis-") + QString::number(::getuid());
}

OneWindow::Start OneWindow::Take() {
  QLockFile turn(socketPath_ + QStringLiteral(".lock"));
  // A lock left by a start that crashed is found stale and taken; one that
  // cannot be had in time is passed over rather than leaving the user with none.
  turn.tryLock(kLockMilliseconds);

  QLocalSocket running;
  running.connectToServer(socketPath_);
  if (running.waitForConnected(kConnectMilliseconds)) {
    const bool answered = running.waitForReadyRead(kAnswerMilliseconds) &&
                          running.readAll().startsWith(QByteArray(kAnswer));
    running.disconnectFromServer();
    return answered ? Start::kAlreadyOpen : Start::kNotAnswering;
  }

  // Nobody listens: the socket, if any, was left by a start that ended without
  // removing it.
  QLocalServer::removeServer(socketPath_);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(socketPath_)) {
    qWarning("A later start cannot find this window: %s", qPrintable(server_.errorString()));
  }
  return Start::kFirst;
}

void OneWindow::Answer() {
  while (QLocalSocket* asking = server_.nextPendingConnection()) {
    connect(asking, &QLocalSocket::disconnected, asking, &QObject::deleteLater);
    emit ComeForward();
    asking->write(kAnswer);
    asking->flush();
    asking->disconnectFromServer();
  }
}

}  // namespace ordalis
