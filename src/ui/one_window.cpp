#include "ui/one_window.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QChar>
#include <QLockFile>
#include <QRegularExpression>
#include <QTimer>
#include <QStandardPaths>

#include <unistd.h>

#include <memory>
#include <utility>

namespace ordalis {
namespace {

constexpr char kAnswer[] = "ok\n";
// Long enough for a busy machine; a start that holds the socket and answers
// nothing within it is hung, and a second window would not help the user.
constexpr int kConnectMilliseconds = 1000;
constexpr int kAnswerMilliseconds = 5000;
constexpr int kLockMilliseconds = 10000;
// A later start sends its whole message at once; one that holds the connection
// longer is let go.
constexpr int kMessageMilliseconds = 5000;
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

std::optional<QByteArray> OneWindow::FolderIn(const QByteArray& message) {
  if (message.size() > kMessageBytes || !message.endsWith('\0') || !message.startsWith('/')) return std::nullopt;
  QByteArray folder = message.chopped(1);
  if (folder.contains('\0')) return std::nullopt;
  return folder;
}

OneWindow::Start OneWindow::Take(const std::string& folder) {
  QLockFile turn(socketPath_ + QStringLiteral(".lock"));
  // A lock left by a start that crashed is found stale and taken; one that
  // cannot be had in time is passed over rather than leaving the user with none.
  turn.tryLock(kLockMilliseconds);

  QLocalSocket running;
  running.connectToServer(socketPath_);
  if (running.waitForConnected(kConnectMilliseconds)) {
    if (!folder.empty()) {
      running.write(folder.data(), static_cast<qint64>(folder.size()));
      running.write("", 1);
      running.waitForBytesWritten(kAnswerMilliseconds);
    }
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
    // Its message, if any, is read as it comes: the window's thread never waits
    // for it.
    asking->setReadBufferSize(kMessageBytes + 1);
    connect(asking, &QLocalSocket::readyRead, this,
            [this, asking, message = std::make_shared<QByteArray>()] { Read(*asking, *message); });
    connect(asking, &QLocalSocket::disconnected, asking, &QObject::deleteLater);
    QTimer::singleShot(kMessageMilliseconds, asking, [asking] { asking->abort(); });
    emit ComeForward();
    asking->write(kAnswer);
    asking->flush();
  }
}

void OneWindow::Read(QLocalSocket& asking, QByteArray& message) {
  message += asking.read(kMessageBytes + 1 - message.size());
  if (!message.contains('\0') && message.size() <= kMessageBytes) return;
  // Whole, or too long to be one: what follows is not read.
  disconnect(&asking, &QLocalSocket::readyRead, this, nullptr);
  asking.disconnectFromServer();
  if (const std::optional<QByteArray> folder = FolderIn(message)) emit FolderAsked(*folder);
}

}  // namespace ordalis
