// Work that may wait on a device, done on a thread of its own that is let go
// rather than waited for: its answer comes back to the window's thread as an
// event, and is dropped once the control that asked is gone. A device that
// never answers keeps its threads: no more than a bound are out at once.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace ordalis {

class Errands {
 public:
  // receiver: the control whose thread the answers come back on; it must
  // outlive this object, which it holds. most: the threads out at once.
  explicit Errands(QObject& receiver, int most = 16) : mailbox_(std::make_shared<Mailbox>(&receiver)), most_(most) {}
  // Answers still on their way are dropped; their threads end alone.
  ~Errands() {
    const std::lock_guard lock(mailbox_->mutex);
    mailbox_->receiver = nullptr;
  }
  Errands(const Errands&) = delete;
  Errands& operator=(const Errands&) = delete;

  // Runs work() on a thread of its own, then done(answer) on the receiver's
  // thread; the answer is empty when the work failed by an exception. False,
  // and nothing runs, when as many threads as the bound are still out, or
  // when the system gives no thread.
  template <class Work, class Done>
  bool Run(Work work, Done done) {
    using Answer = std::optional<std::invoke_result_t<Work&>>;
    {
      const std::lock_guard lock(mailbox_->mutex);
      if (mailbox_->out >= most_) return false;
      ++mailbox_->out;
    }
    try {
      std::thread([mailbox = mailbox_, work = std::move(work), done = std::move(done)]() mutable {
        Answer answer;
        try {
          answer = work();
        } catch (...) {
          answer.reset();
        }
        const std::lock_guard lock(mailbox->mutex);
        --mailbox->out;
        if (mailbox->receiver == nullptr) return;
        try {
          QMetaObject::invokeMethod(
              mailbox->receiver,
              [mailbox, done = std::move(done), answer = std::move(answer)]() mutable {
                // Taken out under the lock it was posted under: Qt's queue
                // hands it over behind locks of its own, which a thread
                // checker cannot see. Let go before done, which may end the
                // control and this object with it.
                std::unique_lock given(mailbox->mutex);
                Done handOver = std::move(done);
                Answer taken = std::move(answer);
                given.unlock();
                handOver(std::move(taken));
              },
              Qt::QueuedConnection);
        } catch (...) {
          // No memory left to post it: the answer is lost, never the program.
        }
      }).detach();
    } catch (...) {
      const std::lock_guard lock(mailbox_->mutex);
      --mailbox_->out;
      return false;
    }
    return true;
  }

 private:
  // Shared with the threads: the receiver is let go under its lock, so that no
  // answer is posted to a control being destroyed.
  struct Mailbox {
    explicit Mailbox(QObject* r) : receiver(r) {}
    std::mutex mutex;
    QObject* receiver;
    int out = 0;  // threads not yet ended
  };
  std::shared_ptr<Mailbox> mailbox_;
  const int most_;
};

}  // namespace ordalis
