// A real Form1 on a pinned date, shown on the offscreen screen, with a
// temporary backup folder.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pinned_calendar.h"
#include "toolkit/dir_list.h"
#include "toolkit/folder.h"
#include "qstring_print.h"
#include "ui/form1.h"

namespace ordalis::test {

inline const QColor kLightCyan(192, 255, 255);
inline const QColor kGrey(192, 192, 192);

inline QColor BoxColour(const QLineEdit& box) { return box.palette().color(QPalette::Base); }

class WindowTest : public ::testing::Test {
 protected:
  // Builds the window; the Load runs inside, so pin the calendar first.
  Form1& Open() {
    form_ = std::make_unique<Form1>(calendar_, backupPath_.toStdString(), devices_);
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    // The start folder's listing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form_->Controls().Dir1->Asked().isEmpty(); }));
    return *form_;
  }
  Form1& form() { return *form_; }

  PinnedCalendar calendar_{5, 9, 2009};
  QTemporaryDir backup_;
  // The backup folder of the windows opened next; the temporary folder unless a
  // test puts it elsewhere.
  QString backupPath_ = backup_.path();
  // The window's devices: the system's own unless a test holds them.
  Form1::Devices devices_;
  std::unique_ptr<Form1> form_;
};

}  // namespace ordalis::test
