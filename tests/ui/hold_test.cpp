// Devices that hold the window's requests for good, as a share whose server has
// gone: a photo's read during a run, the drives' sizes, a folder's listing. The
// window's thread never waits on them: it repaints, its controls answer, and a
// quit by the cross or by a signal closes it at once. Released, the run goes on
// in its order, and a folder listed too late for the user's choice is dropped.
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "photo_run.h"
#include "support/held_fifo.h"
#include "toolkit/dir_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/file_list.h"
#include "toolkit/file_listing.h"
#include "toolkit/quit_signals.h"
#include "toolkit/run_timer.h"
#include "window_fixture.h"

namespace ordalis::test {
namespace {

enum class Hold { kPhotoRead, kDriveSizes, kFolderListing };
enum class Quit { kCross, kSignal };

struct Case {
  const char* name;
  Hold hold;
  Quit quit;
};

class Held : public WindowTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(place_.isValid());
    fifo_ = std::make_shared<HeldFifo>(place_.filePath("device").toStdString());
    ASSERT_TRUE(fifo_->Made());
    // A window that waits on the hold would hang the test: past this, the hold
    // lets go and the test fails instead.
    watchdog_ = std::thread([fifo = fifo_, done = done_] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!*done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      fifo->Release();
    });
  }
  void TearDown() override {
    *done_ = true;
    watchdog_.join();
    fifo_->Release();
  }

  // A folder whose listing the device holds.
  QString HeldFolder() {
    const QString folder = place_.filePath("held");
    EXPECT_TRUE(QDir().mkpath(folder));
    return folder;
  }
  static DirList::Lister HeldListing(std::shared_ptr<HeldFifo> fifo, std::string name) {
    return [fifo = std::move(fifo), name = std::move(name)](const std::string& folder) {
      if (folder.ends_with("/" + name)) fifo->Hold();
      return ListFolder(folder);
    };
  }

  QTemporaryDir place_;
  std::shared_ptr<HeldFifo> fifo_;
  std::shared_ptr<std::atomic<bool>> done_ = std::make_shared<std::atomic<bool>>(false);
  std::thread watchdog_;
};

// A few ticks of the run come, and the file list stays where it was.
void ExpectTicksDoNothing(Form1& w) {
  const int index = w.Controls().File1->ListIndex();
  int ticks = 0;
  QObject context;
  QObject::connect(&w.Timer1(), &RunTimer::timeout, &context, [&] { ++ticks; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }));
  EXPECT_EQ(w.Controls().File1->ListIndex(), index);
}

// The window's thread turns its event loop: a posted call runs, a key on the
// day's spinner changes the criterion.
void ExpectAnswers(Form1& w) {
  bool ran = false;
  QTimer::singleShot(0, &w, [&ran] { ran = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 2000));
  const QString day = w.Controls().TxtJour->text();
  QTest::keyClick(w.Controls().VScrollJ, Qt::Key_Down);
  EXPECT_NE(w.Controls().TxtJour->text(), day);
  QTest::keyClick(w.Controls().VScrollJ, Qt::Key_Up);
  EXPECT_EQ(w.Controls().TxtJour->text(), day);
}

TEST_P(Held, TheWindowAnswersAndQuitsAtOnceWhileTheDeviceHoldsARequest) {
  const Case& c = GetParam();
  const QString folder = place_.filePath("photos");
  QStringList photos;
  ASSERT_TRUE(QDir().mkpath(folder));
  for (int i = 0; i < 4; ++i) {
    photos.append(folder + "/p" + QString::number(i) + ".jpg");
    WriteFile(photos.back(), DatedPhoto("2009:09:05 12:34:56"));
  }
  const std::string heldPath = photos[2].toStdString();
  if (c.hold == Hold::kPhotoRead) {
    devices_.readHead = [fifo = fifo_, heldPath](PhotoHead& head, const std::string& path) {
      if (path == heldPath) fifo->Hold();
      head.Read(path);
    };
  } else if (c.hold == Hold::kDriveSizes) {
    devices_.volumes = [fifo = fifo_] {
      fifo->Hold();
      return QStringList{"/"};
    };
  } else {
    devices_.listFolder = HeldListing(fifo_, "held");
  }
  Form1& w = Open();
  ASSERT_TRUE(GoTo(w, folder));
  QuitSignals quitSignals;
  ASSERT_TRUE(quitSignals.IsListening());
  QObject::connect(&quitSignals, &QuitSignals::Received, &w, &QWidget::close);

  if (c.hold == Hold::kPhotoRead) {
    QTest::mouseClick(w.Controls().CmdTri, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fifo_->holding == 1 && w.Controls().File1->ListIndex() == 1; }));
    // Ticks come and do nothing while the photo is on its way.
    ExpectTicksDoNothing(w);
    EXPECT_EQ(w.Controls().File1->ListIndex(), 1);
    EXPECT_EQ(w.Timer1().state(), RunTimer::State::kWalking);
  } else if (c.hold == Hold::kFolderListing) {
    w.Controls().Dir1->SetPath(HeldFolder());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fifo_->holding == 1; }));
    EXPECT_EQ(w.Controls().Dir1->Asked(), HeldFolder()) << "the list shows that it is listing";
    EXPECT_TRUE(w.Controls().File1->Listing());
  } else {
    ASSERT_TRUE(QTest::qWaitFor([&] { return fifo_->holding == 1; }));
    // The list opens as it stands, and asks anew without a second thread.
    QComboBox& drives = *w.Controls().Drive1;
    for (int i = 0; i < 2; ++i) {
      drives.showPopup();
      drives.hidePopup();
    }
    EXPECT_EQ(fifo_->holding, 1);
  }
  ExpectAnswers(w);
  EXPECT_EQ(fifo_->holding, 1) << "still held";

  QElapsedTimer quitting;
  quitting.start();
  if (c.quit == Quit::kCross) {
    QTest::mouseClick(w.Controls().Cmdquit, Qt::LeftButton);
  } else {
    ASSERT_EQ(::raise(SIGTERM), 0);
  }
  // A ceiling for a loaded machine; what counts is that the quit ends while the
  // request is still held.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 500));
  EXPECT_LT(quitting.elapsed(), 500);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(fifo_->holding, 1) << "the quit did not wait for the device";
}

