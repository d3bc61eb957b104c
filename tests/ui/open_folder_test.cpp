// The window opened on a folder given by name (the command line, a later start):
// shown as if the user had chosen it, or, when it cannot be, told with its cause
// on a line of its own while the lists stay where they were.
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "photo_run.h"
#include "support/privileges.h"
#include "support/temp_folder.h"
#include "toolkit/dir_list.h"
#include "toolkit/file_list.h"
#include "toolkit/status_box.h"
#include "window_fixture.h"

namespace ordalis::test {
namespace {

namespace fs = std::filesystem;

const QString kHeading = QString::fromUtf8("Dates des photos sélectionnées\r\n");

struct OpenCase {
  const char* name;
  // Makes what is named, under a fresh folder; gives the name.
  std::function<fs::path(const fs::path& place)> make;
  const char* cause;  // none: the window opens on it
};

fs::path FolderWithAPhoto(const fs::path& folder) {
  fs::create_directories(folder);
  std::ofstream(folder / "a.jpg", std::ios::binary) << DatedPhoto("2009:09:05 12:34:56");
  return folder;
}

class OpenFolder : public WindowTest {
 protected:
  // As the program does: the folder is asked for before the start folder's
  // listing has come.
  Form1& OpenOn(const fs::path& folder) {
    form_ = std::make_unique<Form1>(calendar_, backupPath_.toStdString(), devices_);
    form_->OpenFolder(folder.string());
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    return *form_;
  }
  static bool Settled(Form1& w) {
    return w.Controls().Dir1->Asked().isEmpty() && !w.Controls().Dir1->Path().isEmpty();
  }
  void Check(const OpenCase& c) {
    SCOPED_TRACE(c.name);
    const TempFolder place;
    ASSERT_FALSE(place.path().empty());
    const fs::path named = c.make(place.path());
    const QString shown = QFile::decodeName(QByteArray::fromStdString(named.string()));
    Form1& w = OpenOn(named);

    if (c.cause == nullptr) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(w) && w.Controls().Dir1->Path() == shown; }, 10000))
          << w.Controls().Dir1->Path().toStdString();
      EXPECT_EQ(w.Controls().File1->ListCount(), 1);
      EXPECT_EQ(w.Controls().File1->Path(), shown);
      EXPECT_EQ(w.Controls().TxtDate->Text(), kHeading);
    } else {
      const QString told = kHeading + QString::fromUtf8("Impossible de lire le dossier : ") + shown +
                           QString::fromUtf8(" (%1)\r\n").arg(QString::fromUtf8(c.cause));
      ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(w) && w.Controls().TxtDate->Text() == told; }, 10000))
          << w.Controls().TxtDate->Text().toStdString();
      EXPECT_EQ(w.Controls().Dir1->Path(), QDir::currentPath()) << "the usual start folder";
    }
    form_.reset();
  }
};

TEST_F(OpenFolder, OpensOnTheFolderNamedOrSaysWhyNot) {
  const OpenCase cases[] = {
      {"a folder", [](const fs::path& p) { return FolderWithAPhoto(p / "photos"); }, nullptr},
      {"with spaces, beginning with a dash",
       [](const fs::path& p) { return FolderWithAPhoto(p / "-mes photos 2009"); }, nullptr},
      {"missing", [](const fs::path& p) { return p / "gone"; }, "dossier introuvable"},
      {"a file", [](const fs::path& p) { return FolderWithAPhoto(p / "photos") / "a.jpg"; },
       "ce n'est pas un dossier"},
      {"a name that is not UTF-8", [](const fs::path& p) { return FolderWithAPhoto(p / "\xE9t\xE9"); },
       "nom de dossier non UTF-8"},
  };
  for (const OpenCase& c : cases) Check(c);
}

TEST_F(OpenFolder, AnUnreadableFolderIsToldWithItsCause) {
  if (const std::string reason = PermissionsDoNotBind(); !reason.empty()) GTEST_SKIP() << reason;
  Check({"unreadable",
         [](const fs::path& p) {
           const fs::path folder = FolderWithAPhoto(p / "locked");
           fs::permissions(folder, fs::perms::none);
           return folder;
         },
         "accès refusé"});
}

// Asked for later, by another start, while the window shows a folder: one that
// cannot be opened leaves the window on it; another is opened as a choice of
// the user's is, emptying the selection.
TEST_F(OpenFolder, ALaterAskKeepsTheWindowWhereItIsOrMovesItAsTheUserWould) {
  const TempFolder place;
  ASSERT_FALSE(place.path().empty());
  const fs::path first = FolderWithAPhoto(place.path() / "first");
  const fs::path second = FolderWithAPhoto(place.path() / "second");
  Form1& w = OpenOn(first);
  const QString firstText = QString::fromStdString(first.string());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(w) && w.Controls().Dir1->Path() == firstText; }, 10000));
  SetCriteria(w, {true, "5", true, "septembre", true, "2009"});
  Walk(w);
  ASSERT_EQ(w.List1().Count(), 1);

  w.OpenFolder((place.path() / "gone").string());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return w.Controls().TxtDate->Text().endsWith(QString::fromUtf8(" (dossier introuvable)\r\n")); }, 10000));
  EXPECT_EQ(w.Controls().Dir1->Path(), firstText);
  EXPECT_EQ(w.List1().Count(), 1);

  w.OpenFolder(second.string());
  const QString secondText = QString::fromStdString(second.string());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(w) && w.Controls().Dir1->Path() == secondText; }, 10000));
  EXPECT_EQ(w.List1().Count(), 0);
  EXPECT_EQ(w.Controls().File1->ListIndex(), -1);
}

}  // namespace
}  // namespace ordalis::test
