// Our controls over Qt: the file list's listing, order and selection; the
// folder list's moves; the drive list's volumes; the status box's exact text.
#include <QAbstractSlider>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidgetItem>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "toolkit/dir_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/file_list.h"
#include "toolkit/folder.h"
#include "toolkit/quit_signals.h"
#include "toolkit/status_box.h"
#include "qstring_print.h"
#include "folder_helpers.h"
#include "support/privileges.h"

namespace ordalis::test {
namespace {

// --- file list ---------------------------------------------------------------

class FileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The empty part before the semicolon must select nothing: the tests below still expect
    // notes.txt and c.jpeg to stay out of the list.
    list_.SetPattern(";*.jpg");
    // The list stays disabled for every test of this fixture, so showing a folder and setting the
    // index by code must work without user input being possible.
    list_.setEnabled(false);
  }
  QString In(const QString& name) const { return dir_.filePath(name); }

  // Declared before the list, so it is destroyed after it: the folder's files outlast the list
  // that shows them.
  QTemporaryDir dir_;
  FileList list_;
};

TEST_F(FileListTest, ListsMatchingRegularFilesByNameIgnoringAsciiCase) {
  // The names are created out of order, so that a right result comes from sorting and not from the
  // order in which the folder was filled.
  for (const char* name : {"b.jpg", "A.jpg", "a.jpg", "B.JPG", "_x.jpg", "a10.jpg", "a2.jpg",
                           "notes.txt", "c.jpeg", ".hidden.jpg"}) {
    Touch(In(name));
  }
  // Four more names end in .jpg without being plain files. The link to a.jpg must be listed, as
  // its target is a regular file; the folder, the broken link and the pipe must not.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.jpg"));
  ASSERT_TRUE(QFile::link(In("a.jpg"), In("link.jpg")));
  ASSERT_TRUE(QFile::link(In("gone"), In("broken.jpg")));
  // Opening a pipe for reading waits for a writer, so a listing that opened its entries to judge
  // them would hang here.
  ASSERT_EQ(::mkfifo(QFile::encodeName(In("pipe.jpg")).constData(), 0600), 0);

  ASSERT_TRUE(ShowFolder(list_, dir_.path()));
  // "a10" comes before "a2" because names are compared byte by byte, "1" before "2", and not as
  // numbers. "A.jpg" and "a.jpg" are equal once folded, and the capital then goes first.
  EXPECT_EQ(Names(list_), (QStringList{"_x.jpg", "A.jpg", "a.jpg", "a10.jpg", "a2.jpg", "B.JPG",
                                       "b.jpg", "link.jpg"}));
  EXPECT_EQ(list_.ListIndex(), -1);
  EXPECT_EQ(list_.FileName(), "");
}

// Only A to Z are folded to a to z; "@", "[", "_" and "`" keep their places
// below the letters, "{" above them.
TEST_F(FileListTest, OrdersDigitsSignsAndLettersByTheirBytesWithAToZFolded) {
  // Written in the expected order, which is also compared below. After "a", the next bytes decide:
  // "." (0x2E), then "0" (0x30), then "_" (0x5F), hence a.jpg, a0.jpg, a_.jpg.
  const QStringList ordered{"0.jpg", "9.jpg", "@.jpg", "[.jpg", "_.jpg", "`.jpg", "A.jpg",
                            "a.jpg", "a0.jpg", "a_.jpg", "Z.JPG", "z.jpg", "{.jpg"};
  for (const QString& name : ordered) Touch(In(name));
  ASSERT_TRUE(ShowFolder(list_, dir_.path()));
  EXPECT_EQ(Names(list_), ordered);
}

TEST_F(FileListTest, AnEmptyFolderAndAFolderWithoutPhotosGiveAnEmptyList) {
  ASSERT_TRUE(ShowFolder(list_, dir_.path()));
  EXPECT_EQ(list_.ListCount(), 0);
  Touch(In("readme.txt"));
  ASSERT_TRUE(ShowFolder(list_, dir_.path()));
  EXPECT_EQ(list_.ListCount(), 0);
}

