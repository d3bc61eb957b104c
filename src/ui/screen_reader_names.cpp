#include "ui/screen_reader_names.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLatin1StringView>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QRect>
#include <QRegularExpression>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <array>
#include <memory>
#include <string_view>
#include <utility>

#include "backup/save.h"
#include "toolkit/dir_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/file_list.h"
#include "toolkit/run_timer.h"
#include "toolkit/status_box.h"
#include "ui/form1.h"
#include "ui/layout.h"
#include "ui/status_box_lines.h"

namespace ordalis {
namespace {

struct NameRow {
  QWidget* (*control)(const Form1Controls&);
  std::string_view name;  // empty: the control's own text names it
  std::string_view description;
};

// The arrows' descriptions and the count's name follow what the window shows;
// they are set below, not here.
constexpr std::array kNames = {
    NameRow{ControlAt<&Form1Controls::Drive1>, "Lecteur",
            "Lecteur où se trouve le dossier des photos"},
    NameRow{ControlAt<&Form1Controls::Dir1>, "Dossiers",
            "Dossier des photos : Entrée ouvre le dossier choisi"},
    NameRow{ControlAt<&Form1Controls::File1>, "Photos du dossier",
            "Photos JPEG du dossier, lues une à une par le tri"},
    NameRow{ControlAt<&Form1Controls::TxtJour>, "Jour", "Jour de prise de vue cherché"},
    NameRow{ControlAt<&Form1Controls::VScrollJ>, "Jour", ""},
    NameRow{ControlAt<&Form1Controls::CheckJ>, "Critère jour",
            "Coché : le tri ne garde que les photos de ce jour"},
    NameRow{ControlAt<&Form1Controls::TxtMois>, "Mois", "Mois de prise de vue cherché"},
    NameRow{ControlAt<&Form1Controls::VScrollM>, "Mois", ""},
    NameRow{ControlAt<&Form1Controls::TxtAnnee>, "Année", "Année de prise de vue cherchée"},
    NameRow{ControlAt<&Form1Controls::VScrollA>, "Année", ""},
    NameRow{ControlAt<&Form1Controls::CheckM>, "Critère mois",
            "Coché : le tri ne garde que les photos de ce mois"},
    NameRow{ControlAt<&Form1Controls::CheckA>, "Critère année",
            "Coché : le tri ne garde que les photos de cette année"},
    NameRow{ControlAt<&Form1Controls::CmdTri>, "",
            "Lit les photos du dossier et garde celles prises à la date choisie"},
    NameRow{ControlAt<&Form1Controls::CmdEnregistre>, "",
            "Vide le dossier Sauvegarde Ordalis et y copie les photos sélectionnées"},
    NameRow{ControlAt<&Form1Controls::TxtDate>, "Dates des photos sélectionnées",
            "Dates des photos gardées par le tri, puis le résultat de l'enregistrement"},
    NameRow{ControlAt<&Form1Controls::Cmdquit>, "Quitter", "Ferme Ordalis'"},
    NameRow{ControlAt<&Form1Controls::LblNbrphot>, "",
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

// Qt gives each character of a box a text-attribute run of its own, empty
// (from the offset to the offset); Orca joins the runs it is given and reads the
// box's line up to the last run's end, one character short ("1" for "16",
// "décembr", "202"). The texts read whole are one run from their first
// character to their last.
void OneRun(int offset, int count, int* start, int* end) {
  const bool inside = offset >= 0 && offset < count;
  *start = inside ? 0 : offset;
  *end = inside ? count : offset;
}

// The characters of text from start to end (to its end when end is negative),
// both brought within it.
QString Span(const QString& text, int start, int end) {
  const int count = static_cast<int>(text.size());
  start = qBound(0, start, count);
  end = end < 0 ? count : qBound(start, end, count);
  return text.mid(start, end - start);
}

// Qt names a drop-down list by its current text on this platform, and its own
// name would never be heard; a list marked so is named by its accessible name,
// its current text being its value. Orca reads a drop-down list's value from
// its selected entry, which Qt cannot tell it here, or else from its text: the
// current drive is given as the list's text.
constexpr char kNamedList[] = "ordalisNamedList";

class NamedList final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit NamedList(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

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

  // The text: the current drive, read only, never selected.
  QString text(int start, int end) const override { return Span(List().currentText(), start, end); }
  int characterCount() const override { return static_cast<int>(List().currentText().size()); }
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  int selectionCount() const override { return 0; }
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    OneRun(offset, characterCount(), start, end);
    return {};
  }

 private:
  QComboBox& List() const { return *static_cast<QComboBox*>(widget()); }
};

// A box marked so is read whole, as one run, and says the rest as Qt does for a
// box that shows a value: its text, its caret and its selection.
constexpr char kReadWhole[] = "ordalisReadWhole";

class WholeValueBox final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit WholeValueBox(QLineEdit* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text which) const override {
    if (which == QAccessible::Value) return Box().text();
    return QAccessibleWidget::text(which);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = Box().isReadOnly();
    state.editable = !Box().isReadOnly();
    state.selectableText = true;
    return state;
  }

  QString text(int start, int end) const override { return Span(Box().text(), start, end); }
  int characterCount() const override { return static_cast<int>(Box().text().size()); }
  int cursorPosition() const override { return Box().cursorPosition(); }
  void setCursorPosition(int position) override { Box().setCursorPosition(position); }
  int selectionCount() const override { return Box().hasSelectedText() ? 1 : 0; }
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !Box().hasSelectedText()) return;
    *start = Box().selectionStart();
    *end = *start + static_cast<int>(Box().selectedText().size());
  }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override { Box().deselect(); }
  void setSelection(int, int start, int end) override { Box().setSelection(start, end - start); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    OneRun(offset, characterCount(), start, end);
    return {};
  }

