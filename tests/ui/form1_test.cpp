// The main window as a whole: its layout and start state, drive and folder
// navigation, dragging, quitting, a handler that fails, and a picture of it for
// people to look at.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QFontMetrics>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QTreeWidgetItem>
#include <QWindow>

#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/dir_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/file_list.h"
#include "toolkit/status_box.h"
#include "folder_helpers.h"
#include "support/privileges.h"
#include "photo_run.h"
#include "window_fixture.h"

namespace ordalis::test {
namespace {

// Opens a real Form1, drives its controls with synthetic clicks and key presses, then checks
// widget state, the photo list and the status text. The layout tests read one table, with a row
// for each direct child of the window, so a new or moved control means a change there. The folder
// tests work on a temporary tree and check GoTo or Listed before they look at paths, because a
// read made too early could see the previous folder. The last test builds its window by hand, as
// it needs a clock that can be made to throw.
const QString kHeading = QString::fromUtf8("Dates des photos sélectionnées\r\n");

// Looks for the name among the direct children of the current item, makes the match current and
// presses Return on it, as a user would. A missing name is a non-fatal failure, so the calling
// test still runs its later checks.
void OpenEntry(DirList& dirs, const QString& name) {
  QTreeWidgetItem* current = dirs.currentItem();
  // The null test sits in the loop condition, so a list without a current item falls through to
  // the failure message below instead of being dereferenced.
  for (int i = 0; current != nullptr && i < current->childCount(); ++i) {
    if (current->child(i)->text(0) == name) {
      dirs.setCurrentItem(current->child(i));
      QTest::keyClick(&dirs, Qt::Key_Return);
      EXPECT_TRUE(Listed(dirs));
      return;
    }
  }
  ADD_FAILURE() << "no entry " << name.toStdString();
}

using Layout = WindowTest;

TEST_F(Layout, OpensAsAFixedFramelessWindowWithEveryControlInItsStartState) {
  Form1& w = Open();
  EXPECT_EQ(w.size(), QSize(524, 302));
  // Equal minimum and maximum sizes are what keep the window from being resized.
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  EXPECT_TRUE(w.windowFlags().testFlag(Qt::FramelessWindowHint));
  // windowType() strips the hint bits from the flags, so the type can be compared exactly while
  // the hints are tested one by one.
  EXPECT_EQ(w.windowType(), Qt::Tool);
  // The starting point for the Drag tests, where a left press turns this hint on.
  EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(w.windowTitle(), "Ordalis'");

  EXPECT_EQ(w.Controls().TxtDate->Text(), kHeading);
  EXPECT_FALSE(w.Controls().TxtDate->isReadOnly());
  EXPECT_TRUE(w.Controls().TxtJour->isReadOnly());
  // With this pattern the Navigation tests see "A.JPG" and "b.jpg" listed, but not "c.jpeg" or
  // "notes.txt".
  EXPECT_EQ(w.Controls().File1->Pattern(), ";*.jpg");
  EXPECT_EQ(w.Controls().File1->ListIndex(), -1);
  EXPECT_TRUE(w.Controls().CmdTri->isEnabled());
  EXPECT_FALSE(w.Controls().CmdEnregistre->isEnabled());
  EXPECT_FALSE(w.Controls().Label4->isVisible());
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "");
  EXPECT_EQ(w.Controls().Cmdquit->toolTip(), " Quitter ");
  EXPECT_TRUE(w.Controls().Label1->text().startsWith("Ordalis' "));
  EXPECT_FALSE(w.Timer1().isActive());
  EXPECT_EQ(w.Timer1().interval(), 0);
  EXPECT_EQ(w.List1().Count(), 0);
  EXPECT_EQ(w.LstExif().ListCount(), 0);
  EXPECT_EQ(w.List1().Count(), 0);
  EXPECT_TRUE(w.isVisible());

