// What a screen reader learns of the window through Qt's accessibility: a French
// name for every control it can reach, the count as one value announced as it
// changes, the arrows' values as their boxes show them, the end of a run and of
// a save told without the focus moving, and values read whole.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "backup/save.h"
#include "photo_run.h"
#include "pinned_calendar.h"
#include "qstring_print.h"
#include "shown_window.h"
#include "toolkit/dir_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/file_list.h"
#include "toolkit/run_timer.h"
#include "toolkit/status_box.h"
#include "ui/screen_reader_names.h"

namespace ordalis::test {
namespace {

QAccessibleInterface* Of(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }
QString Name(QWidget* widget) { return Of(widget)->text(QAccessible::Name); }
QString Description(QWidget* widget) { return Of(widget)->text(QAccessible::Description); }

struct NameCase {
  QWidget* (*control)(const Form1Controls&);
  const char* name;  // UTF-8
};

template <auto kMember>
QWidget* Control(const Form1Controls& controls) {
  return controls.*kMember;
}

TEST(ScreenReader, NamesEveryControlInFrenchAndDescribesIt) {
  ShownWindow w;
  const NameCase cases[] = {
      {Control<&Form1Controls::CheckJ>, "Critère jour"},
      {Control<&Form1Controls::CheckM>, "Critère mois"},
      {Control<&Form1Controls::CheckA>, "Critère année"},
      {Control<&Form1Controls::TxtJour>, "Jour"},
      {Control<&Form1Controls::VScrollJ>, "Jour"},
      {Control<&Form1Controls::TxtMois>, "Mois"},
      {Control<&Form1Controls::VScrollM>, "Mois"},
      {Control<&Form1Controls::TxtAnnee>, "Année"},
      {Control<&Form1Controls::VScrollA>, "Année"},
      {Control<&Form1Controls::Drive1>, "Lecteur"},
      {Control<&Form1Controls::Dir1>, "Dossiers"},
      {Control<&Form1Controls::File1>, "Photos du dossier"},
      {Control<&Form1Controls::TxtDate>, "Dates des photos sélectionnées"},
      {Control<&Form1Controls::Cmdquit>, "Quitter"},
      {Control<&Form1Controls::CmdTri>, "Trier"},
      {Control<&Form1Controls::CmdEnregistre>, "Enregistrer"},
  };
  for (const NameCase& c : cases) {
    QWidget* control = c.control(w.Controls());
    SCOPED_TRACE(control->objectName().toStdString());
    EXPECT_EQ(Name(control), QString::fromUtf8(c.name));
    EXPECT_FALSE(Description(control).isEmpty());
  }
  EXPECT_EQ(Name(&*w), "Ordalis'");
  EXPECT_EQ(Description(&*w), "Tri de photos selon date de prise de vue");
}

// Walked as a screen reader walks it: whatever it can reach has a name, and
// nothing says a part of the count, or the product's name a second time.
TEST(ScreenReader, EverythingItReachesHasANameOfItsOwn) {
  ShownWindow w;
  // As after a run: the count's caption shows.
  w.Controls().LblNbrphot->setText("5");
  w.Controls().Label4->setText(QString::fromUtf8("photos sélectionnées"));
  w.Controls().Label4->setVisible(true);
  QAccessibleInterface* window = Of(&*w);
  ASSERT_NE(window, nullptr);
  QStringList said;
  for (int i = 0; i < window->childCount(); ++i) {
    QAccessibleInterface* child = window->child(i);
    ASSERT_NE(child, nullptr);
    if (child->state().invisible) continue;
    const QString name = child->text(QAccessible::Name);
    EXPECT_FALSE(name.isEmpty()) << child->object()->objectName().toStdString();
    said.append(name);
  }
  EXPECT_EQ(said.count("Ordalis'"), 1) << said.join(" | ").toStdString();
  EXPECT_EQ(said.count(QString::fromUtf8("photos sélectionnées")), 0);
  EXPECT_TRUE(Of(w.Controls().Label4)->state().invisible);
  EXPECT_TRUE(Of(w.Controls().Label2)->state().invisible);
}

// The drive list is named by its name; its current drive is its value.
TEST(ScreenReader, TheDriveListSaysItsNameAndItsDrive) {
  ShownWindow w;
  DriveList& drives = *w.Controls().Drive1;
  EXPECT_EQ(Of(&drives)->role(), QAccessible::ComboBox);
  EXPECT_EQ(Of(&drives)->text(QAccessible::Value), drives.currentText());
  ASSERT_EQ(Of(&drives)->childCount(), 1);
  EXPECT_EQ(Of(&drives)->child(0)->object(), static_cast<QObject*>(drives.view()));
}

TEST(ScreenReader, TheArrowsSayTheValueAsTheirBoxShowsIt) {
  ShownWindow w;
  const Form1Controls& c = w.Controls();
  EXPECT_EQ(Description(c.VScrollJ), c.TxtJour->text());
  EXPECT_EQ(Description(c.VScrollM), "mai");
  EXPECT_EQ(Description(c.VScrollA), "2009");
  c.VScrollM->setFocus();
  QTest::keyClick(c.VScrollM, Qt::Key_Down);
  EXPECT_EQ(c.TxtMois->text(), "juin");
  EXPECT_EQ(Description(c.VScrollM), "juin");
  EXPECT_EQ(Of(c.TxtMois)->text(QAccessible::Value), "juin");
}

// The count and its caption are written as the sort run and the save write them,
// faster than the window draws. Each new name is one announcement: Qt tells the
// screen reader of every accessible name set.
TEST(ScreenReader, TheCountIsOneValueAnnouncedAsItChanges) {
  ShownWindow w;
  QLabel& count = *w.Controls().LblNbrphot;
  QLabel& caption = *w.Controls().Label4;
  auto* voice = count.findChild<CountVoice*>();
  ASSERT_NE(voice, nullptr);
  QSignalSpy announced(voice, &CountVoice::Announced);
  const auto heard = [&] {
    QStringList said;
    for (const QList<QVariant>& one : announced) said.append(one.at(0).toString());
    return said;
  };
  EXPECT_EQ(Name(&count), QString::fromUtf8("Aucune photo sélectionnée"));

  caption.setVisible(true);
  caption.setText(QString::fromUtf8("photo sélectionnée"));
  count.setText("0");
  const QString none = QString::fromUtf8("0 photo sélectionnée");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Name(&count) == none; })) << Name(&count).toStdString();
  EXPECT_EQ(heard(), QStringList{none});

  for (int kept = 1; kept <= 5; ++kept) {
    count.setText(QString::number(kept));
    caption.setText(QString::fromUtf8("photos sélectionnées"));
  }
  const QString five = QString::fromUtf8("5 photos sélectionnées");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Name(&count) == five; })) << Name(&count).toStdString();
  // Announced as drawn, once per frame: never a name per photo kept.
  EXPECT_EQ(heard(), (QStringList{none, five}));

  caption.setText(QString::fromUtf8("photos enregistrées"));
  const QString saved = QString::fromUtf8("5 photos enregistrées");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Name(&count) == saved; })) << Name(&count).toStdString();
  EXPECT_EQ(heard(), (QStringList{none, five, saved}));
}