 private:
  QLineEdit& Box() const { return *static_cast<QLineEdit*>(widget()); }
};

// A list that scrolls has parts of its own that Qt makes its children: the
// holders of its bars, the pane its entries are drawn on, its header (hidden,
// with parts of its own). A list counts only its entries as its children,
// though, and each question a screen reader asks about such a part prints "Fix
// my children" or "invalid child". A part says it stands in the window, as it
// does on screen; the window does not count it among its own and asks nothing
// of it.
class ListPart final : public QAccessibleWidget {
 public:
  explicit ListPart(QWidget* part) : QAccessibleWidget(part, QAccessible::Client) {}
  // Past the list, and past a list holding the list (a header holds parts too).
  QAccessibleInterface* parent() const override {
    QWidget* outside = widget()->parentWidget();
    while (outside != nullptr && qobject_cast<QAbstractItemView*>(outside) != nullptr) {
      outside = outside->parentWidget();
    }
    return outside == nullptr ? nullptr : QAccessible::queryAccessibleInterface(outside);
  }
};

bool IsListPart(QObject* object) {
  if (qobject_cast<QAbstractItemView*>(object->parent()) == nullptr) return false;
  return qobject_cast<QHeaderView*>(object) != nullptr ||
         (object->objectName().startsWith(QLatin1StringView("qt_scrollarea_")) &&
          object->isWidgetType());
}

// The news, as a notification named by its news.
class NewsInterface final : public QAccessibleWidget {
 public:
  explicit NewsInterface(QWidget* voice) : QAccessibleWidget(voice, QAccessible::Notification) {}
};

QAccessibleInterface* MarkedControls(const QString& className, QObject* object) {
  if (object == nullptr) return nullptr;
  if (auto* voice = qobject_cast<NewsVoice*>(object)) return new NewsInterface(voice);
  if (IsListPart(object)) return new ListPart(static_cast<QWidget*>(object));
  if (auto* box = qobject_cast<StatusBox*>(object)) return new StatusBoxLines(box);
  if (className == QLatin1StringView("QLineEdit") && object->property(kReadWhole).toBool()) {
    return new WholeValueBox(static_cast<QLineEdit*>(object));
  }
  if (className == QLatin1StringView("QLabel") && object->property(kUnsaid).toBool()) {
    return new UnsaidLabel(static_cast<QWidget*>(object));
  }
  if (className == QLatin1StringView("QComboBox") && object->property(kNamedList).toBool()) {
    return new NamedList(static_cast<QComboBox*>(object));
  }
  return nullptr;
}

void InstallFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(MarkedControls);
    return true;
  }();
  (void)installed;
}

// Qt makes a control's interface as soon as its text is first set; one made
// before the factory knew the control is dropped, and the next question makes
// it anew.
template <class Interface>
void Remake(QWidget& control) {
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&control);
  if (made != nullptr && dynamic_cast<Interface*>(made) == nullptr) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
}

template <class Interface>
void Mark(QWidget& control, const char* mark) {
  InstallFactory();
  control.setProperty(mark, true);
  Remake<Interface>(control);
}

void LeaveUnsaid(QLabel& label) {
  Mark<UnsaidLabel>(label, kUnsaid);
  // A name of its own, never said, keeps Qt from announcing each text the label
  // is given.
  label.setAccessibleName(label.objectName());
}
void NameByItsName(QComboBox& list) { Mark<NamedList>(list, kNamedList); }
void ReadWhole(QLineEdit& box) { Mark<WholeValueBox>(box, kReadWhole); }

// An arrow says the value as its box shows it ("mai", not 5).
void DescribeByItsBox(QScrollBar& arrows, QLineEdit& box) {
  arrows.setAccessibleDescription(box.text());
  QObject::connect(&box, &QLineEdit::textChanged, &arrows,
                   [&arrows](const QString& text) { arrows.setAccessibleDescription(text); });
}

QString FirstLine(const QString& text) {
  const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
  return (end < 0 ? text : text.left(end)).trimmed();
}

}  // namespace

NewsVoice::NewsVoice(QWidget& home) : QWidget(&home) {
  InstallFactory();
  setObjectName(QStringLiteral("NewsVoice"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(0, 0, 0, 0);
  setVisible(false);
}

// Hidden and shown again, so that the same news twice is told twice.
void NewsVoice::Tell(const QString& news) {
  setVisible(false);
  setAccessibleName(news);
  setVisible(true);
  emit Told(news);
}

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
  InstallFactory();
  Remake<StatusBoxLines>(*controls.TxtDate);
  for (QLineEdit* box : {controls.TxtJour, controls.TxtMois, controls.TxtAnnee}) ReadWhole(*box);
  for (QAbstractItemView* list : window.findChildren<QAbstractItemView*>()) {
    for (QWidget* part : list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (IsListPart(part)) Remake<ListPart>(*part);
    }
  }
  // The product's name is drawn twice, the light copy as the dark one's edge.
  LeaveUnsaid(*controls.Label2);
  LeaveUnsaid(*controls.Label4);
  new CountVoice(*controls.LblNbrphot, *controls.Label4);
}

void TellNews(const Form1Controls& controls, const RunTimer& timer, const Save& save) {
  auto* voice = new NewsVoice(*controls.LblNbrphot);
  const auto* count = controls.LblNbrphot->findChild<CountVoice*>();
  if (count == nullptr) return;
  // Only the run that Trier started is news at its end: a run already walked
  // walks again a folder chosen later (a change of drive or of folder), and its
  // end then tells nothing the user asked for.
  auto asked = std::make_shared<bool>(false);
  QObject::connect(controls.CmdTri, &QPushButton::clicked, voice, [asked] { *asked = true; });
  QObject::connect(&timer, &RunTimer::walked, voice, [voice, count, asked] {
    if (!std::exchange(*asked, false)) return;
    voice->Tell(count->Said());
  });
  const StatusBox* status = controls.TxtDate;
  QObject::connect(&save, &Save::finished, voice, [voice, count, status, asked] {
    *asked = false;
    const QString outcome = FirstLine(status->Text());
    voice->Tell(outcome.isEmpty() ? count->Said() : count->Said() + QStringLiteral(". ") + outcome);
  });
}

}  // namespace ordalis