  // The lists start on the process's current folder, with the keyboard on the folders.
  EXPECT_EQ(w.Controls().Dir1->Path(), QDir::currentPath());
  EXPECT_EQ(w.Controls().File1->Path(), QDir::currentPath());
  EXPECT_EQ(w.focusWidget(), w.Controls().Dir1);
}

// One control as the user sees it at start.
struct LookRow {
  // Also the key: the test finds the control by this object name, so it must match exactly.
  const char* name;
  QRect geometry;  // pixels: the layout's twips over fifteen, rounded
  double points;
  bool bold;
  Qt::Alignment alignment;  // of its text; {} where it has none of its own
  QColor back;              // its boxes' and buttons' colour; invalid: the window's
  QColor fore;              // its text's colour; invalid: the window's
  bool enabled;
  bool visible;
  bool hand;      // the pointing hand over it, else the arrow
  const char* text;  // UTF-8; nullptr for controls whose content is not a caption
};

const QColor kTeal(0, 192, 192);
const QColor kDarkGrey(64, 64, 64);
const QColor kLightGrey(224, 224, 224);
// Alignments are compared as whole flag sets, so a label's row needs the vertical part as well as
// the horizontal one.
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignTop;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignTop;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignTop;
constexpr Qt::Alignment kBoxCentre = Qt::AlignHCenter | Qt::AlignVCenter;

// The captions stay letter for letter: the blank before " Tri", the three
// blanks before "(exploitation", the apostrophe of "Ordalis'", the blanks
// around "Quitter".
const LookRow kLook[] = {
    {"Label5", {96, 16, 369, 17}, 8.25, false, kCentre, {}, {}, true, true, false,
     " Tri de photos selon date de prise de vue   (exploitation des métadonnées Exif)"},
    {"Label2", {16, 8, 73, 25}, 13.5, true, kLeft, {}, kLightGrey, true, true, false, "Ordalis'"},
    {"Label3", {17, 9, 73, 25}, 13.5, true, kLeft, {}, kDarkGrey, true, true, false, "Ordalis'"},
    {"Label1", {16, 280, 97, 17}, 8.25, false, kLeft, {}, kDarkGrey, true, true, false, nullptr},
    {"Label4", {352, 160, 129, 17}, 8.25, true, kLeft, {}, {}, true, false, false, ""},
    {"LblNbrphot", {288, 160, 57, 17}, 8.25, true, kRight, {}, {}, true, true, false, ""},
    {"LblSelecDate", {304, 112, 193, 17}, 9.75, true, kCentre, {}, {}, true, true, false,
     "Trier selon date ci-dessus"},
    {"Dir1", {16, 72, 129, 201}, 8.25, false, {}, kLightCyan, {}, true, true, true, nullptr},
    {"File1", {160, 48, 121, 227}, 8.25, false, {}, kLightCyan, {}, true, true, false, nullptr},
    {"Drive1", {16, 48, 129, 21}, 8.25, false, {}, kLightCyan, {}, true, true, false, nullptr},
    {"TxtJour", {304, 56, 25, 19}, 8.25, true, kBoxCentre, kLightCyan, {}, true, true, false, nullptr},
    {"VScrollJ", {328, 48, 17, 33}, 8.25, false, {}, {}, {}, true, true, true, nullptr},
    {"CheckJ", {312, 88, 13, 13}, 8.25, false, {}, {}, {}, true, true, true, ""},
    {"TxtMois", {348, 56, 67, 19}, 8.25, true, kBoxCentre, kLightCyan, {}, true, true, false, nullptr},
    {"VScrollM", {416, 48, 17, 33}, 8.25, false, {}, {}, {}, true, true, true, nullptr},
    {"TxtAnnee", {436, 56, 41, 19}, 8.25, true, kBoxCentre, kLightCyan, {}, true, true, false, nullptr},
    {"VScrollA", {480, 48, 17, 33}, 8.25, false, {}, {}, {}, true, true, true, nullptr},
    {"CheckM", {392, 88, 13, 13}, 8.25, false, {}, {}, {}, true, true, true, ""},
    {"CheckA", {456, 88, 13, 13}, 8.25, false, {}, {}, {}, true, true, true, ""},
    {"CmdTri", {352, 136, 97, 17}, 8.25, false, {}, kTeal, {}, true, true, true, "Trier"},
    {"CmdEnregistre", {352, 272, 97, 17}, 8.25, false, {}, kTeal, {}, false, true, true, "Enregistrer"},
    {"TxtDate", {289, 184, 221, 81}, 8.25, true, Qt::AlignHCenter, kLightCyan, {}, true, true, false,
     "Dates des photos sélectionnées\r\n"},
    {"Cmdquit", {496, 16, 17, 17}, 8.25, false, {}, {}, {}, true, true, true, ""},
};

// Tries the three classes that have a text alignment. Empty flags for the rest agree with the rows
// that give {}, for which the check is skipped.
Qt::Alignment AlignmentOf(QWidget& control) {
  if (auto* label = qobject_cast<QLabel*>(&control)) return label->alignment();
  if (auto* box = qobject_cast<QLineEdit*>(&control)) return box->alignment();
  if (auto* status = qobject_cast<StatusBox*>(&control)) {
    // This is the document's default option, for which the TxtDate row gives the horizontal part
    // alone.
    return status->document()->defaultTextOption().alignment();
  }
  return {};
}

// Line edits are not handled here, so their rows carry nullptr and their text is not compared.
QString CaptionOf(QWidget& control) {
  if (auto* label = qobject_cast<QLabel*>(&control)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(&control)) return button->text();
  if (auto* status = qobject_cast<StatusBox*>(&control)) return status->Text();
  // A visible marker rather than an empty string: a row that gives "" to a control without a
  // caption then fails instead of matching by accident.
  return QStringLiteral("(no caption)");
}

TEST_F(Layout, EveryControlIsAsItsRowOfTheLayoutSays) {
  Form1& w = Open();
  EXPECT_EQ(w.palette().color(QPalette::Window), QColor(192, 192, 192));
  // A control added to or removed from the window without its row fails here. Direct children
  // only, because the inner widgets of lists and scroll areas have no rows.
  EXPECT_EQ(w.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(),
            static_cast<qsizetype>(std::size(kLook)));

  for (const LookRow& row : kLook) {
    SCOPED_TRACE(row.name);
    auto* control = w.findChild<QWidget*>(row.name, Qt::FindDirectChildrenOnly);
    // Fatal, since the pointer is dereferenced from here on; one missing control ends the whole
    // test.
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->geometry(), row.geometry);
    EXPECT_EQ(control->minimumSize(), control->maximumSize()) << "fixed, as the window is";
    EXPECT_DOUBLE_EQ(control->font().pointSizeF(), row.points);
    EXPECT_EQ(control->font().bold(), row.bold);
    if (row.alignment != Qt::Alignment()) {
      EXPECT_EQ(AlignmentOf(*control), row.alignment);
    }
    // The colours it is given, whether or not it is enabled now.
    const auto colour = [](const QWidget& widget, QPalette::ColorRole role) {
      // The Active group is named because a disabled widget's palette otherwise answers with its
      // Disabled colours, and "Enregistrer" starts disabled.
      return widget.palette().color(QPalette::Active, role);
    };
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Button}) {
      // Base and Button are both held to the row's colour. For "CmdTri" both must be teal;
      // "Label5" has an invalid colour, so both must equal the window's own.
      EXPECT_EQ(colour(*control, role), row.back.isValid() ? row.back : colour(w, role)) << role;
    }
    EXPECT_EQ(colour(*control, QPalette::WindowText),
              row.fore.isValid() ? row.fore : colour(w, QPalette::WindowText));
    EXPECT_EQ(control->isEnabled(), row.enabled);
    // Asks whether the control would show when the window does, so it tests the control's own
    // setting. "Label4" is the one row that expects false.
    EXPECT_EQ(control->isVisibleTo(&w), row.visible);
    const Qt::CursorShape cursor = row.hand ? Qt::PointingHandCursor : Qt::ArrowCursor;
    EXPECT_EQ(control->cursor().shape(), cursor);
    // Over a list's items too; the status box keeps the text cursor over its text.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control); area != nullptr && row.hand) {
      // The viewport is a widget of its own with its own cursor, so setting the hand on the frame
      // alone would not prove it appears over the items. "Dir1" is the row that gets here.
      EXPECT_EQ(area->viewport()->cursor().shape(), cursor);
    }
    if (row.text != nullptr) {
      EXPECT_EQ(CaptionOf(*control), QString::fromUtf8(row.text));
    }
  }

  EXPECT_TRUE(w.Controls().Label1->text().startsWith("Ordalis' "));
  // "Ordalis' " is nine characters long with its blank, so a longer text proves that something
  // follows the prefix.
  EXPECT_GT(w.Controls().Label1->text().size(), 9) << "the version follows the name";
  EXPECT_EQ(w.Controls().Cmdquit->toolTip(), " Quitter ");
  EXPECT_FALSE(w.Controls().Cmdquit->icon().isNull());
  EXPECT_EQ(w.Controls().Cmdquit->iconSize(), QSize(13, 13));
  EXPECT_EQ(w.Controls().File1->Pattern(), ";*.jpg");
  for (QLineEdit* box : {w.Controls().TxtJour, w.Controls().TxtMois, w.Controls().TxtAnnee}) {
    EXPECT_TRUE(box->isReadOnly()) << box->objectName().toStdString();
  }
  EXPECT_FALSE(w.Controls().TxtDate->isReadOnly());
  EXPECT_EQ(w.Controls().TxtDate->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  for (QCheckBox* check : {w.Controls().CheckJ, w.Controls().CheckM, w.Controls().CheckA}) {
    EXPECT_TRUE(check->isChecked()) << check->objectName().toStdString();
  }
  const struct {
    QScrollBar* spinner;
    int minimum, maximum;
  } ranges[] = {{w.Controls().VScrollJ, 1, 31}, {w.Controls().VScrollM, 1, 12}, {w.Controls().VScrollA, 1900, 2099}};
  for (const auto& r : ranges) {
    EXPECT_EQ(r.spinner->orientation(), Qt::Vertical);
    EXPECT_EQ(r.spinner->minimum(), r.minimum);
    EXPECT_EQ(r.spinner->maximum(), r.maximum);
  }

  // The dark name lies one pixel right of and below the light one, above it.
  EXPECT_EQ(w.childAt(w.Controls().Label2->geometry().center()), w.Controls().Label3);
}