TEST_F(FileListTest, SettingTheIndexRaisesClickAtOnceEvenWhileDisabled) {
  for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) Touch(In(name));
  ASSERT_TRUE(ShowFolder(list_, dir_.path()));

  // What a Click handler sees: the new index and name, inside the setting.
  std::vector<std::string> seen;
  QObject::connect(&list_, &FileList::Click, [&] {
    seen.push_back(std::to_string(list_.ListIndex()) + ":" + list_.FileName().toStdString());
  });
  // No event loop runs between this call and the check after it, so Click has to be raised inside
  // SetListIndex, not queued.
  EXPECT_TRUE(list_.SetListIndex(1));
  EXPECT_EQ(seen, (std::vector<std::string>{"1:2.jpg"}));
  // Setting the same index again raises Click again, and so does clearing the selection with -1,
  // whose file name is empty: three calls give three entries.
  EXPECT_TRUE(list_.SetListIndex(1));
  EXPECT_TRUE(list_.SetListIndex(-1));
  EXPECT_EQ(seen, (std::vector<std::string>{"1:2.jpg", "1:2.jpg", "-1:"}));

  // With three files the valid indexes are -1 to 2. An index outside them is refused, raises
  // nothing and leaves the selection as it was.
  EXPECT_FALSE(list_.SetListIndex(3));
  EXPECT_FALSE(list_.SetListIndex(-2));
  EXPECT_EQ(seen.size(), 3U);
  EXPECT_EQ(list_.ListIndex(), -1);

  // A new folder leaves no file selected without raising Click.
  EXPECT_TRUE(list_.SetListIndex(2));
  ASSERT_TRUE(ShowFolder(list_, dir_.path()));
  EXPECT_EQ(list_.ListIndex(), -1);
  // The fourth entry is the Click of index 2 just above; showing the folder again added none.
  EXPECT_EQ(seen.size(), 4U);
}

TEST_F(FileListTest, TheViewFollowsTheSelectionAndKeepsItVisible) {
  // The numbers are padded to three digits so that name order is number order and row 250 holds
  // 250.jpg.
  for (int i = 0; i < 300; ++i) Touch(In(QString::asprintf("%03d.jpg", i)));
  ASSERT_TRUE(ShowFolder(list_, dir_.path()));
  list_.resize(120, 100);
  list_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));

  for (int i = 0; i <= 250; ++i) list_.SetListIndex(i);
  // The view may catch up with the selection only once events are handled, hence a wait rather
  // than a direct check after 251 changes in a row.
  EXPECT_TRUE(QTest::qWaitFor([&] { return list_.currentIndex().row() == 250; }));
  // visualRect is given in the viewport's coordinates, so it must be compared with the viewport's
  // rectangle and not with the widget's.
  const QRect row = list_.visualRect(list_.currentIndex());
  EXPECT_TRUE(list_.viewport()->rect().contains(row)) << row.y();
}

// The ways a folder cannot be listed, each refused by the file list and the
// folder list alike, which both stay where they were.
struct UnlistableCase {
  const char* name;
  Need need;
  const char* folder;  // under the temporary folder
};
// GoogleTest finds this by the argument's type and prints the case's name instead of the bytes of
// the struct.
void PrintTo(const UnlistableCase& c, std::ostream* out) { *out << c.name; }

class UnlistableFolder : public FileListTest, public ::testing::WithParamInterface<UnlistableCase> {};

