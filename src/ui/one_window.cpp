#include "ui/one_window.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QChar>
#include <QLockFile>
#include <QRegularExpression>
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
// Of a SHA-256 digest's hexadecimal digits: two folders share a window only
// were their digests to agree on 64 bits.
constexpr qsizetype kDigestLength = 16;

}  // namespace

OneWindow::OneWindow(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {
  connect(&server_, &QLocalServer::newConnection, this, &OneWindow::Answer);
}

QString OneWindow::DisplayName(const QString& platform, const QString& xDisplay,
                               const QString& waylandDisplay) {
  if (platform == QStringLiteral("xcb")) {
    // ":0" and ":0.1" are screens of one server, where one window is enough.
    static const QRegularExpression kScreen(QStringLiteral("\\.[0-9]+$"));
    QString server = xDisplay;
    if (server.lastIndexOf(kScreen) > server.lastIndexOf(QLatin1Char(':'))) server.remove(kScreen);
    return QStringLiteral("x") + server;
  }
  if (platform.startsWith(QStringLiteral("wayland"))) {
    return waylandDisplay.isEmpty() ? QStringLiteral("wayland-0") : waylandDisplay;
  }
  return platform;
}

QString OneWindow::SocketPathFor(const QString& display, const std::string& backupFolder) {
  // The runtime folder is the user's own (mode 0700); where there is none, the
  // temporary folder, the user's id in the name keeping users apart.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  // A display is named by a few plain characters; any other, or a long name,
  // and it goes by its digest as the folder does.
  static const QRegularExpression kPlain(QStringLiteral("^[A-Za-z0-9:._-]{1,32}$"));
  const auto digest = [](const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(kDigestLength));
  };
  const QString shownDisplay = kPlain.match(display).hasMatch() ? display : digest(display.toUtf8());
  return folder + QStringLiteral("/ordalis-") + QString::number(::getuid()) + QLatin1Char('-') + shownDisplay +
         QLatin1Char('-') + digest(QByteArray::fromStdString(backupFolder));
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
