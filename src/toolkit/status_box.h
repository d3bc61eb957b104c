// A multi-line text box that keeps its text exactly as the program writes it,
// line ends "\r\n" included, shows it as lines and lets the user type into it.
// Appending costs the same however long the text has grown.
#pragma once

#include <QFont>
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>

namespace ordalis {

class StatusBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit StatusBox(QWidget* parent = nullptr);

  // The exact text: what the program wrote, with the user's typing merged in,
  // every line break the user made written "\r\n".
  const QString& Text() const { return text_; }
  // A whole new text is shown from its top, so that its first line is read first.
  void SetText(const QString& text);
  // Appended lines are followed: the newest stays in view unless the user has
  // scrolled away from the end.
  void AppendText(const QString& text);
  // A message of its own: it starts a line of its own, never glued to a text
  // that did not end its last line.
  void AppendLine(const QString& line);

  // Puts what was appended since the last drawing on the screen; the window
  // calls it as it draws, so the box is never a frame behind the rest.
  void ShowPending();
  bool HasPending() const { return !pending_.isEmpty(); }

 private:
  void TakeUserEdit();
  // Display form of a piece of the exact text; a "\r" that ended the previous
  // piece has already made its line break.
  QString ForDisplay(const QString& piece);
  void FitToView();
  void SetDocumentFont(const QFont& font);
  void TellTheScrollBarTheTextChanged();

  QString text_;
  // Appended to text_ but not yet shown: the screen follows once per frame, so
  // a run that appends a line per timer tick does not lay the box out per tick.
  QString pending_;
  bool shownEndsInCr_ = false;
  bool writing_ = false;
  bool followEnd_ = true;
  QTimer flushTimer_;
};

}  // namespace ordalis
