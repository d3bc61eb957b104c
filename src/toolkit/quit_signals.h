// The signals a desktop sends a program it wants to end (SIGTERM at a logout or
// a kill, SIGHUP when its session or terminal goes, SIGINT from a keyboard),
// turned into a Qt signal on the event loop, where a window can end as its own
// quit button ends it rather than being cut off in the middle of a write.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace ordalis {

class QuitSignals : public QObject {
  Q_OBJECT

 public:
  // Takes those three signals over for the rest of the process; one at a time.
  explicit QuitSignals(QObject* parent = nullptr);
  ~QuitSignals() override;
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // Whether the signals were taken over.
  bool IsListening() const { return notifier_ != nullptr; }

 signals:
  // The signal that arrived, once for each.
  void Received(int signal);

 private:
  void Drain();

  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace ordalis