// ---- What a screen reader is told. Qt sends a screen reader nothing under the
// offscreen platform (it has no accessibility of its own, and QAccessible stays
// inactive), so these tests look at what the reader would find when told:
// the news voice, its interface, where the keyboard is, and what a reader asks
// of each control. tools/listen.sh hears the same through Orca.

// What the window's news voice told, in order.
class NewsHeard {
 public:
  explicit NewsHeard(Form1& w) : voice_(w.findChild<NewsVoice*>()), told_(voice_, &NewsVoice::Told) {
    EXPECT_NE(voice_, nullptr);
  }
  QStringList Told() const {
    QStringList told;
    for (const QList<QVariant>& one : told_) told.append(one.at(0).toString());
    return told;
  }
  NewsVoice* Voice() const { return voice_; }

 private:
  NewsVoice* voice_;
  QSignalSpy told_;
};

// Qt's warnings about accessibility, counted while a test runs.
class AccessibilityWarnings {
 public:
  AccessibilityWarnings() {
    lines_ = 0;
    said_.clear();
    previous_ = qInstallMessageHandler(&AccessibilityWarnings::Count);
  }
  ~AccessibilityWarnings() { qInstallMessageHandler(previous_); }
  AccessibilityWarnings(const AccessibilityWarnings&) = delete;
  AccessibilityWarnings& operator=(const AccessibilityWarnings&) = delete;
  int Lines() const { return lines_; }
  QStringList Said() const { return said_; }

