// A real Form1 on a fixed date, built and shown on the offscreen screen, for the
// tests of how the window meets the desktop: its look, its names, its keyboard.
#pragma once

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "selection/calendar.h"
#include "ui/form1.h"

namespace ordalis::test {

class FifthOfMay2009 final : public Calendar {
 public:
  Today Now() const override { return Today{5, 5, 2009}; }
};

class ShownWindow {
 public:
  ShownWindow() : form_(std::make_unique<Form1>(day_, backup_.path().toStdString())) {
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  Form1& operator*() { return *form_; }
  Form1* operator->() { return form_.get(); }
  const Form1Controls& Controls() const { return form_->Controls(); }

 private:
  FifthOfMay2009 day_;
  QTemporaryDir backup_;
  std::unique_ptr<Form1> form_;
};

}  // namespace ordalis::test