// Tab pressed as the user presses it: round the window in the layout's order,
// past the status box without typing into it, and back to the folder list.
TEST_F(Layout, TabGoesRoundEveryControlInOrderAndNeverTypesIntoTheStatusBox) {
  Form1& w = Open();
  // Keyboard focus belongs to the active window. Without this wait QApplication::focusWidget()
  // could be null when the first key is sent.
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  const QString status = w.Controls().TxtDate->Text();
  const auto pressTabs = [&](Qt::Key key, int times) {
    QStringList visited;
    for (int i = 0; i < times; ++i) {
      // The key goes to whichever widget has the focus at that moment, so a control that swallows
      // Tab shows up as a repeated name in the visited list.
      QTest::keyClick(QApplication::focusWidget(), key);
      visited.append(QApplication::focusWidget()->objectName());
    }
    return visited;
  };

  // The file list is read only for the user but reached; "Enregistrer" is
  // disabled until a photo is kept.
  const QStringList round{"File1",    "Drive1",   "TxtJour", "VScrollJ", "CheckJ",
                          "TxtMois",  "VScrollM", "TxtAnnee", "VScrollA", "CheckM",
                          "CheckA",   "CmdTri",   "TxtDate", "Cmdquit",  "Dir1"};
  ASSERT_EQ(QApplication::focusWidget(), w.Controls().Dir1);
  // Fifteen presses starting from "Dir1" end on "Dir1" again, which is also where the next round
  // has to start.
  EXPECT_EQ(pressTabs(Qt::Key_Tab, static_cast<int>(round.size())), round);
  EXPECT_EQ(w.Controls().TxtDate->Text(), status);

  // Enabled by hand, without keeping a photo, since only the button's place in the order matters
  // here.
  w.Controls().CmdEnregistre->setEnabled(true);
  QStringList withSave = round;
  // Inserting at the index of "TxtDate" puts the button between "CmdTri" and "TxtDate", for a
  // round of sixteen stops.
  withSave.insert(withSave.indexOf("TxtDate"), "CmdEnregistre");
  EXPECT_EQ(pressTabs(Qt::Key_Tab, static_cast<int>(withSave.size())), withSave);

  // Shift+Tab goes back the same way.
  QStringList back{"Cmdquit", "TxtDate", "CmdEnregistre", "CmdTri"};
  // The previous round ended on "Dir1", so the first step back is "Cmdquit" and the fourth
  // "CmdTri".
  EXPECT_EQ(pressTabs(Qt::Key_Backtab, 4), back);
  EXPECT_EQ(w.Controls().TxtDate->Text(), status);

  // The user may still type into the status box.
  w.Controls().TxtDate->setFocus();
  // Typing goes in at the cursor, so it must stand at the end for the text to read as the old
  // status followed by "note".
  w.Controls().TxtDate->moveCursor(QTextCursor::End);
  QTest::keyClicks(w.Controls().TxtDate, "note");
  EXPECT_EQ(w.Controls().TxtDate->Text(), status + "note");
}