 private:
  static void Count(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1StringView("QAccessible")) ||
        text.contains(QLatin1StringView("invalid child")) ||
        text.contains(QLatin1StringView("Fix my children"))) {
      ++lines_;
      said_.append(text);
    }
    if (previous_ != nullptr) previous_(type, context, text);
  }
  static inline int lines_ = 0;
  static inline QStringList said_;
  static inline QtMessageHandler previous_ = nullptr;
};

// A window on 16 December 2026 over a folder of forged photos, active, as a
// user's window is.
class Heard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(place_.isValid());
    folder_ = place_.path() + QStringLiteral("/photos");
    ASSERT_TRUE(QDir().mkpath(folder_));
  }

  void AddPhotos(int ofTheDay, int ofOtherDays) {
    for (int i = 0; i < ofTheDay; ++i) {
      WriteFile(folder_ + QStringLiteral("/a_%1.jpg").arg(i), DatedPhoto("2026:12:16 12:00:00"));
    }
    for (int i = 0; i < ofOtherDays; ++i) {
      WriteFile(folder_ + QStringLiteral("/b_%1.jpg").arg(i), DatedPhoto("2011:07:14 12:00:00"));
    }
  }

  Form1& Open() {
    form_ = std::make_unique<Form1>(calendar_, backup_.path().toStdString());
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    EXPECT_TRUE(GoTo(*form_, folder_));
    return *form_;
  }

  // Presses a button by the keyboard, as a screen-reader user does.
 public:
  static void Press(QPushButton* button) {
    button->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }));
    QTest::keyClick(button, Qt::Key_Space);
  }

 protected:
  PinnedCalendar calendar_{16, 12, 2026};
  QTemporaryDir place_;
  QTemporaryDir backup_;
  QString folder_;
  std::unique_ptr<Form1> form_;
};

struct RunCase {
  int ofTheDay;
  int ofOtherDays;
  const char* told;  // UTF-8
};

class RunIsTold : public Heard, public ::testing::WithParamInterface<RunCase> {};

// The count is told once, as one phrase, when the run has read its last file;
// meanwhile the keyboard and what the reader follows stay on Trier, though the
// run moves the file list's current entry at every tick.
TEST_P(RunIsTold, OnceAtItsEndWithoutMovingTheFocus) {
  const RunCase& c = GetParam();
  AddPhotos(c.ofTheDay, c.ofOtherDays);
  Form1& w = Open();
  NewsHeard news(w);
  Press(w.Controls().CmdTri);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Timer1().state() == RunTimer::State::kWalked; }));
  QTest::qWait(50);
  const QString told = QString::fromUtf8(c.told);
  EXPECT_EQ(news.Told(), QStringList{told});
  // As a screen reader finds it: a notification that shows, named by the news.
  QAccessibleInterface* voice = Of(news.Voice());
  EXPECT_EQ(voice->role(), QAccessible::Notification);
  EXPECT_EQ(voice->text(QAccessible::Name), told);
  EXPECT_FALSE(voice->state().invisible);
  EXPECT_EQ(QApplication::focusWidget(), w.Controls().CmdTri);
  EXPECT_FALSE(news.Voice()->isHidden());
  EXPECT_EQ(news.Voice()->focusPolicy(), Qt::NoFocus);
}