TEST_P(UnlistableFolder, IsRefusedByTheFileListAndTheFolderList) {
  const UnlistableCase& c = GetParam();
  // Asked before anything is created, so that a skipped case leaves no locked folder behind.
  if (const std::string unmet = Unmet(c.need); !unmet.empty()) GTEST_SKIP() << unmet;
  // This file has two roles: it is the content that must still be listed after a refusal, and it
  // is the path that the "a_file" case tries to open as a folder.
  Touch(In("kept.jpg"));
  ASSERT_TRUE(QDir(dir_.path()).mkdir("locked"));
  Touch(In("locked/inside.jpg"));
  // Without read permission the names in the folder cannot be listed, although the execute
  // permission still lets a path pass through it.
  ASSERT_TRUE(QFile::setPermissions(In("locked"), QFile::WriteOwner | QFile::ExeOwner));
  DirList folders;
  ASSERT_TRUE(GoTo(folders, dir_.path()));
  ASSERT_TRUE(ShowFolder(list_, dir_.path()));

  EXPECT_FALSE(ShowFolder(list_, In(c.folder)));
  EXPECT_EQ(list_.Path(), dir_.path());
  EXPECT_EQ(Names(list_), QStringList{"kept.jpg"});
  // GoTo waits for the answer before it compares paths, so false here means that the folder was
  // refused, not that the listing was still on its way.
  EXPECT_FALSE(GoTo(folders, In(c.folder)));
  EXPECT_EQ(folders.Path(), dir_.path());
  // Read permission is given back so that the temporary folder can list and remove what "locked"
  // holds.
  QFile::setPermissions(In("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

INSTANTIATE_TEST_SUITE_P(Folders, UnlistableFolder,
                         ::testing::Values(UnlistableCase{"missing", Need::kNothing, "missing"},
                                           UnlistableCase{"a_file", Need::kNothing, "kept.jpg"},
                                           UnlistableCase{"without_read_permission", Need::kPermissions,
                                                          "locked"}),
                         [](const ::testing::TestParamInfo<UnlistableCase>& info) {
                           // The suffix becomes part of the test's name, where GoogleTest takes
                           // only letters, digits and underscores; case names must keep to these
                           // and be unique.
                           return std::string(info.param.name);
                         });

// --- folder list -------------------------------------------------------------

class DirListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.filePath("top/here");
    ASSERT_TRUE(QDir().mkpath(root_));
    // Mixed case and a hidden folder: the list must put X before y and leave .hidden out.
    for (const char* sub : {"y", "X", "z", ".hidden"}) ASSERT_TRUE(QDir(root_).mkdir(sub));
    Touch(root_ + "/file.jpg");
    list_.resize(200, 300);
    // The list is really on the screen because a test below clicks at the place where an item is
    // drawn.
    list_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
  }

  // Looks only at the direct children of the current item, so the list must already stand at the
  // parent folder. Null when there is no current item or no child of that name.
  QTreeWidgetItem* Child(const QString& name) {
    QTreeWidgetItem* current = list_.currentItem();
    for (int i = 0; current != nullptr && i < current->childCount(); ++i) {
      if (current->child(i)->text(0) == name) return current->child(i);
    }
    return nullptr;
  }

  // Chooses an item as a user does, with Return, then waits until no listing is awaited. It does
  // not check that the move succeeded; the caller compares Path.
  void Open(QTreeWidgetItem* item) {
    list_.setCurrentItem(item);
    QTest::keyClick(&list_, Qt::Key_Return);
    ASSERT_TRUE(Listed(list_));
  }

  QTemporaryDir dir_;
  QString root_;
  DirList list_;
};

TEST_F(DirListTest, ShowsTheAncestorsAndTheSubfolders) {
  // The detour through ".." and the final slash must be cleaned away, so that Path is the plain
  // folder.
  ASSERT_TRUE(GoTo(list_, root_ + "/../here/"));
  EXPECT_EQ(list_.Path(), root_);

  QStringList chain;
  // Climbs from the current item to the top and puts each name in front, so that the chain reads
  // from the root down.
  for (QTreeWidgetItem* item = list_.currentItem(); item != nullptr; item = item->parent()) {
    chain.prepend(item->text(0));
  }
  EXPECT_EQ(chain.first(), "/");
  EXPECT_EQ(chain.mid(chain.size() - 2), (QStringList{"top", "here"}));
  // Each slash of the path stands for one item below the root, which adds one itself:
  // /tmp/x/top/here has four slashes and a chain of five items.
  EXPECT_EQ(chain.size(), root_.count(u'/') + 1);

  QStringList subfolders;
  for (int i = 0; i < list_.currentItem()->childCount(); ++i) {
    subfolders.append(list_.currentItem()->child(i)->text(0));
  }
  EXPECT_EQ(subfolders, (QStringList{"X", "y", "z"}));
}

// A choice lists its folder once: the subfolders and the files come from the
// same pass, whether code or the user chose it.
TEST_F(DirListTest, AChoiceListsItsFolderOnceForItsSubfoldersAndItsFiles) {
  // The lister holds its own shares of the counts and of their lock, so both live as long as any
  // copy of it does, on whatever thread it runs.
  auto asked = std::make_shared<std::map<std::string, int>>();
  auto mutex = std::make_shared<std::mutex>();
  list_.SetLister([asked, mutex](const std::string& folder) {
    {
      // The lock covers the counting only; the listing itself runs outside it.
      const std::lock_guard lock(*mutex);
      ++(*asked)[folder];
    }
    return ListFolder(folder);
  });
  ASSERT_TRUE(GoTo(list_, root_));
  EXPECT_EQ(list_.Files(), std::vector<std::string>{"file.jpg"});
  EXPECT_NE(Child("y"), nullptr);
  Touch(root_ + "/y/inside.jpg");
  Open(Child("y"));
  EXPECT_EQ(list_.Files(), std::vector<std::string>{"inside.jpg"});
  const std::lock_guard lock(*mutex);
  const std::string root = root_.toStdString();
  // The whole map is compared, so a second listing of either folder would fail the test, and so
  // would a look into X or z.
  EXPECT_EQ(*asked, (std::map<std::string, int>{{root, 1}, {root + "/y", 1}}));
}

TEST_F(DirListTest, OrdersSubfoldersByTheirCharactersWithAToZFolded) {
  const QString mixed = dir_.filePath("mixed");
  const QStringList ordered{"0", "@", "[", "_", "`", "A", "a", "Z", "z", "{"};
  for (const QString& name : ordered) ASSERT_TRUE(QDir().mkpath(mixed + "/" + name));
  ASSERT_TRUE(GoTo(list_, mixed));
  QStringList subfolders;
  for (int i = 0; i < list_.currentItem()->childCount(); ++i) {
    subfolders.append(list_.currentItem()->child(i)->text(0));
  }
  EXPECT_EQ(subfolders, ordered);
}

TEST_F(DirListTest, ChangeComesWhenTheFolderChangesByCodeOrByTheUser) {
  QSignalSpy changes(&list_, &DirList::Change);
  // Moves to the folder before the spy is read: the first move counts one Change, and asking for
  // the same folder again must leave the count at one.
  ASSERT_TRUE(GoTo(list_, root_));
  EXPECT_EQ(changes.count(), 1);
  ASSERT_TRUE(GoTo(list_, root_));
  EXPECT_EQ(changes.count(), 1);

  Open(Child("y"));
  EXPECT_EQ(list_.Path(), root_ + "/y");
  EXPECT_EQ(changes.count(), 2);

  // The parent, by double-click this time.
  QTreeWidgetItem* parent = list_.currentItem()->parent();
  const QPoint at = list_.visualItemRect(parent).center();
  // Mouse events go to the viewport, as item views receive them there, at the centre of the
  // parent's row. The whole sequence must end in one single Change.
  QTest::mouseClick(list_.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list_.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(list_.viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(Listed(list_));
  EXPECT_EQ(list_.Path(), root_);
  EXPECT_EQ(changes.count(), 3);
}

TEST_F(DirListTest, AFolderGoneSinceItWasShownIsRefusedAndReported) {
  ASSERT_TRUE(GoTo(list_, root_));
  // The spies are created after the first move so that its Change is not counted.
  QSignalSpy changes(&list_, &DirList::Change);
  QSignalSpy refused(&list_, &DirList::Refused);
  // The folder is removed behind the list's back: its item is still there for Child to find, and
  // only the new listing can reveal the loss.
  ASSERT_TRUE(QDir(root_ + "/z").removeRecursively());

  Open(Child("z"));
  EXPECT_EQ(list_.Path(), root_);
  EXPECT_EQ(changes.count(), 0);
  ASSERT_EQ(refused.count(), 1);
  EXPECT_EQ(refused.at(0).at(0).toString(), root_ + "/z");
  // After the refusal the current folder's children must match the disk again: z is gone while y
  // is kept.
  EXPECT_NE(Child("y"), nullptr);
  EXPECT_EQ(Child("z"), nullptr);

  EXPECT_FALSE(GoTo(list_, root_ + "/file.jpg"));
  EXPECT_FALSE(GoTo(list_, dir_.filePath("nowhere")));
  EXPECT_EQ(list_.Path(), root_);
}

// A share that stopped answering holds every listing: a folder asked for again
// is not listed again, and past a bound of listings held a new folder is
// refused at once rather than given one more thread that waits for good.
TEST_F(DirListTest, HeldListingsAreNeitherRepeatedNorWithoutBound) {
  struct Share {
    std::mutex mutex;
    std::condition_variable answers;
    bool answering = false;
    std::map<std::string, int> asked;
  };
  // Shared with the lister because its calls wait on other threads, which may still use the lock
  // and the counts when this function is left.
  auto share = std::make_shared<Share>();
  list_.SetLister([share](const std::string& folder) {
    std::unique_lock lock(share->mutex);
    // Counted before the wait, so that a listing that is still held shows in the counts.
    ++share->asked[folder];
    // Waiting releases the lock, so other listings can be counted and can wait as well. The
    // condition is checked again on each wake-up, and a listing that starts after the release does
    // not wait at all.
    share->answers.wait(lock, [&] { return share->answering; });
    return ListFolder(folder);
  });
  const auto asked = [&](const QString& folder) {
    const std::lock_guard lock(share->mutex);
    return share->asked[folder.toStdString()];
  };
  QSignalSpy refused(&list_, &DirList::Refused);
  QStringList folders;
  for (int k = 0; k < 40; ++k) {
    folders.append(root_ + "/" + QString::number(k));
    // All 40 folders exist, so while the share holds its answers a refusal can only come from the
    // bound and not from a failed listing.
    ASSERT_TRUE(QDir().mkpath(folders.back()));
  }
  for (int round = 0; round < 3; ++round) list_.SetPath(folders[0]);
  for (const QString& folder : folders) list_.SetPath(folder);
  // The first folder is asked for last, so it is the one awaited although its listing began long
  // before those of the others.
  list_.SetPath(folders[0]);
  EXPECT_EQ(list_.Asked(), folders[0]);
  // Each folder not refused is asked of the share once.
  const auto held = [&] {
    // Takes no lock here, because asked() locks for each folder; holding the mutex around this
    // loop would block on itself.
    int listings = 0;
    for (const QString& folder : folders) listings += asked(folder);
    return listings;
  };
  // Threads start in their own time, so the two sides are awaited until they balance: each of the
  // 40 folders was either listed or refused. With 30 refusals, for instance, 10 listings must have
  // begun.
  ASSERT_TRUE(QTest::qWaitFor([&] { return held() == folders.size() - refused.count(); }))
      << held() << " listings for " << refused.count() << " folders refused";
  EXPECT_GT(held(), 1);
  EXPECT_LT(held(), folders.size()) << "a thread for every folder of a share that never answers";

  {
    // Set under the lock, so that a listing between its check and its sleep cannot miss the
    // notification that follows.
    const std::lock_guard lock(share->mutex);
    share->answering = true;
  }
  share->answers.notify_all();
  ASSERT_TRUE(Listed(list_));
  EXPECT_EQ(list_.Path(), folders[0]);
  // Five requests for this folder, three in the first loop, one in the second and one after it,
  // led to one listing.
  EXPECT_EQ(asked(folders[0]), 1);
}

// --- drive list --------------------------------------------------------------

TEST(DriveListTest, OffersTheMountedVolumesWithTheRootAmongThem) {
  EXPECT_TRUE(DriveList::MountedVolumes().contains("/"));
}

// A disk mounted while the program runs is offered at the next look, and no
// more once it is gone.
TEST(DriveListTest, OffersADiskMountedMeanwhile) {
  // This call is also what gives the process its own mount namespace, so it has to come before the
  // mount.
  if (const std::string unmet = Unmet(Need::kMount); !unmet.empty()) GTEST_SKIP() << unmet;
  QTemporaryDir place;
  ASSERT_TRUE(place.isValid());
  const QString at = place.filePath("disk");
  {
    // The inner block ends the mount before the last check, and before the temporary folder that
    // holds the mount point is removed.
    const ScopedMount disk(at.toStdString(), "tmpfs", "size=1m");
    ASSERT_TRUE(disk.Mounted());
    EXPECT_TRUE(DriveList::MountedVolumes().contains(at));
    DriveList drives;
    QSignalSpy listed(&drives, &DriveList::Listed);
    // A new drive list does not have its volumes at once; it announces them through Listed when
    // the event loop runs.
    ASSERT_TRUE(listed.wait());
    EXPECT_EQ(drives.DriveOf(at + "/photos"), at);
  }
  EXPECT_FALSE(DriveList::MountedVolumes().contains(at));
}

TEST(DriveListTest, FindsTheDeepestVolumeAndRaisesChangeOnlyForTheUsersPick) {
  DriveList drives;
  // Fixed volumes replace those of the machine, so that the answers below do not depend on what is
  // mounted.
  drives.SetVolumeSource([] { return QStringList{"/", "/media/a", "/media/ab", "/media/a/b"}; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return drives.count() == 4; }));
  QSignalSpy changes(&drives, &DriveList::Change);

  // Three volumes contain this path, "/", "/media/a" and "/media/a/b"; the deepest one wins.
  EXPECT_EQ(drives.DriveOf("/media/a/b/c"), "/media/a/b");
  // The path begins with the text "/media/a/b" but does not lie in that folder, so a match must
  // end at a slash or at the end of the path.
  EXPECT_EQ(drives.DriveOf("/media/a/bc"), "/media/a");
  EXPECT_EQ(drives.DriveOf("/media/ab"), "/media/ab");
  EXPECT_EQ(drives.DriveOf("/home"), "/");

  drives.ShowDriveOf("/media/a/x");
  EXPECT_EQ(drives.Drive(), "/media/a");
  EXPECT_EQ(drives.currentText(), "/media/a");
  EXPECT_EQ(changes.count(), 0);

  // Down moves from the second volume to the third, in the order the source gave them; being the
  // user's own choice, it raises Change, which ShowDriveOf did not.
  QTest::keyClick(&drives, Qt::Key_Down);
  EXPECT_EQ(drives.Drive(), "/media/ab");
  EXPECT_EQ(changes.count(), 1);

  // A refresh keeps the choice.
  drives.Refresh();
  EXPECT_EQ(drives.currentText(), "/media/ab");
  EXPECT_EQ(changes.count(), 1);
}

// --- status box --------------------------------------------------------------

QString Shown(const StatusBox& box) { return box.document()->toPlainText(); }

TEST(StatusBoxTest, KeepsTheExactTextAndShowsItAsLines) {
  StatusBox box;
  const QString text = QString::fromUtf8("\r\n\r\nEnregistrement en cours");
  box.SetText(text);
  EXPECT_EQ(box.Text(), text);
  // Two line ends make three blocks: two empty ones, then the sentence.
  EXPECT_EQ(box.document()->blockCount(), 3);
  EXPECT_EQ(Shown(box), "\n\nEnregistrement en cours");
}

TEST(StatusBoxTest, AppendsAtOnceAndShowsThemInOneBatch) {
  StatusBox box;
  box.SetText(QString::fromUtf8("Dates des photos sélectionnées\r\n"));
  QString expected = box.Text();
  for (int i = 0; i < 10000; ++i) {
    const QString line = QString::asprintf("%02d septembre 2009\r\n", i % 31);
    box.AppendText(line);
    expected += line;
  }
  // Checked before the event loop has run: Text must already include the appended lines that are
  // not yet on the screen.
  EXPECT_EQ(box.Text(), expected);
  // Nothing has been laid out per line: the screen catches up in one go.
  EXPECT_EQ(box.document()->blockCount(), 2);
  QString shown = expected;
  shown.replace("\r\n", "\n");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(box) == shown; }));
  // Checked again after the batch was shown, so that no line is counted twice, once as pending and
  // once as shown.
  EXPECT_EQ(box.Text(), expected);
}