INSTANTIATE_TEST_SUITE_P(Holds, Held,
                         ::testing::Values(Case{"a_photo_read_cross", Hold::kPhotoRead, Quit::kCross},
                                           Case{"a_photo_read_signal", Hold::kPhotoRead, Quit::kSignal},
                                           Case{"the_drive_sizes_cross", Hold::kDriveSizes, Quit::kCross},
                                           Case{"the_drive_sizes_signal", Hold::kDriveSizes, Quit::kSignal},
                                           Case{"a_folder_listing_cross", Hold::kFolderListing, Quit::kCross},
                                           Case{"a_folder_listing_signal", Hold::kFolderListing, Quit::kSignal}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Released, the run goes on from the held photo, in the list's order.
TEST_F(Held, AReleasedPhotoLetsTheRunGoOnInItsOrder) {
  const QString folder = place_.filePath("photos");
  ASSERT_TRUE(QDir().mkpath(folder));
  QStringList photos;
  for (int i = 0; i < 40; ++i) {
    photos.append(folder + "/p" + QString::number(100 + i) + ".jpg");
    WriteFile(photos.back(), DatedPhoto("2009:09:05 12:34:56"));
  }
  const std::string heldPath = photos[1].toStdString();
  devices_.readHead = [fifo = fifo_, heldPath](PhotoHead& head, const std::string& path) {
    if (path == heldPath) fifo->Hold();
    head.Read(path);
  };
  Form1& w = Open();
  ASSERT_TRUE(GoTo(w, folder));
  const int pace = w.Timer1().interval();
  QTest::mouseClick(w.Controls().CmdTri, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fifo_->holding == 1 && w.Controls().File1->ListIndex() == 0; }));
  ExpectTicksDoNothing(w);
  EXPECT_EQ(w.Controls().File1->ListIndex(), 0);
  EXPECT_EQ(w.List1().Count(), 1);
  // A long wait looks again seldom, so that a read held for good costs no core.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.Timer1().interval() == 50; }, 5000)) << w.Timer1().interval();

  fifo_->Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Walked(w); }));
  EXPECT_EQ(w.Timer1().interval(), pace) << "the ticks' pace is back once the photo came";
  QStringList kept;
  for (const std::string& path : w.List1().Paths()) kept.append(QString::fromStdString(path));
  EXPECT_EQ(kept, photos);
}

// While a folder's listing is held, another folder is chosen and shown; the held
// answer, once it comes, is dropped: the lists stay on the folder chosen last.
TEST_F(Held, AFolderListedTooLateForTheUsersChoiceIsDropped) {
  devices_.listFolder = HeldListing(fifo_, "held");
  const QString other = place_.filePath("other");
  ASSERT_TRUE(QDir().mkpath(other));
  WriteFile(other + "/p.jpg", DatedPhoto("2009:09:05 12:34:56"));
  const QString held = HeldFolder();
  WriteFile(held + "/q.jpg", DatedPhoto("2009:09:05 12:34:56"));
  Form1& w = Open();
  QSignalSpy changes(w.Controls().Dir1, &DirList::Change);

  // The listing's thread holds its own copy of the lister, and lets it go only
  // once its answer is posted.
  const long owners = fifo_.use_count();
  w.Controls().Dir1->SetPath(held);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fifo_->holding == 1; }));
  ASSERT_TRUE(GoTo(w, other));
  EXPECT_EQ(w.Controls().File1->Path(), other);
  EXPECT_EQ(w.Controls().File1->ListCount(), 1);
  EXPECT_FALSE(w.Controls().File1->Listing());

  fifo_->Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return fifo_.use_count() == owners; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(w.Controls().Dir1->Path(), other);
  EXPECT_EQ(w.Controls().File1->Path(), other);
  EXPECT_EQ(changes.count(), 1);
}

}  // namespace
}  // namespace ordalis::test