INSTANTIATE_TEST_SUITE_P(Folders, RunIsTold,
                         ::testing::Values(RunCase{5, 4, "5 photos sélectionnées"},
                                           RunCase{1, 0, "1 photos sélectionnées"},
                                           RunCase{0, 3, "0 photo sélectionnée"},
                                           RunCase{0, 0, "0 photo sélectionnée"}));

// After a save the count saved and the outcome's first line are told, and the
// keyboard, with what the reader follows, is on the status box that holds the
// outcome: "Enregistrer" is held still during the save and the keyboard goes
// on to the next control in the order, the status box.
TEST_F(Heard, TheEndOfASaveIsToldAndTheFocusIsOnTheOutcome) {
  AddPhotos(3, 1);
  Form1& w = Open();
  Press(w.Controls().CmdTri);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Timer1().state() == RunTimer::State::kWalked; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Controls().CmdEnregistre->isEnabled(); }));
  NewsHeard news(w);
  QSignalSpy finished(&w.SaveHandler(), &Save::finished);
  Press(w.Controls().CmdEnregistre);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));
  const QString text = w.Controls().TxtDate->Text();
  const QString firstLine = text.left(text.indexOf(QLatin1Char('\r')));
  ASSERT_FALSE(firstLine.isEmpty());
  EXPECT_EQ(news.Told(), QStringList{QString::fromUtf8("3 photos enregistrées. ") + firstLine});
  EXPECT_EQ(Of(news.Voice())->text(QAccessible::Name), news.Told().value(0));
  EXPECT_EQ(QApplication::focusWidget(), w.Controls().TxtDate);
}

// Reads a box's line as Orca does: up to the end of the last text-attribute run
// it is given, each run taken from the offset it asked at.
QString ReadAsOrcaDoes(QWidget* box) {
  QAccessibleTextInterface* text = Of(box)->textInterface();
  if (text == nullptr) return QStringLiteral("(no text)");
  const int count = text->characterCount();
  int end = 0;
  for (int offset = 0; offset < count;) {
    int runStart = 0;
    int runEnd = 0;
    text->attributes(offset, &runStart, &runEnd);
    end = std::max(runEnd, end);
    offset = std::max(runEnd, offset + 1);
  }
  return text->text(0, end);
}

TEST_F(Heard, EachDateBoxIsReadWhole) {
  Form1& w = Open();
  const Form1Controls& c = w.Controls();
  EXPECT_EQ(ReadAsOrcaDoes(c.TxtJour), "16");
  EXPECT_EQ(ReadAsOrcaDoes(c.TxtMois), QString::fromUtf8("décembre"));
  EXPECT_EQ(ReadAsOrcaDoes(c.TxtAnnee), "2026");
  // Entered by Tab, the box's whole text is its selection.
  c.TxtMois->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.TxtMois->hasFocus(); }));
  QAccessibleTextInterface* text = Of(c.TxtMois)->textInterface();
  ASSERT_EQ(text->selectionCount(), 1);
  int start = -1;
  int end = -1;
  text->selection(0, &start, &end);
  EXPECT_EQ(text->text(start, end), QString::fromUtf8("décembre"));
  EXPECT_TRUE(Of(c.TxtMois)->state().readOnly);
}