// The window draws at most once per frame: changes coming faster than that are
// held back, never lost.
TEST_F(Layout, ChangesFasterThanFramesAreDrawnOnceTheyStop) {
  Form1& w = Open();
  QString drawn;
  struct Spy : QObject {
    QString* drawn;
    QLabel* label;
    // A filter sees the event before the label does, so the text read here is the one about to be
    // painted. Returning false lets the painting go ahead.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) *drawn = label->text();
      return false;
    }
  } spy;
  spy.drawn = &drawn;
  spy.label = w.Controls().LblNbrphot;
  w.Controls().LblNbrphot->installEventFilter(&spy);

  for (int count = 1; count <= 200; ++count) {
    w.Controls().LblNbrphot->setText(QString::number(count));
    // Gives the window a chance to paint after every change, so updates really compete with the
    // frame rate instead of being merged into one at the end.
    QCoreApplication::processEvents();
  }
  // Intermediate numbers may be skipped, but the last one has to reach the screen. The wait keeps
  // the event loop running, so a paint that was held back can still arrive.
  EXPECT_TRUE(QTest::qWaitFor([&] { return drawn == "200"; })) << drawn.toStdString();
  w.Controls().LblNbrphot->removeEventFilter(&spy);
}

TEST_F(Layout, SavesAPictureOfTheWindow) {
  Form1& w = Open();
  // The macro has to be a string literal, because it is joined to the file name at compile time.
  const QString path = QStringLiteral(ORDALIS_UI_SHOT_DIR "/form1.png");
  // save() returns false when the file cannot be written, for example when the directory does not
  // exist.
  EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
}