TEST(StatusBoxTest, TheUsersTypingJoinsTheTextWithWindowsLineEnds) {
  StatusBox box;
  // The no-break space matters: Qt's plain text of a document turns it into an ordinary space, so
  // Text cannot simply be read back from there.
  box.SetText(QString::fromUtf8("a\u00a0b\tc\r\n"));
  box.moveCursor(QTextCursor::End);
  QTest::keyClicks(&box, "xy");
  QTest::keyClick(&box, Qt::Key_Return);
  QTest::keyClicks(&box, "z");
  EXPECT_EQ(box.Text(), QString::fromUtf8("a\u00a0b\tc\r\nxy\r\nz"));

  // The first Backspace removes "z", the second the line break, which must go as a whole: no lone
  // carriage return may stay behind.
  QTest::keyClick(&box, Qt::Key_Backspace);
  QTest::keyClick(&box, Qt::Key_Backspace);
  EXPECT_EQ(box.Text(), QString::fromUtf8("a\u00a0b\tc\r\nxy"));
}

TEST(StatusBoxTest, TypingBeforePendingAppendsKeepsThemAfterIt) {
  StatusBox box;
  box.SetText("Dates\r\n");
  box.AppendText("05 mai 2009\r\n");
  // The appended line is still pending here. Typing at the start must neither drop it nor let it
  // land in front of what was typed.
  box.moveCursor(QTextCursor::Start);
  QTest::keyClicks(&box, "Mes ");
  EXPECT_EQ(box.Text(), "Mes Dates\r\n05 mai 2009\r\n");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(box) == "Mes Dates\n05 mai 2009\n"; }));
  EXPECT_EQ(box.Text(), "Mes Dates\r\n05 mai 2009\r\n");
}