// The folder list says which folder is open, and says it as the keyboard comes
// to the list.
TEST_F(Heard, TheFolderListNamesTheOpenFolder) {
  ASSERT_TRUE(QDir().mkpath(folder_ + QStringLiteral("/sub")));
  Form1& w = Open();
  DirList& folders = *w.Controls().Dir1;
  ASSERT_NE(folders.currentItem(), nullptr);
  QAccessibleTableInterface* table = Of(&folders)->tableInterface();
  ASSERT_NE(table, nullptr);
  int row = 0;
  for (QTreeWidgetItem* above = folders.itemAbove(folders.currentItem()); above != nullptr;
       above = folders.itemAbove(above)) {
    ++row;
  }
  QAccessibleInterface* open = table->cellAt(row, 0);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text(QAccessible::Name), QString::fromUtf8("photos, dossier ouvert"));
  // Read as open or closed, as their icons show: the chain down to the open
  // folder open, its subfolders closed.
  EXPECT_TRUE(open->state().expanded);
  EXPECT_TRUE(table->cellAt(row - 1, 0)->state().expanded);
  QAccessibleInterface* sub = table->cellAt(row + 1, 0);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->text(QAccessible::Name), "sub");
  EXPECT_TRUE(sub->state().expandable);
  EXPECT_FALSE(sub->state().expanded);
  EXPECT_TRUE(sub->state().collapsed || !sub->state().expanded);
  // The other entries are said by their names alone.
  ASSERT_GT(row, 0);
  EXPECT_EQ(table->cellAt(row - 1, 0)->text(QAccessible::Name), QDir(place_.path()).dirName());
}

// Orca reads a drop-down list's value from its text when no entry is said to be
// selected.
TEST_F(Heard, TheDriveListSaysTheChosenDrive) {
  Form1& w = Open();
  DriveList& drives = *w.Controls().Drive1;
  ASSERT_FALSE(drives.currentText().isEmpty());
  QAccessibleTextInterface* text = Of(&drives)->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(0, text->characterCount()), drives.currentText());
  EXPECT_EQ(Of(&drives)->text(QAccessible::Name), "Lecteur");
}

// ---- The status box, read as Orca reads it: a line at an offset, the line
// after it, the line before it. Its lines are the lines as written, however the
// narrow box wraps them, and a block of the document holding several lines
// changes nothing.
TEST(StatusBoxHeard, ItsLinesAreTheLinesAsWrittenNeverAsWrapped) {
  ShownWindow w;
  StatusBox& box = *w.Controls().TxtDate;
  const QStringList failure{
      QString::fromUtf8("Enregistrement incomplet : 3 photos sur 5 non copiées (espace disque "
                        "insuffisant)."),
      QString::fromUtf8("Répertoire de sauvegarde : /media/clé/Sauvegarde Ordalis"),
      QString::fromUtf8("Non copiée : /home/marie/Images/vacances/IMG_0004.jpg"), QString()};
  QStringList dates{QString::fromUtf8("Dates des photos sélectionnées")};
  for (int i = 1; i <= 20; ++i) dates.append(QStringLiteral("%1 mai 2009").arg(i, 2, 10, QLatin1Char('0')));
  dates.append(QString());
  const QStringList saved{
      QString::fromUtf8("Retrouvez le fichier de sauvegarde dans le répertoire Ordalis'"),
      QStringLiteral("  ATTENTION"),
      QString::fromUtf8("celui-ci est effacé et remplacé à chaque nouvel enregistrement.")};
  const struct {
    const char* what;
    QStringList lines;
    bool appended;
    bool firstLineWraps;
  } cases[] = {{"a failure, written whole", failure, false, true},
               {"a run's dates, appended a line at a time", dates, true, false},
               {"a clean save", saved, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.appended) {
      box.SetText(c.lines.first() + QStringLiteral("\r\n"));
      for (const QString& line : c.lines.mid(1, c.lines.size() - 2)) {
        box.AppendLine(line + QStringLiteral("\r\n"));
      }
      box.ShowPending();
    } else {
      box.SetText(c.lines.join(QStringLiteral("\r\n")));
    }
    // The box is narrow: a long first line takes more than one on the screen.
    if (c.firstLineWraps) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return box.document()->firstBlock().layout()->lineCount() > 1; }));
    }
    QAccessibleTextInterface* text = Of(&box)->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), c.lines.join(u'\n'));
    int start = -1;
    int end = -1;
    int offset = 0;
    for (qsizetype i = 0; i < c.lines.size(); ++i) {
      const bool last = i + 1 == c.lines.size();
      const QString line = c.lines[i] + (last ? QString() : QStringLiteral("\n"));
      // Asked at its first character, its middle and its line break.
      for (const int at : {offset, offset + static_cast<int>(line.size()) / 2,
                           offset + std::max(0, static_cast<int>(line.size()) - 1)}) {
        EXPECT_EQ(text->textAtOffset(at, QAccessible::LineBoundary, &start, &end), line) << at;
        EXPECT_EQ(start, offset);
      }
      if (i > 0) {
        EXPECT_EQ(text->textBeforeOffset(offset, QAccessible::LineBoundary, &start, &end),
                  c.lines[i - 1] + QStringLiteral("\n"));
      }
      if (!last && c.lines[i + 1].size() > 0) {
        EXPECT_EQ(text->textAfterOffset(offset, QAccessible::LineBoundary, &start, &end),
                  c.lines[i + 1] + (i + 2 == c.lines.size() ? QString() : QStringLiteral("\n")));
      }
      offset += static_cast<int>(line.size());
    }
    EXPECT_EQ(offset, text->characterCount());
  }
}

