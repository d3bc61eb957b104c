// What a screen reader learns of the window through Qt's accessibility: a French
// name for every control it can reach, the count as one value announced as it
// changes, and the arrows' values as their boxes show them.
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

#include "qstring_print.h"
#include "shown_window.h"
#include "toolkit/dir_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/file_list.h"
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

}  // namespace
}  // namespace ordalis::test