// A save's message, with a line naming the backup folder, is read whole at once,
// from its first line.
TEST_F(Layout, TheStatusBoxShowsASavesWholeMessage) {
  Form1& w = Open();
  StatusBox& box = *w.Controls().TxtDate;
  // Forty lines are far more than an 81-pixel box can show, so the message is tested as the
  // replacement of a long text, not as the first text in an empty box.
  for (int i = 0; i < 40; ++i) box.AppendText("05 mai 2009\r\n");
  box.ShowPending();
  box.SetText(QString::fromUtf8(
      "Retrouvez le fichier de sauvegarde dans le répertoire Ordalis'\r\n"
      "  ATTENTION\r\n"
      "celui-ci est effacé et remplacé à chaque nouvel enregistrement.\r\n"
      "/home/utilisateur/Ordalis/Sauvegarde Ordalis"));
  QCoreApplication::processEvents();
  EXPECT_EQ(box.verticalScrollBar()->value(), 0);
  // A maximum of 0 means there is nothing to scroll, so the whole message fits.
  EXPECT_EQ(box.verticalScrollBar()->maximum(), 0);
  QTextCursor end(box.document());
  end.movePosition(QTextCursor::End);
  // Measures the same thing from the text itself: cursorRect() is in viewport coordinates, so the
  // bottom of the last line must lie within the viewport's height.
  EXPECT_LE(box.cursorRect(end).bottom(), box.viewport()->height());
  // Keeps the fit from being reached by shrinking the font without limit.
  EXPECT_GE(box.document()->defaultFont().pointSizeF(), 7.0) << "smaller than legible";
}

// Every digit of a count in the millions shows, beside its caption.
TEST_F(Layout, TheCountShowsEveryDigitBesideItsCaption) {
  Form1& w = Open();
  QLabel& count = *w.Controls().LblNbrphot;
  for (const char* digits : {"1", "10000", "33000", "1000000", "9999999"}) {
    SCOPED_TRACE(digits);
    count.setText(digits);
    // Measured with the label's own font, so a change of font or size is taken into account.
    const int width = QFontMetrics(count.font()).horizontalAdvance(digits);
    EXPECT_LE(width, count.contentsRect().width());
  }
  EXPECT_EQ(count.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  // QRect::right() is left + width - 1. With the layout's numbers the count ends at 288 + 57 - 1 =
  // 344 and the caption starts at 352, a gap of 8.
  const int gap = w.Controls().Label4->geometry().left() - count.geometry().right();
  EXPECT_GT(gap, 0);
  EXPECT_LE(gap, 10);
  EXPECT_EQ(count.geometry().top(), w.Controls().Label4->geometry().top());
  // For people to look at: the longest count beside its caption.
  w.Controls().Label4->setText("photos sélectionnées");
  // The caption is hidden at start, so it must be shown for the picture to hold both.
  w.Controls().Label4->setVisible(true);
  EXPECT_TRUE(w.grab().save(QStringLiteral(ORDALIS_UI_SHOT_DIR "/form1-count.png")));
  // It lies over bare background only.
  for (QWidget* other : w.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (other != &count) {
      EXPECT_FALSE(other->geometry().intersects(count.geometry())) << other->objectName().toStdString();
    }
  }
}

// --- drive and folder --------------------------------------------------------

class Navigation : public WindowTest {
 protected:
  // A failed assertion in SetUp keeps the test body from running, so no test works on a half-built
  // tree.
  void SetUp() override {
    ASSERT_TRUE(place_.isValid());
    photos_ = place_.filePath("photos");
    ASSERT_TRUE(QDir().mkpath(photos_ + "/inner"));
    // Two names that must be listed, one of them in capitals, and two that must be filtered out.
    // "inner" stays empty.
    for (const char* name : {"b.jpg", "A.JPG", "c.jpeg", "notes.txt"}) Touch(photos_ + "/" + name);
  }

  // A run that kept photos, seen from the window's state.
  void PretendARunKeptTwo(Form1& w) {
    // The paths need not exist, as the tests only count them. "CmdEnregistre" is not touched here,
    // yet a later test expects it to be enabled, so the window has to work that out from these
    // changes.
    w.List1().Add("/x/1.jpg");
    w.List1().Add("/x/2.jpg");
    w.Controls().LblNbrphot->setText("2");
    w.Controls().TxtDate->AppendText("05 septembre 2009\r\n");
  }

  // Deletes the whole tree when the fixture is destroyed.
  QTemporaryDir place_;
  QString photos_;
};

TEST_F(Navigation, ANewFolderEmptiesTheSelectionAndKeepsTheStatusBox) {
  Form1& w = Open();
  PretendARunKeptTwo(w);
  w.Controls().File1->SetListIndex(-1);
  const QString status = w.Controls().TxtDate->Text();

  ASSERT_TRUE(GoTo(w, photos_));
  EXPECT_EQ(w.Controls().File1->Path(), photos_);
  // Compared in order: "A.JPG" comes before "b.jpg", although the files were created the other way
  // round.
  EXPECT_EQ(Names(*w.Controls().File1), (QStringList{"A.JPG", "b.jpg"}));
  EXPECT_EQ(w.Controls().File1->ListIndex(), -1);
  EXPECT_EQ(w.List1().Count(), 0);
  EXPECT_EQ(w.List1().Count(), 0);
  EXPECT_EQ(w.Controls().TxtDate->Text(), status);
  // The label keeps the last run's count even though the list behind it is now empty; a folder
  // change clears the selection, not the report.
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "2");
  EXPECT_FALSE(w.Controls().CmdEnregistre->isEnabled()) << "nothing left to save";

  // The user opens a subfolder: the same four steps.
  PretendARunKeptTwo(w);
  OpenEntry(*w.Controls().Dir1, "inner");
  EXPECT_EQ(w.Controls().File1->Path(), photos_ + "/inner");
  EXPECT_EQ(w.Controls().File1->ListCount(), 0);
  EXPECT_EQ(w.List1().Count(), 0);
  EXPECT_EQ(w.List1().Count(), 0);
}