// ---- The news. Told at the end of a run that Trier started and at the end of a
// save; a run already walked walks again the folder a change of drive or folder
// brings, and that tells nothing.
struct NewsCase {
  const char* name;
  // After a run over the first folder; returns once all it causes is done.
  void (*act)(Form1& w, const QString& other);
  int told;
};

bool WalkedOver(Form1& w, const QString& folder) {
  const FileList& files = *w.Controls().File1;
  return QTest::qWaitFor([&] {
    return files.Path() == QDir::cleanPath(folder) && !files.Listing() &&
           w.Timer1().state() == RunTimer::State::kWalked &&
           files.ListIndex() == files.ListCount() - 1;
  });
}

class NewsIsTold : public Heard, public ::testing::WithParamInterface<NewsCase> {};

TEST_P(NewsIsTold, OnlyWhenARunOrASaveEnds) {
  AddPhotos(2, 1);
  const QString other = place_.filePath(QStringLiteral("other"));
  ASSERT_TRUE(QDir().mkpath(other));
  for (int i = 0; i < 3; ++i) {
    WriteFile(other + QStringLiteral("/c_%1.jpg").arg(i), DatedPhoto("2026:12:16 12:00:00"));
  }
  Form1& w = Open();
  w.Controls().Drive1->SetVolumeSource([drive = place_.path(), other] { return QStringList{drive, other}; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Controls().Drive1->count() == 2; }));
  Press(w.Controls().CmdTri);
  ASSERT_TRUE(WalkedOver(w, folder_));
  NewsHeard news(w);
  GetParam().act(w, other);
  QCoreApplication::processEvents();
  EXPECT_EQ(news.Told().size(), GetParam().told) << news.Told().join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, NewsIsTold,
    ::testing::Values(
        NewsCase{"a_second_run",
                 [](Form1& w, const QString&) {
                   Heard::Press(w.Controls().CmdTri);
                   ASSERT_TRUE(WalkedOver(w, w.Controls().Dir1->Path()));
                 },
                 1},
        NewsCase{"a_save",
                 [](Form1& w, const QString&) {
                   QSignalSpy finished(&w.SaveHandler(), &Save::finished);
                   Heard::Press(w.Controls().CmdEnregistre);
                   ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));
                 },
                 1},
        NewsCase{"a_folder_change",
                 [](Form1& w, const QString& other) {
                   ASSERT_TRUE(GoTo(w, other));
                   ASSERT_TRUE(WalkedOver(w, other));
                 },
                 0},
        NewsCase{"a_drive_change",
                 [](Form1& w, const QString& other) {
                   QTest::keyClick(w.Controls().Drive1, Qt::Key_Down);
                   ASSERT_EQ(w.Controls().Drive1->Drive(), other);
                   ASSERT_TRUE(WalkedOver(w, other));
                 },
                 0},
        NewsCase{"a_change_of_criteria",
                 [](Form1& w, const QString&) {
                   w.Controls().CheckJ->click();
                   QTest::keyClick(w.Controls().VScrollM, Qt::Key_Down);
                   ASSERT_EQ(w.Timer1().state(), RunTimer::State::kWalked);
                 },
                 0}),
    [](const ::testing::TestParamInfo<NewsCase>& info) { return std::string(info.param.name); });

