#include "ui/screen_reader_names.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLatin1StringView>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <array>
#include <string_view>

#include "toolkit/dir_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/file_list.h"
#include "toolkit/status_box.h"
#include "ui/form1.h"

namespace ordalis {
namespace {

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

template <auto kMember>
QWidget* ControlOf(const Form1Controls& controls) {
  return controls.*kMember;
}

struct NameRow {
  QWidget* (*control)(const Form1Controls&);
  std::string_view name;  // empty: the control's own text names it
  std::string_view description;
};

// The arrows' descriptions and the count's name follow what the window shows;
// they are set below, not here.
constexpr std::array kNames = {
    NameRow{ControlOf<&Form1Controls::Drive1>, "Lecteur",
            "Lecteur où se trouve le dossier des photos"},
    NameRow{ControlOf<&Form1Controls::Dir1>, "Dossiers",
            "Dossier des photos : Entrée ouvre le dossier choisi"},
    NameRow{ControlOf<&Form1Controls::File1>, "Photos du dossier",
            "Photos JPEG du dossier, lues une à une par le tri"},
    NameRow{ControlOf<&Form1Controls::TxtJour>, "Jour", "Jour de prise de vue cherché"},
    NameRow{ControlOf<&Form1Controls::VScrollJ>, "Jour", ""},
    NameRow{ControlOf<&Form1Controls::CheckJ>, "Critère jour",
            "Coché : le tri ne garde que les photos de ce jour"},
    NameRow{ControlOf<&Form1Controls::TxtMois>, "Mois", "Mois de prise de vue cherché"},
    NameRow{ControlOf<&Form1Controls::VScrollM>, "Mois", ""},
    NameRow{ControlOf<&Form1Controls::TxtAnnee>, "Année", "Année de prise de vue cherchée"},
    NameRow{ControlOf<&Form1Controls::VScrollA>, "Année", ""},
    NameRow{ControlOf<&Form1Controls::CheckM>, "Critère mois",
            "Coché : le tri ne garde que les photos de ce mois"},
    NameRow{ControlOf<&Form1Controls::CheckA>, "Critère année",
            "Coché : le tri ne garde que les photos de cette année"},
    NameRow{ControlOf<&Form1Controls::CmdTri>, "",
            "Lit les photos du dossier et garde celles prises à la date choisie"},
    NameRow{ControlOf<&Form1Controls::CmdEnregistre>, "",
            "Vide le dossier Sauvegarde Ordalis et y copie les photos sélectionnées"},
    NameRow{ControlOf<&Form1Controls::TxtDate>, "Dates des photos sélectionnées",
            "Dates des photos gardées par le tri, puis le résultat de l'enregistrement"},
    NameRow{ControlOf<&Form1Controls::Cmdquit>, "Quitter", "Ferme Ordalis'"},
    NameRow{ControlOf<&Form1Controls::LblNbrphot>, "",
            "Nombre de photos sélectionnées, ou enregistrées après un enregistrement"},
};

constexpr char kWindowName[] = "Ordalis'";
constexpr char kWindowDescription[] = "Tri de photos selon date de prise de vue";
// The count before any run, when the window shows no number.
constexpr char kNoCountYet[] = "Aucune photo sélectionnée";

// A label marked so is left out of what a screen reader walks: it repeats, or
// is part of, a text that another control says whole.
constexpr char kUnsaid[] = "ordalisUnsaid";

class UnsaidLabel final : public QAccessibleWidget {
 public:
  explicit UnsaidLabel(QWidget* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.invisible = true;
    return state;
  }
  QString text(QAccessible::Text) const override { return {}; }
};

// Qt names a drop-down list by its current text on this platform, and its own
// name would never be heard; a list marked so is named by its accessible name,
// its current text being its value.
constexpr char kNamedList[] = "ordalisNamedList";

class NamedList final : public QAccessibleWidget {
 public:
  explicit NamedList(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

  QString text(QAccessible::Text which) const override {
    if (which == QAccessible::Value) return List().currentText();
    return QAccessibleWidget::text(which);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = List().view()->isVisible();
    state.collapsed = !state.expanded;
    return state;
  }
  // Its one child is the list that drops down, so that its entries can be reached.
  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(List().view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr && child->object() == List().view() ? 0 : -1;
  }
  QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() << showMenuAction() << pressAction();
  }
  void doAction(const QString& action) override {
    if (action == showMenuAction() || action == pressAction()) {
      if (List().view()->isVisible()) {
        List().hidePopup();
      } else {
        List().showPopup();
      }
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  QComboBox& List() const { return *static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* MarkedControls(const QString& className, QObject* object) {
  if (object == nullptr) return nullptr;
  if (className == QLatin1StringView("QLabel") && object->property(kUnsaid).toBool()) {
    return new UnsaidLabel(static_cast<QWidget*>(object));
  }
  if (className == QLatin1StringView("QComboBox") && object->property(kNamedList).toBool()) {
    return new NamedList(static_cast<QComboBox*>(object));
  }
  return nullptr;
}

// Qt makes a control's interface as soon as its text is first set; one made
// before the mark is dropped, and the next question makes it anew, as marked.
template <class Interface>
void Mark(QWidget& control, const char* mark) {
  static const bool installed = [] {
    QAccessible::installFactory(MarkedControls);
    return true;
  }();
  (void)installed;
  control.setProperty(mark, true);
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&control);
  if (made != nullptr && dynamic_cast<Interface*>(made) == nullptr) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
}

void LeaveUnsaid(QLabel& label) {
  Mark<UnsaidLabel>(label, kUnsaid);
  // A name of its own, never said, keeps Qt from announcing each text the label
  // is given.
  label.setAccessibleName(label.objectName());
}
void NameByItsName(QComboBox& list) { Mark<NamedList>(list, kNamedList); }

// An arrow says the value as its box shows it ("mai", not 5).
void DescribeByItsBox(QScrollBar& arrows, QLineEdit& box) {
  arrows.setAccessibleDescription(box.text());
  QObject::connect(&box, &QLineEdit::textChanged, &arrows,
                   [&arrows](const QString& text) { arrows.setAccessibleDescription(text); });
}

}  // namespace

CountVoice::CountVoice(QLabel& count, QLabel& caption)
    : QObject(&count), count_(count), caption_(caption) {
  count_.installEventFilter(this);
  caption_.installEventFilter(this);
  Follow();
}

bool CountVoice::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::Paint) Follow();
  return false;
}

QString CountVoice::Said() const {
  const QString number = count_.text().trimmed();
  const QString words = caption_.isHidden() ? QString() : caption_.text().trimmed();
  if (number.isEmpty() && words.isEmpty()) return Text(kNoCountYet);
  if (number.isEmpty() || words.isEmpty()) return number + words;
  return number + QLatin1Char(' ') + words;
}

// A name set by hand also keeps Qt from announcing each text the count is given.
void CountVoice::Follow() {
  const QString said = Said();
  if (said == count_.accessibleName()) return;
  count_.setAccessibleName(said);
  emit Announced(said);
}

void NameForScreenReaders(QWidget& window, const Form1Controls& controls) {
  window.setAccessibleName(Text(kWindowName));
  window.setAccessibleDescription(Text(kWindowDescription));
  for (const NameRow& row : kNames) {
    QWidget* control = row.control(controls);
    if (!row.name.empty()) control->setAccessibleName(Text(row.name));
    if (!row.description.empty()) control->setAccessibleDescription(Text(row.description));
  }
  DescribeByItsBox(*controls.VScrollJ, *controls.TxtJour);
  DescribeByItsBox(*controls.VScrollM, *controls.TxtMois);
  DescribeByItsBox(*controls.VScrollA, *controls.TxtAnnee);

  NameByItsName(*controls.Drive1);
  // The product's name is drawn twice, the light copy as the dark one's edge.
  LeaveUnsaid(*controls.Label2);
  LeaveUnsaid(*controls.Label4);
  new CountVoice(*controls.LblNbrphot, *controls.Label4);
}

}  // namespace ordalis
