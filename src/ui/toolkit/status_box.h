// A multi-line text box that keeps its text exactly as the program writes it,
// line ends "\r\n" included, shows it as lines and lets the user type into it.
// Appending costs the same however long the text has grown.
#pragma once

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
  void SetText(const QString& text);
  void AppendText(const QString& text);

 private:
  void Flush();
  void TakeUserEdit();
  // Display form of a piece of the exact text; a "\r" that ended the previous
  // piece has already made its line break.
  QString ForDisplay(const QString& piece);

  QString text_;
  // Appended to text_ but not yet shown: the screen follows once per frame, so
  // a run that appends a line per timer tick does not lay the box out per tick.
  QString pending_;
  bool shownEndsInCr_ = false;
  bool writing_ = false;
  QTimer flushTimer_;
};

}  // namespace ordalis