TEST(StatusBoxTest, SettingTheTextDropsAppendsNotYetShown) {
  StatusBox box;
  box.AppendText("old\r\n");
  // The new text replaces the pending "old" line as well as the shown text; only what is appended
  // from here on may follow it.
  box.SetText("new");
  box.AppendText("!");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(box) == "new!"; })) << Shown(box).toStdString();
  EXPECT_EQ(box.Text(), "new!");
}

// A message starts its own line whatever the text before it ends with: the
// save's outcome, the user's typing, or a line already ended.
TEST(StatusBoxTest, AMessageIsNeverGluedToTheTextBeforeIt) {
  const struct {
    const char* before;  // UTF-8
    const char* after;
  } cases[] = {
      {"", "Impossible de lire le dossier : /a\r\n"},
      {"Dates des photos sélectionnées\r\n", "Dates des photos sélectionnées\r\nImpossible de lire le dossier : /a\r\n"},
      {"celui-ci est effacé et remplacé à chaque nouvel enregistrement.",
       "celui-ci est effacé et remplacé à chaque nouvel enregistrement.\r\nImpossible de lire le dossier : /a\r\n"},
      {"typed\r", "typed\rImpossible de lire le dossier : /a\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    StatusBox box;
    box.SetText(QString::fromUtf8(c.before));
    box.AppendLine(QStringLiteral("Impossible de lire le dossier : /a\r\n"));
    EXPECT_EQ(box.Text(), QString::fromUtf8(c.after));
    QString shown = QString::fromUtf8(c.after);
    // Pairs are replaced first and lone carriage returns after them; the other way round each pair
    // would become two line breaks.
    shown.replace("\r\n", "\n").replace(u'\r', u'\n');
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(box) == shown; })) << Shown(box).toStdString();
  }
  // Appended, not yet shown, still counts as the text before.
  StatusBox box;
  box.SetText("Dates\r\n");
  box.AppendText("typed");
  box.AppendLine("05 mai 2009\r\n");
  // "typed" was pending and had no line end, so one is added before the message, while "Dates"
  // already had its own.
  EXPECT_EQ(box.Text(), "Dates\r\ntyped\r\n05 mai 2009\r\n");
}

