// What a screen reader says of the window: a French name and description for
// each control, the count read with its caption as one value, the end of a run
// and of a save told without the focus moving, values read whole, and the
// name's decorative double left out.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

class QEvent;
class QLabel;

namespace ordalis {

struct Form1Controls;
class RunTimer;
class Save;

// The count and its caption, said as one value ("5 photos sélectionnées"). The
// name follows what is drawn, once per frame, so that a run keeping a photo per
// tick does not flood the screen reader; Qt announces each new name.
class CountVoice final : public QObject {
  Q_OBJECT

 public:
  // A child of the count; it follows both labels.
  CountVoice(QLabel& count, QLabel& caption);

  // As the labels stand now, drawn or not.
  QString Said() const;

 signals:
  void Announced(const QString& said);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Follow();

  QLabel& count_;
  QLabel& caption_;
};

// News told to a screen reader while the keyboard stays where the user put it:
// a notification that appears with the news as its name. Orca speaks a
// notification as it appears; a name changed on a control away from the focus
// it keeps to itself, and the focus moved to the count would take the user
// away from Trier.
class NewsVoice final : public QWidget {
  Q_OBJECT

 public:
  // A child of the control whose news it tells (the count), drawn nowhere,
  // hidden until its first news.
  explicit NewsVoice(QWidget& home);

  void Tell(const QString& news);

 signals:
  void Told(const QString& news);
};

// Once, after the controls are built and before the window is shown.
void NameForScreenReaders(QWidget& window, const Form1Controls& controls);

// Once the run's timer and the save exist: the end of a run tells the count,
// the end of a save the count and the outcome's first line.
void TellNews(const Form1Controls& controls, const RunTimer& timer, const Save& save);

}  // namespace ordalis