// ---- The file list: reached by Tab in its place, its photos read by name, and
// nothing the user does on it moves the run's file or starts an analysis.
TEST_F(Heard, TheFileListIsReachedAndReadButOnlyTheRunMovesIt) {
  AddPhotos(3, 0);
  Form1& w = Open();
  FileList& files = *w.Controls().File1;
  QSignalSpy clicks(&files, &FileList::Click);
  const auto reading = [&] {
    QAccessibleInterface* current = Of(&files)->focusChild();
    return current == nullptr ? QStringLiteral("(none)") : current->text(QAccessible::Name);
  };
  ASSERT_EQ(QApplication::focusWidget(), w.Controls().Dir1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), &files);
  EXPECT_EQ(reading(), "a_0.jpg");
  QTest::keyClick(&files, Qt::Key_Down);
  EXPECT_EQ(reading(), "a_1.jpg");
  QTest::keyClick(&files, Qt::Key_End);
  EXPECT_EQ(reading(), "a_2.jpg");
  QTest::keyClicks(&files, "a_1");
  QTest::keyClick(&files, Qt::Key_Return);
  QTest::keyClick(&files, Qt::Key_Space);
  const QRect second = files.visualRect(files.model()->index(1, 0));
  QTest::mouseClick(files.viewport(), Qt::LeftButton, {}, second.center());
  QTest::mouseDClick(files.viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(files.ListIndex(), -1);
  EXPECT_EQ(clicks.count(), 0);
  EXPECT_TRUE(files.selectionModel()->selectedIndexes().isEmpty());

  // After a run, the run's file stays the one shown selected.
  Press(w.Controls().CmdTri);
  ASSERT_TRUE(WalkedOver(w, folder_));
  ASSERT_TRUE(QTest::qWaitFor([&] { return files.currentIndex().row() == 2; }));
  clicks.clear();
  files.setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return files.hasFocus(); }));
  EXPECT_EQ(reading(), "a_2.jpg");
  QTest::keyClick(&files, Qt::Key_Home);
  EXPECT_EQ(reading(), "a_0.jpg");
  EXPECT_EQ(files.ListIndex(), 2);
  EXPECT_EQ(clicks.count(), 0);
  ASSERT_EQ(files.selectionModel()->selectedIndexes().size(), 1);
  EXPECT_EQ(files.selectionModel()->selectedIndexes().first().row(), 2);
}

// A failed folder's message stands on its own line after a save's outcome.
TEST_F(Heard, AFolderThatCannotBeReadIsToldOnALineOfItsOwn) {
  AddPhotos(1, 0);
  Form1& w = Open();
  Press(w.Controls().CmdTri);
  ASSERT_TRUE(WalkedOver(w, folder_));
  QSignalSpy finished(&w.SaveHandler(), &Save::finished);
  Press(w.Controls().CmdEnregistre);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 20000));
  const QString outcome = w.Controls().TxtDate->Text();
  ASSERT_FALSE(outcome.endsWith(QStringLiteral("\r\n")));
  const QString gone = place_.filePath(QStringLiteral("gone"));
  w.Controls().Dir1->SetPath(gone);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Controls().Dir1->Asked().isEmpty(); }));
  EXPECT_EQ(w.Controls().TxtDate->Text(),
            outcome + QStringLiteral("\r\nImpossible de lire le dossier : ") + gone + QStringLiteral("\r\n"));
}