// Whether the line holding text position `position` lies wholly in the box's view.
bool InView(const StatusBox& box, int position) {
  // A separate cursor on the same document, so that neither the box's own cursor nor its scroll
  // position moves while measuring.
  QTextCursor cursor(box.document());
  cursor.setPosition(position);
  // The rectangle is relative to the viewport: a line scrolled off above has a negative top.
  const QRect line = box.cursorRect(cursor);
  return line.top() >= 0 && line.bottom() <= box.viewport()->height();
}
// The count includes the document's closing separator, so the last valid position is one less: an
// empty document counts 1 and its end is position 0.
bool EndInView(const StatusBox& box) { return InView(box, box.document()->characterCount() - 1); }

// A box of the window's size, on the screen.
class ShownStatusBox : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.setFixedSize(221, 81);
    // A scroll bar that is always there keeps the width for the text constant, so lines do not
    // wrap anew when the box fills up.
    box_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box_));
  }
  StatusBox box_;
};

TEST_F(ShownStatusBox, AppendedLinesKeepTheNewestInViewUnlessTheUserScrolledAway) {
  box_.SetText("");
  int line = 0;
  // Growing batches, 143 lines in all, cover the box while it still has room, as it overflows, and
  // when one batch is far taller than the view.
  for (const int batch : {1, 1, 2, 3, 5, 8, 13, 21, 34, 55}) {
    for (int i = 0; i < batch; ++i) box_.AppendText(QString::asprintf("%d mai 2009\r\n", ++line));
    box_.ShowPending();
    EXPECT_FALSE(box_.HasPending());
    // And still once the box has been laid out and drawn.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(EndInView(box_)) << "after line " << line;
    // Just before the last line break: the newest date's line.
    EXPECT_TRUE(InView(box_, box_.document()->characterCount() - 2)) << "after line " << line;
  }

  // The user goes back up to read: appends no longer pull the view down...
  box_.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
  box_.AppendText("more\r\n");
  box_.ShowPending();
  EXPECT_EQ(box_.verticalScrollBar()->value(), 0);
  EXPECT_FALSE(EndInView(box_));
  // ...until the user comes back to the end.
  box_.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  box_.AppendText("again\r\n");
  box_.ShowPending();
  EXPECT_TRUE(EndInView(box_));
}