// The ways a folder shown in the list can no longer be read when it is opened.
struct UnreadableCase {
  const char* name;
  // What the machine must offer for the case to mean anything. A superuser can read a folder
  // whatever its permission bits say, so a permission case has to be able to skip.
  Need need;
  // A plain function pointer, so the lambdas passed for it cannot capture; the folder comes in as
  // the argument.
  void (*makeUnreadable)(const QString& folder);
};

// GoogleTest finds this overload through the type's namespace and prints the case's name instead
// of its raw bytes.
void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.name; }

class UnreadableFolder : public Navigation, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableFolder, LeavesBothListsAndTheSelectionAndSaysSo) {
  const UnreadableCase& c = GetParam();
  if (const std::string unmet = Unmet(c.need); !unmet.empty()) GTEST_SKIP() << unmet;
  Form1& w = Open();
  // The order matters: the folder is listed while "inner" can still be read, and spoiled only
  // afterwards, so its entry is still there to be opened.
  ASSERT_TRUE(GoTo(w, photos_));
  PretendARunKeptTwo(w);
  const QString before = w.Controls().TxtDate->Text();
  c.makeUnreadable(photos_ + "/inner");

  OpenEntry(*w.Controls().Dir1, "inner");
  EXPECT_EQ(w.Controls().Dir1->Path(), photos_);
  EXPECT_EQ(w.Controls().File1->Path(), photos_);
  EXPECT_EQ(w.Controls().File1->ListCount(), 2);
  EXPECT_EQ(w.List1().Count(), 2);
  EXPECT_TRUE(w.Controls().CmdEnregistre->isEnabled());
  // Exactly one line is added to the earlier text, so a message reported twice would fail too.
  EXPECT_EQ(w.Controls().TxtDate->Text(),
            before + "Impossible de lire le dossier : " + photos_ + "/inner\r\n");
  EXPECT_TRUE(w.isVisible());
  // Gives the owner full rights again so that the temporary tree can be deleted. For the folder
  // already removed the call just returns false.
  QFile::setPermissions(photos_ + "/inner", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The case names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Folders, UnreadableFolder,
    ::testing::Values(
        UnreadableCase{"removed_since_it_was_shown", Need::kNothing,
                       [](const QString& folder) { ASSERT_TRUE(QDir(folder).removeRecursively()); }},
        UnreadableCase{"without_read_permission", Need::kPermissions,
                       [](const QString& folder) {
                         // Execute without read: the folder can be entered but its entries cannot
                         // be listed.
                         ASSERT_TRUE(QFile::setPermissions(folder, QFile::ExeOwner));
                       }}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

TEST_F(Navigation, ADriveChangeGoesToItsLastFolderElseItsRoot) {
  Form1& w = Open();
  const QString driveA = place_.filePath("driveA");
  const QString driveB = place_.filePath("driveB");
  // Never created on disk, so choosing it stands for a drive that has gone.
  const QString broken = place_.filePath("unplugged");
  ASSERT_TRUE(QDir().mkpath(driveA + "/deep"));
  ASSERT_TRUE(QDir().mkpath(driveB));
  Touch(driveB + "/x.jpg");
  // Replaces the machine's volumes with the three folders. They are captured by value, so the
  // source does not depend on this test's local variables.
  w.Controls().Drive1->SetVolumeSource([=] { return QStringList{driveA, driveB, broken}; });
  // The new volumes may take a moment to show, and the key presses below rely on the order of the
  // three entries.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Controls().Drive1->count() == 3; }));

  // Makes "deep" the last folder of the first drive, which the return to that drive must bring
  // back.
  ASSERT_TRUE(GoTo(w, driveA + "/deep"));
  EXPECT_EQ(w.Controls().Drive1->Drive(), driveA);

  PretendARunKeptTwo(w);
  QTest::keyClick(w.Controls().Drive1, Qt::Key_Down);
  ASSERT_TRUE(Listed(*w.Controls().Dir1));
  EXPECT_EQ(w.Controls().Drive1->Drive(), driveB);
  // The second drive has not been visited yet, so its root is shown.
  EXPECT_EQ(w.Controls().Dir1->Path(), driveB);
  EXPECT_EQ(Names(*w.Controls().File1), QStringList{"x.jpg"});
  EXPECT_EQ(w.Controls().File1->ListIndex(), -1);
  EXPECT_EQ(w.List1().Count(), 0);

  QTest::keyClick(w.Controls().Drive1, Qt::Key_Up);
  ASSERT_TRUE(Listed(*w.Controls().Dir1));
  EXPECT_EQ(w.Controls().Dir1->Path(), driveA + "/deep");

  // A drive that cannot be read: the lists stay, and the drive list with them.
  const QString before = w.Controls().TxtDate->Text();
  QTest::keyClick(w.Controls().Drive1, Qt::Key_End);
  ASSERT_TRUE(Listed(*w.Controls().Dir1));
  EXPECT_EQ(w.Controls().Dir1->Path(), driveA + "/deep");
  EXPECT_EQ(w.Controls().File1->Path(), driveA + "/deep");
  // The failed choice is undone both in the value and in the text shown, so the drive list never
  // names a drive whose folders are not on display.
  EXPECT_EQ(w.Controls().Drive1->Drive(), driveA);
  EXPECT_EQ(w.Controls().Drive1->currentText(), driveA);
  EXPECT_EQ(w.Controls().TxtDate->Text(),
            before + "Impossible de lire le lecteur : " + broken + "\r\n");

  // A drive whose last folder is gone since: its root.
  QTest::keyClick(w.Controls().Drive1, Qt::Key_Down);
  ASSERT_TRUE(Listed(*w.Controls().Dir1));
  // Down lands on the second drive because the failed choice had put the list back on the first;
  // from the third entry it would have stayed there.
  ASSERT_EQ(w.Controls().Dir1->Path(), driveB);
  // Removed while the other drive is shown, so the remembered folder is found missing only on the
  // way back.
  ASSERT_TRUE(QDir(driveA + "/deep").removeRecursively());
  QTest::keyClick(w.Controls().Drive1, Qt::Key_Up);
  ASSERT_TRUE(Listed(*w.Controls().Dir1));
  EXPECT_EQ(w.Controls().Dir1->Path(), driveA);
  EXPECT_EQ(w.Controls().Drive1->Drive(), driveA);
}

TEST_F(Navigation, StartsOnTheRootWhenTheCurrentFolderIsGone) {
  const QString previous = QDir::currentPath();
  const QString gone = place_.filePath("gone");
  ASSERT_TRUE(QDir().mkdir(gone));
  ASSERT_TRUE(QDir::setCurrent(gone));
  ASSERT_TRUE(QDir().rmdir(gone));

  Form1& w = Open();
  // The current folder belongs to the whole process. It is restored only after the window has
  // opened, because the window must meet the missing folder at start-up.
  QDir::setCurrent(previous);
  EXPECT_EQ(w.Controls().Dir1->Path(), "/");
  EXPECT_EQ(w.Controls().File1->Path(), "/");
  EXPECT_EQ(w.Controls().Drive1->Drive(), "/");
  EXPECT_EQ(w.Controls().TxtDate->Text(), kHeading + "Impossible de lire le dossier : .\r\n");
}

// --- dragging and quitting ---------------------------------------------------

struct PressCase {
  const char* target;  // a control's name, or "" for the background
  Qt::MouseButton button;
  bool movesTheWindow;
};

class Drag : public WindowTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(Drag, OnlyALeftPressOnTheBackgroundOrTheTitlesMakesTheWindowStayOnTop) {
  const PressCase& c = GetParam();
  Form1& w = Open();
  // Changing window flags can make Qt hide the window or create a new native one. The id and
  // geometry are taken before the press to prove that neither happens.
  const WId native = w.winId();
  const QRect where = w.geometry();

  if (*c.target == '\0') {
    // Left of Label1, above nothing: bare background.
    ASSERT_EQ(w.childAt(QPoint(6, 290)), nullptr);
    QTest::mousePress(&w, c.button, {}, QPoint(6, 290));
    QTest::mouseRelease(&w, c.button, {}, QPoint(6, 290));
  } else {
    auto* control = w.findChild<QWidget*>(c.target);
    ASSERT_NE(control, nullptr);
    // Without a position the press lands on the centre of the control.
    QTest::mousePress(control, c.button);
  }

  EXPECT_EQ(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.movesTheWindow);
  // Checked on the native window's handle as well, since the widget's flags alone do not prove
  // that the change got that far.
  EXPECT_EQ(w.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), c.movesTheWindow);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.winId(), native);
  EXPECT_EQ(w.geometry(), where);
  EXPECT_TRUE(w.isVisible());
}

// Covers both kinds of target with several buttons. "Label5" and "Label3" move the window, while
// the other labels and "CmdTri" must leave it alone even for the left button.
INSTANTIATE_TEST_SUITE_P(
    Presses, Drag,
    ::testing::Values(PressCase{"", Qt::LeftButton, true}, PressCase{"", Qt::RightButton, false},
                      PressCase{"", Qt::MiddleButton, false},
                      PressCase{"Label5", Qt::LeftButton, true},
                      PressCase{"Label5", Qt::RightButton, false},
                      PressCase{"Label3", Qt::LeftButton, true},
                      PressCase{"Label3", Qt::MiddleButton, false},
                      PressCase{"Label1", Qt::LeftButton, false},
                      PressCase{"LblSelecDate", Qt::LeftButton, false},
                      PressCase{"LblNbrphot", Qt::LeftButton, false},
                      PressCase{"CmdTri", Qt::LeftButton, false}),
    [](const ::testing::TestParamInfo<PressCase>& info) {
      const char* button = info.param.button == Qt::LeftButton    ? "left"
                           : info.param.button == Qt::RightButton ? "right"
                                                                  : "middle";
      const std::string target = *info.param.target != '\0' ? info.param.target : "background";
      // Gives names such as "Label5_left" or "background_middle".
      return target + "_" + button;
    });

TEST_F(Layout, StaysOnTopAfterLaterPresses) {
  Form1& w = Open();
  QTest::mousePress(w.Controls().Label5, Qt::LeftButton);
  QTest::mouseRelease(w.Controls().Label5, Qt::LeftButton);
  // A press that does not drag must not clear the hint, and the second left press below must not
  // toggle it off.
  QTest::mousePress(w.Controls().Label3, Qt::RightButton);
  QTest::mousePress(w.Controls().Label3, Qt::LeftButton);
  EXPECT_TRUE(w.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(w.isVisible());
}

TEST_F(Layout, QuitButtonAndCloseCommandBothEndTheProgram) {
  Form1& w = Open();
  // Started so that quitting has something to stop; at start-up the timer is idle.
  w.Timer1().start();
  QTest::mouseClick(w.Controls().Cmdquit, Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.Timer1().isActive());

  // Closing hides the window, so the second way out needs a fresh one.
  Form1& other = Open();
  EXPECT_TRUE(other.isVisible());
  other.close();
  EXPECT_FALSE(other.isVisible());
}

// A clock that fails, once the window has opened, in the way the test asks.
class FailingCalendar final : public Calendar {
 public:
  enum class Failure { kNone, kStdException, kOther };
  // Reads the failure mode at every call, so the test can change it while the window holds the
  // clock.
  Today Now() const override {
    if (failure == Failure::kStdException) throw std::runtime_error("the clock is gone");
    // An int is not a std::exception, so only a catch-all handler can stop it.
    if (failure == Failure::kOther) throw 42;
    return Today{5, 9, 2009};
  }
  Failure failure = Failure::kNone;
};

// At namespace scope because a Qt message handler is a plain function pointer, and the lambda
// installed below cannot capture a local list.
QStringList warnings;

TEST(Handlers, AFailureEndsThatHandlerOnlyAndIsLogged) {
  FailingCalendar calendar;
  QTemporaryDir backup;
  // Declared after the calendar and the backup folder, so it is destroyed before both.
  Form1 w(calendar, backup.path().toStdString());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QCheckBox& checkJ = *w.Controls().CheckJ;
  // Switching the day off asks nothing of the clock; switching it on asks for today.
  QTest::mouseClick(&checkJ, Qt::LeftButton);
  ASSERT_FALSE(checkJ.isChecked());

  // Drops whatever earlier code left in the list, so the count below covers these clicks alone.
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg) warnings.append(text);
      });
  // The day is off at this point. The first click switches it on and throws the runtime_error, the
  // second switches it off without the clock, and the third switches it on and throws the int: two
  // warnings from three clicks.
  calendar.failure = FailingCalendar::Failure::kStdException;
  QTest::mouseClick(&checkJ, Qt::LeftButton);
  QTest::mouseClick(&checkJ, Qt::LeftButton);
  calendar.failure = FailingCalendar::Failure::kOther;
  QTest::mouseClick(&checkJ, Qt::LeftButton);
  // Put back before the assertions, because a fatal one returns at once and would leave the
  // handler installed for later tests.
  qInstallMessageHandler(previous);

  ASSERT_EQ(warnings.size(), 2) << warnings.join(" | ").toStdString();
  EXPECT_TRUE(warnings[0].contains("the clock is gone")) << warnings[0].toStdString();
  EXPECT_TRUE(warnings[1].contains("unknown")) << warnings[1].toStdString();
  // The window goes on: the next handler runs whole.
  calendar.failure = FailingCalendar::Failure::kNone;
  // The failed click still left the box checked, so it takes one click to switch the day off and
  // another to switch it on.
  QTest::mouseClick(&checkJ, Qt::LeftButton);
  QTest::mouseClick(&checkJ, Qt::LeftButton);
  EXPECT_TRUE(checkJ.isChecked());
  // The spinner already stands at 5 and raises no change, so the two-digit form stays.
  EXPECT_EQ(w.Controls().TxtJour->text(), "05");
}

}  // namespace
}  // namespace ordalis::test