// Asks of every object what a screen reader's bridge asks when it is told of
// it: its parent, and its place among its parent's children; and walks the
// tree from the window down.
void AskAsABridgeDoes(QWidget& window) {
  QList<QObject*> objects{&window};
  for (QObject* o : window.findChildren<QObject*>()) objects.append(o);
  for (QObject* o : objects) {
    if (!o->isWidgetType()) continue;
    QAccessibleInterface* one = QAccessible::queryAccessibleInterface(o);
    if (one == nullptr) continue;
    (void)one->role();
    (void)one->state();
    if (QAccessibleInterface* parent = one->parent()) (void)parent->indexOfChild(one);
    for (int i = 0; i < one->childCount(); ++i) {
      QAccessibleInterface* child = one->child(i);
      if (child == nullptr) continue;
      (void)child->text(QAccessible::Name);
      if (QAccessibleInterface* parent = child->parent()) (void)parent->indexOfChild(child);
    }
  }
}

// With a screen reader listening, an entry of the folder list that was handed
// out is let go with its folder, or still names a folder that is there: the
// bridge would otherwise answer every question about it "Accessible invalid".
TEST_F(Heard, NoEntryOfAFolderListedBeforeIsHandedOutInvalid) {
  ASSERT_TRUE(QDir().mkpath(folder_ + QStringLiteral("/sub/deeper")));
  ASSERT_TRUE(QDir().mkpath(folder_ + QStringLiteral("/other")));
  QAccessible::setActive(true);
  struct Quiet {
    ~Quiet() { QAccessible::setActive(false); }
  } quiet;
  Form1& w = Open();
  DirList& folders = *w.Controls().Dir1;
  folders.setFocus();
  std::vector<QAccessible::Id> handedOut;
  const auto askEveryEntry = [&] {
    QAccessibleInterface* list = Of(&folders);
    for (int i = 0; i < list->childCount(); ++i) {
      QAccessibleInterface* entry = list->child(i);
      if (entry == nullptr) continue;
      (void)entry->text(QAccessible::Name);
      (void)entry->state();
      handedOut.push_back(QAccessible::uniqueId(entry));
    }
  };
  const auto invalid = [&] {
    int count = 0;
    for (const QAccessible::Id id : handedOut) {
      QAccessibleInterface* entry = QAccessible::accessibleInterface(id);
      if (entry != nullptr && !entry->isValid()) ++count;
    }
    return count;
  };
  askEveryEntry();
  const QString visits[] = {folder_ + QStringLiteral("/sub"), folder_ + QStringLiteral("/sub/deeper"),
                            folder_, place_.filePath(QStringLiteral("gone")),
                            folder_ + QStringLiteral("/other"), folder_};
  for (const QString& to : visits) {
    SCOPED_TRACE(to.toStdString());
    folders.SetPath(to);
    ASSERT_TRUE(QTest::qWaitFor([&] { return folders.Asked().isEmpty(); }));
    QCoreApplication::processEvents();
    askEveryEntry();
    EXPECT_EQ(invalid(), 0);
  }
}

TEST_F(Heard, NoAccessibilityWarningWhileAScreenReaderAsks) {
  // Enough photos for the file list to scroll.
  AddPhotos(30, 30);
  AccessibilityWarnings warnings;
  Form1& w = Open();
  AskAsABridgeDoes(w);
  Press(w.Controls().CmdTri);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Timer1().state() == RunTimer::State::kWalked; }));
  QTest::qWait(50);
  AskAsABridgeDoes(w);
  static_cast<QComboBox*>(w.Controls().Drive1)->showPopup();
  AskAsABridgeDoes(w);
  w.Controls().Drive1->hidePopup();
  EXPECT_EQ(warnings.Lines(), 0) << warnings.Said().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace ordalis::test