// The ways a user moves through the box: the scroll bar's arrows, its page
// steps, its ends, dragging its slider, and the mouse wheel over the text.
struct ScrollWay {
  const char* name;
  void (*up)(StatusBox& box);    // one move away from the end
  void (*down)(StatusBox& box);  // one move towards the end
};
void PrintTo(const ScrollWay& way, std::ostream* out) { *out << way.name; }

// Unlike setValue, triggerAction also emits actionTriggered, as a user's move of the bar does.
void Act(StatusBox& box, QAbstractSlider::SliderAction action) {
  box.verticalScrollBar()->triggerAction(action);
}

// Goes through press, move and release, as a held slider does. Negative values move up, and the
// bar keeps the position within its range.
void Drag(StatusBox& box, int by) {
  QScrollBar& bar = *box.verticalScrollBar();
  bar.setSliderDown(true);
  bar.setSliderPosition(bar.sliderPosition() + by);
  bar.setSliderDown(false);
}

void Wheel(StatusBox& box, int notches) {
  const QPointF at = box.viewport()->rect().center();
  // One notch of a usual wheel is 120 in Qt's units, positive when turned away from the user,
  // which scrolls up.
  QWheelEvent wheel(at, box.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(box.viewport(), &wheel);
}

class StatusBoxScrolledBy : public ShownStatusBox, public ::testing::WithParamInterface<ScrollWay> {
 protected:
  // Shows the text at once, so that the scroll position can be compared right after the call.
  void Append(const QString& text) {
    box_.AppendText(text);
    box_.ShowPending();
  }
  int Value() const { return box_.verticalScrollBar()->value(); }
  bool AtTheEnd() const { return Value() == box_.verticalScrollBar()->maximum(); }
};

TEST_P(StatusBoxScrolledBy, NewLinesAreFollowedAgainOnlyOnceTheUserIsBackAtTheEnd) {
  const ScrollWay& way = GetParam();
  for (int i = 1; i <= 40; ++i) Append(QString::asprintf("%d mai 2009\r\n", i));
  ASSERT_TRUE(AtTheEnd());
  ASSERT_TRUE(EndInView(box_));

  way.up(box_);
  const int away = Value();
  // Without this check a move that did nothing would leave the view at the end, and the checks
  // below would test nothing.
  ASSERT_LT(away, box_.verticalScrollBar()->maximum()) << "the move did not leave the end";
  for (int i = 0; i < 3; ++i) {
    Append("more\r\n");
    EXPECT_EQ(Value(), away) << "the view stays where the user put it";
  }
  EXPECT_FALSE(EndInView(box_));

  // Back towards the end: a move that stops short of it is still away.
  bool checkedShort = false;
  // The limit of 200 moves makes a way that never arrives fail at the check after the loop instead
  // of running for ever.
  for (int moves = 0; moves < 200 && !AtTheEnd(); ++moves) {
    way.down(box_);
    // The short stop is tested once only: an arrow gains one line per move and each append adds
    // one, so appending every time would keep the end out of reach. Jumping to the end never stops
    // short, so that way leaves this part out.
    if (AtTheEnd() || checkedShort) continue;
    const int shortOfTheEnd = Value();
    // For dragging, 5 lines up and 3 appended make 8 to go; the first drag of 5 leaves 3, which
    // still counts as away.
    Append("still away\r\n");
    EXPECT_EQ(Value(), shortOfTheEnd);
    checkedShort = true;
  }
  ASSERT_TRUE(AtTheEnd());
  Append("again\r\n");
  EXPECT_TRUE(EndInView(box_));
  EXPECT_TRUE(AtTheEnd());

  // Away once more, then a whole new text: it is followed from then on.
  way.up(box_);
  ASSERT_FALSE(AtTheEnd());
  // The user has not scrolled back, yet a whole new text ends the stay away, and the lines that
  // follow it are followed again.
  box_.SetText("Dates\r\n");
  for (int i = 1; i <= 40; ++i) Append(QString::asprintf("%d juin 2009\r\n", i));
  EXPECT_TRUE(EndInView(box_));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StatusBoxScrolledBy,
    ::testing::Values(
        ScrollWay{"arrows", [](StatusBox& b) { Act(b, QAbstractSlider::SliderSingleStepSub); },
                  [](StatusBox& b) { Act(b, QAbstractSlider::SliderSingleStepAdd); }},
        ScrollWay{"pages", [](StatusBox& b) { Act(b, QAbstractSlider::SliderPageStepSub); },
                  [](StatusBox& b) { Act(b, QAbstractSlider::SliderPageStepAdd); }},
        ScrollWay{"ends", [](StatusBox& b) { Act(b, QAbstractSlider::SliderToMinimum); },
                  [](StatusBox& b) { Act(b, QAbstractSlider::SliderToMaximum); }},
        ScrollWay{"dragging", [](StatusBox& b) { Drag(b, -5); }, [](StatusBox& b) { Drag(b, 5); }},
        ScrollWay{"wheel", [](StatusBox& b) { Wheel(b, 1); }, [](StatusBox& b) { Wheel(b, -1); }}),
    [](const ::testing::TestParamInfo<ScrollWay>& info) { return std::string(info.param.name); });

TEST_F(ShownStatusBox, ANewTextIsShownFromItsTop) {
  // Filling the box first leaves the view scrolled down, so the new text has a position to be
  // brought back from.
  for (int i = 0; i < 40; ++i) box_.AppendText("05 mai 2009\r\n");
  box_.ShowPending();
  box_.SetText("first line\r\nsecond\r\nthird\r\nfourth\r\nfifth\r\nsixth\r\nseventh");
  EXPECT_EQ(box_.verticalScrollBar()->value(), 0);
  EXPECT_TRUE(InView(box_, 0));
  // A line appended afterwards is followed again.
  box_.AppendText("\r\nImpossible de lire le dossier : /x");
  box_.ShowPending();
  // The view stood at the top because SetText put it there, which must not count as the user
  // having scrolled away.
  EXPECT_TRUE(EndInView(box_));
}

// A text too long for the box is shown from its top, never below a legible size.
TEST_F(ShownStatusBox, AnOverlongTextShowsItsTopAtALegibleSize) {
  for (int i = 0; i < 40; ++i) box_.AppendText("05 mai 2009\r\n");
  box_.ShowPending();
  QString overlong = "Retrouvez le fichier";
  for (int i = 0; i < 12; ++i) overlong += "\r\nNon copiée : /home/utilisateur/photos/IMG_0001.jpg";
  box_.SetText(overlong);
  QCoreApplication::processEvents();
  EXPECT_EQ(box_.verticalScrollBar()->value(), 0);
  EXPECT_TRUE(InView(box_, 0));
  // The 13 lines must not be shrunk until they all fit: the end stays out of view and the font
  // keeps at least 7 points.
  EXPECT_FALSE(EndInView(box_));
  EXPECT_GE(box_.document()->defaultFont().pointSizeF(), 7.0);

  // A new run writes at the box's own size again.
  box_.SetText("");
  // Any shrinking done for the long text must not carry over to the next one.
  EXPECT_EQ(box_.document()->defaultFont().pointSizeF(), box_.font().pointSizeF());
}

TEST(StatusBoxTest, TabLeavesTheBoxAndTypingStillGoesIn) {
  QWidget window;
  auto* before = new QLineEdit(&window);
  auto* box = new StatusBox(&window);
  auto* after = new QLineEdit(&window);
  QWidget::setTabOrder(before, box);
  QWidget::setTabOrder(box, after);
  window.show();
  // Keyboard focus needs an active window, so being merely exposed would not be enough here.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  box->setFocus();
  box->SetText("");
  QTest::keyClicks(box, "ab");
  // Sent to whatever widget has the focus, as a real key press would be. Tab must move on to the
  // next field and add no tab character to the text.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), after);
  EXPECT_EQ(box->Text(), "ab");
}

// --- quit signals --------------------------------------------------------------

TEST(QuitSignalsTest, EachQuitSignalArrivesOnTheEventLoopAndTheDefaultsComeBackAfter) {
  {
    QuitSignals quit;
    // Must hold before any signal is raised: with its default action, the first SIGTERM would end
    // the test program itself.
    ASSERT_TRUE(quit.IsListening());
    QSignalSpy received(&quit, &QuitSignals::Received);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
      ASSERT_EQ(::raise(signal), 0);
      // The wait runs the event loop, through which the signal arrives, for at most five seconds.
      ASSERT_TRUE(received.wait(5000)) << "signal " << signal;
      // Taking the entry out empties the spy, so each round reads its own signal and not the one
      // before.
      EXPECT_EQ(received.takeFirst().at(0).toInt(), signal);
    }
  }
  struct sigaction now {};
  // A null new action only reads the current one. It is read after the block has destroyed the
  // listener, when the default must be back.
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace ordalis::test
