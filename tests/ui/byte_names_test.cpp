// Photo names that are not valid UTF-8, through the real window: listed (shown
// with the replacement character), read, kept and copied under their own bytes.
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "backup/save.h"
#include "photo_run.h"
#include "support/temp_folder.h"
#include "toolkit/dir_list.h"
#include "window_fixture.h"

namespace ordalis::test {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kLatin1 = "\xE9t\xE9.jpg";  // "été.jpg" in Latin-1

class ByteNames : public WindowTest {
 protected:
  // Qt's own clean-up of the backup folder cannot name the copy, whose name is
  // no valid UTF-8.
  void TearDown() override {
    std::error_code ignored;
    fs::remove(fs::path(backup_.path().toStdString()) / kLatin1, ignored);
  }
};

TEST_F(ByteNames, RegressionALatin1NameIsListedSortedAndCopiedByteForByte) {
  const test::TempFolder place;
  ASSERT_FALSE(place.path().empty());
  const fs::path& folder = place.path();
  const QString folderText = QString::fromStdString(folder.string());
  const std::string& latin1 = kLatin1;
  const std::string photo = DatedPhoto("2009:09:05 12:34:56");
  std::ofstream(folder / latin1, std::ios::binary) << photo;
  std::ofstream(folder / "a.jpg", std::ios::binary) << DatedPhoto("2009:09:05 08:00:00");
  std::ofstream(folder / ".hidden.jpg", std::ios::binary) << photo;

  Form1& w = Open();
  SetCriteria(w, {true, "5", true, "septembre", true, "2009"});
  ASSERT_TRUE(GoTo(w, folderText));
  ASSERT_EQ(w.Controls().File1->ListCount(), 2);
  EXPECT_EQ(w.Controls().File1->List(1), QString::fromUtf8("\xEF\xBF\xBDt\xEF\xBF\xBD.jpg"));

  Walk(w);
  ASSERT_EQ(w.List1().Count(), 2);
  EXPECT_EQ(w.List1().Paths()[1], folder.string() + "/" + latin1);

  ASSERT_TRUE(w.Controls().CmdEnregistre->isEnabled());
  QSignalSpy saved(&w.SaveHandler(), &Save::finished);
  QTest::mouseClick(w.Controls().CmdEnregistre, Qt::LeftButton);
  ASSERT_TRUE(saved.wait(10000));
  const fs::path backup = fs::path(backup_.path().toStdString());
  EXPECT_EQ(ReadBytes(backup / latin1), photo);
  EXPECT_TRUE(fs::exists(backup / "a.jpg"));
  EXPECT_FALSE(fs::exists(backup / ".hidden.jpg"));
}

}  // namespace
}  // namespace ordalis::test
