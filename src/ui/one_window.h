// One window per user, display and backup folder: the first start listens on a
// local socket named after the three; a later start of the same user, on the same
// display, saving into the same folder, asks it to come to the front, on the
// folder it was given if any, and ends. A
// start on another display, or one that saves elsewhere (a copy on a stick), opens
// its own window; two windows that save into one folder are kept apart by the
// save's lock on it.
#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <optional>
#include <string>

class QLocalSocket;

namespace ordalis {

class OneWindow : public QObject {
  Q_OBJECT

 public:
  enum class Start {
    kFirst,         // this start opens the window
    kAlreadyOpen,   // the open window was asked to come forward
    kNotAnswering,  // a start holds the socket but did not answer in time
  };

  // socketPath: where the socket lies; SocketPathFor(...) for the program.
  explicit OneWindow(QString socketPath, QObject* parent = nullptr);

  // The display a window opens on, by the platform Qt opened (platformName): an
  // X server's display without its screen number (xDisplay: -display, else
  // DISPLAY), a Wayland compositor's socket (WAYLAND_DISPLAY, else its default),
  // or the platform's own name for the others, which have one display each.
  static QString DisplayName(const QString& platform, const QString& xDisplay,
                             const QString& waylandDisplay);

  // In the user's runtime folder, named after the user's id, the display and the
  // backup folder; the folder, a path of any length, by a digest of it, and the
  // display too when long, so that the name stays within a socket's bounds.
  static QString SocketPathFor(const QString& display, const std::string& backupFolder);

  // Takes the socket, or asks the start that holds it to come forward, and to
  // open folder (absolute, by its bytes) when one is given. A socket left by a
  // start that ended without closing it is taken over. Starts that come at the
  // same moment take turns, through a lock file beside the socket.
  Start Take(const std::string& folder = {});

  // The folder that a later start's message asks for: the message is the
  // folder's absolute path and a zero byte after it, within kMessageBytes. None
  // for any other message, which is ignored.
  static constexpr qsizetype kMessageBytes = 4096;
  static std::optional<QByteArray> FolderIn(const QByteArray& message);

  QString SocketPath() const { return socketPath_; }

 signals:
  // Another start asked for the window.
  void ComeForward();
  // It asked for the window on this folder, named by its bytes; after ComeForward.
  void FolderAsked(const QByteArray& folder);

 private:
  void Answer();
  void Read(QLocalSocket& asking, QByteArray& message);

  QString socketPath_;
  QLocalServer server_;
};

}  // namespace ordalis
