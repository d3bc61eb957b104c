// What a screen reader says of the window: a French name and description for
// each control, the count read with its caption as one value and announced as
// it changes, and the name's decorative double left out.
#pragma once

#include <QObject>
#include <QString>

class QEvent;
class QLabel;
class QWidget;

namespace ordalis {

struct Form1Controls;

// The count and its caption, said as one value ("5 photos sélectionnées"). The
// name follows what is drawn, once per frame, so that a run keeping a photo per
// tick does not flood the screen reader; Qt announces each new name.
class CountVoice final : public QObject {
  Q_OBJECT

 public:
  // A child of the count; it follows both labels.
  CountVoice(QLabel& count, QLabel& caption);

 signals:
  void Announced(const QString& said);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString Said() const;
  void Follow();

  QLabel& count_;
  QLabel& caption_;
};

// Once, after the controls are built and before the window is shown.
void NameForScreenReaders(QWidget& window, const Form1Controls& controls);

}  // namespace ordalis
