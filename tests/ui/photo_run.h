// Folders of forged dated photos, and a sort run driven on the real window: to
// its end, or with a step of the test slipped in right after a chosen photo.
#pragma once

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "support/jpeg_builder.h"
#include "toolkit/dir_list.h"
#include "toolkit/file_list.h"
#include "toolkit/folder.h"
#include "ui/form1.h"

namespace ordalis::test {

// A photo whose Exif IFD holds only the date taken (tag 9003) with this value;
// ifd0 gives IFD0's own entries, walked ahead of the date.
inline std::string DatedPhoto(std::string_view date, ByteOrder order = ByteOrder::Intel,
                              Ifd ifd0 = {}) {
  std::string value(date);
  value.push_back('\0');
  ifd0.push_back({0x8769, 4, 1, "", {}, 1});
  return ExifJpeg(order, {ifd0, {{0x9003, 2, static_cast<std::uint32_t>(value.size()), value}}});
}

inline void WriteFile(const QString& path, std::string_view bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
            static_cast<qint64>(bytes.size()));
}

inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool Walked(Form1& w) {
  return w.Controls().File1->ListIndex() == w.Controls().File1->ListCount() - 1;
}

// Clicks "Trier" and lets the ticks come until the last file has been analysed.
inline void Walk(Form1& w) {
  QTest::mouseClick(w.Controls().CmdTri, Qt::LeftButton);
  ASSERT_TRUE(w.Timer1().isActive());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Walked(w); })) << "the run did not reach the last file";
}

struct Criteria {
  bool dayOn;
  const char* day;
  bool monthOn;
  const char* month;  // UTF-8
  bool yearOn;
  const char* year;
};

// Sets the switches and texts as the run reads them, without the panel's own
// handlers (which would put today back into a box switched on).
inline void SetCriteria(Form1& w, const Criteria& c) {
  w.Controls().CheckJ->setChecked(c.dayOn);
  w.Controls().CheckM->setChecked(c.monthOn);
  w.Controls().CheckA->setChecked(c.yearOn);
  w.Controls().TxtJour->setText(QString::fromUtf8(c.day));
  w.Controls().TxtMois->setText(QString::fromUtf8(c.month));
  w.Controls().TxtAnnee->setText(QString::fromUtf8(c.year));
}

// Runs action once, between two ticks: right after the tick that analysed the
// file at index. Runs nothing once this object is gone.
class AfterFile {
 public:
  AfterFile(Form1& w, int index, std::function<void()> action)
      : context_(std::make_unique<QObject>()) {
    // Connected after the window's own handler, so the file has been analysed.
    QObject::connect(&w.Timer1(), &RunTimer::timeout, context_.get(),
                     [this, &w, index, action = std::move(action)] {
                       if (done_ || w.Controls().File1->ListIndex() != index) return;
                       done_ = true;
                       action();
                     });
  }
  bool Done() const { return done_; }

 private:
  std::unique_ptr<QObject> context_;
  bool done_ = false;
};

// Chooses the folder as the window's code does and waits for its listing: true
// once the lists show it.
inline bool GoTo(Form1& w, const QString& folder) {
  DirList& folders = *w.Controls().Dir1;
  folders.SetPath(folder);
  return QTest::qWaitFor([&] { return folders.Asked().isEmpty(); }) && folders.Path() == CleanFolder(folder);
}

}  // namespace ordalis::test
