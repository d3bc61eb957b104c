#include "toolkit/status_box.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include "toolkit/frame.h"

namespace ordalis {
namespace {

// The smallest a whole message may be written to fit the box.
constexpr qreal kSmallestPointSize = 7.0;
constexpr qreal kPointSizeStep = 0.25;

// A block of its own for every line costs the document more than a sort run
// spends reading the photo; lines shown together share blocks of a few lines,
// joined by line separators, which look the same and keep a block's layout small.
constexpr int kLinesPerBlock = 16;

void GroupLines(QString& shown, int linesInLastBlock) {
  int lines = linesInLastBlock;
  for (QChar& c : shown) {
    if (c != u'\n') continue;
    if (lines < kLinesPerBlock) {
      c = QChar::LineSeparator;
      ++lines;
    } else {
      lines = 1;
    }
  }
}

}  // namespace

StatusBox::StatusBox(QWidget* parent) : QPlainTextEdit(parent) {
  // Programmatic appends must not pile up in an undo history the user never asked for.
  setUndoRedoEnabled(false);
  // The user may type into the box, but Tab moves on to the next control.
  setTabChangesFocus(true);
  // A long path has no blank to break at; it is broken anywhere rather than
  // hidden past the right edge.
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  QTextOption option = document()->defaultTextOption();
  option.setAlignment(Qt::AlignHCenter);
  document()->setDefaultTextOption(option);
  // The box is small: its text keeps close to the frame.
  document()->setDocumentMargin(2);
  flushTimer_.setSingleShot(true);
  flushTimer_.setInterval(kFrameMilliseconds);
  connect(&flushTimer_, &QTimer::timeout, this, &StatusBox::ShowPending);
  // Only the user's own moves of the scroll bar (arrows, dragging, the wheel)
  // decide whether appended lines are followed.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
    const QScrollBar* bar = verticalScrollBar();
    followEnd_ = bar->sliderPosition() >= bar->maximum();
  });
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!writing_) TakeUserEdit();
  });
}

void StatusBox::SetText(const QString& text) {
  text_ = text;
  pending_.clear();
  flushTimer_.stop();
  shownEndsInCr_ = false;
  writing_ = true;
  setPlainText(ForDisplay(text_));
  FitToView();
  writing_ = false;
  verticalScrollBar()->setValue(verticalScrollBar()->minimum());
  followEnd_ = true;
}

// A message written whole (the save's) is read at a glance when all of it is in
// view: its font is made smaller, a little at a time, until it fits, but never
// below what stays legible; past that the scroll bar shows the rest.
void StatusBox::FitToView() {
  QFont fitted = font();
  SetDocumentFont(fitted);
  if (!isVisible()) return;
  while (verticalScrollBar()->maximum() > 0 &&
         fitted.pointSizeF() - kPointSizeStep >= kSmallestPointSize) {
    fitted.setPointSizeF(fitted.pointSizeF() - kPointSizeStep);
    SetDocumentFont(fitted);
  }
}

void StatusBox::SetDocumentFont(const QFont& font) {
  document()->setDefaultFont(font);
  TellTheScrollBarTheTextChanged();
}

// Lines laid out anew inside the same blocks leave the number of blocks as it
// was, and the scroll bar's range is then not told that the text changed.
void StatusBox::TellTheScrollBarTheTextChanged() {
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  emit layout->documentSizeChanged(layout->documentSize());
}

void StatusBox::AppendText(const QString& text) {
  text_ += text;
  pending_ += text;
  if (!flushTimer_.isActive()) flushTimer_.start();
}

void StatusBox::AppendLine(const QString& line) {
  if (!text_.isEmpty() && !text_.endsWith(u'\n') && !text_.endsWith(u'\r')) {
    AppendText(QStringLiteral("\r\n"));
  }
  AppendText(line);
}

void StatusBox::ShowPending() {
  flushTimer_.stop();
  if (pending_.isEmpty()) return;
  writing_ = true;
  QString shown = ForDisplay(pending_);
  GroupLines(shown, static_cast<int>(document()->lastBlock().text().count(QChar::LineSeparator)) + 1);
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(shown);
  writing_ = false;
  pending_.clear();
  TellTheScrollBarTheTextChanged();
  if (followEnd_) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void StatusBox::TakeUserEdit() {
  // The document holds everything shown; whatever is still pending goes after
  // it, since appends only ever extend the end.
  const QString shown = document()->toRawText();
  QString exact;
  exact.reserve(shown.size() + pending_.size() + 64);
  for (const QChar c : shown) {
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
      exact += QStringLiteral("\r\n");
    } else {
      exact += c;
    }
  }
  exact += pending_;
  text_ = exact;
  shownEndsInCr_ = false;
}

QString StatusBox::ForDisplay(const QString& piece) {
  QString shown;
  shown.reserve(piece.size());
  qsizetype i = 0;
  if (shownEndsInCr_ && !piece.isEmpty() && piece[0] == u'\n') i = 1;
  for (; i < piece.size(); ++i) {
    const QChar c = piece[i];
    if (c == u'\r') {
      shown += u'\n';
      if (i + 1 < piece.size() && piece[i + 1] == u'\n') ++i;
    } else {
      shown += c;
    }
  }
  if (!piece.isEmpty()) shownEndsInCr_ = piece.back() == u'\r';
  return shown;
}

}  // namespace ordalis
