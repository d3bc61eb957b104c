// One window per user: the first start listens on a local socket named after
// the user; a later start asks it to come to the front and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace ordalis {

class OneWindow : public QObject {
  Q_OBJECT

 public:
  enum class Start {
    kFirst,         // this start opens the window
    kAlreadyOpen,   // the open window was asked to come forward
    kNotAnswering,  // a start holds the socket but did not answer in time
  };

  // socketPath: where the socket lies; SocketPathForUser() for the program.
  explicit OneWindow(QString socketPath, QObject* parent = nullptr);

  // In the user's runtime folder, named after the user's id.
  static QString SocketPathForUser();

  // Takes the socket, or asks the start that holds it to come forward. A socket
  // left by a start that ended without closing it is taken over. Starts that
  // come at the same moment take turns, through a lock file beside the socket.
  Start Take();

  QString SocketPath() const { return socketPath_; }

 signals:
  // Another start asked for the window.
  void ComeForward();

 private:
  void Answer();

  QString socketPath_;
  QLocalServer server_;
};

}  // namespace ordalis
