/*
 * Presents a StatusBox to a screen reader as text whose unit is the line between two breaks, not
 * Qt's text block. Offsets are document positions from 0 to characterCount(). The three line
 * queries take their bounds from LineAt and their characters from text(start, end), and leave
 * other boundary types to Qt's own methods. Nothing is cached: answers come from the box's
 * document and cursor as they stand.
 */
#include "ui/status_box_lines.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "toolkit/status_box.h"

namespace ordalis {
namespace {

// Qt marks the end of a block with a paragraph separator and a break inside one with a line
// separator.
bool IsLineBreak(QChar c) {
  return c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == u'\n';
}

}  // namespace

StatusBoxLines::StatusBoxLines(StatusBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

StatusBox& StatusBoxLines::Box() const { return *static_cast<StatusBox*>(widget()); }

void* StatusBoxLines::interface_cast(QAccessible::InterfaceType type) {
  // The caller gets a bare void*, so the cast must come first: the text interface may lie at
  // another address than this.
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString StatusBoxLines::text(QAccessible::Text which) const {
  if (which == QAccessible::Value) return text(0, characterCount());
  return QAccessibleWidget::text(which);
}

QAccessible::State StatusBoxLines::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.multiLine = true;
  state.readOnly = Box().isReadOnly();
  state.editable = !Box().isReadOnly();
  state.selectableText = true;
  return state;
}

QString StatusBoxLines::text(int start, int end) const {
  const int count = characterCount();
  start = qBound(0, start, count);
  // A negative end means the end of the text, and an end before start gives an empty text: of 5
  // characters, (3, -1) reads 3 to 5 and (4, 2) reads nothing.
  end = end < 0 ? count : qBound(start, end, count);
  QTextCursor cursor(Box().document());
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  QString said = cursor.selectedText();
  // One character replaces one, so offsets into the result still match the document.
  for (QChar& c : said) {
    if (IsLineBreak(c)) c = u'\n';
  }
  return said;
}

// Qt counts the last block's separator too, so an empty document has 1 character there and 0 here.
int StatusBoxLines::characterCount() const { return Box().document()->characterCount() - 1; }

QString StatusBoxLines::textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                                     int* end) const {
  if (type != QAccessible::LineBoundary) {
    return QAccessibleTextInterface::textAtOffset(offset, type, start, end);
  }
  LineAt(qBound(0, offset, characterCount()), start, end);
  return text(*start, *end);
}

QString StatusBoxLines::textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                                         int* end) const {
  if (type != QAccessible::LineBoundary) {
    return QAccessibleTextInterface::textBeforeOffset(offset, type, start, end);
  }
  int lineStart = 0;
  int lineEnd = 0;
  LineAt(qBound(0, offset, characterCount()), &lineStart, &lineEnd);
  if (lineStart == 0) {
    *start = *end = -1;
    return {};
  }
  LineAt(lineStart - 1, start, end);
  return text(*start, *end);
}

QString StatusBoxLines::textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                                        int* end) const {
  if (type != QAccessible::LineBoundary) {
    return QAccessibleTextInterface::textAfterOffset(offset, type, start, end);
  }
  int lineStart = 0;
  int lineEnd = 0;
  LineAt(qBound(0, offset, characterCount()), &lineStart, &lineEnd);
  if (lineEnd >= characterCount() || lineEnd == lineStart) {
    *start = *end = -1;
    return {};
  }
  // A line's end takes in its break, so it is already the next line's first character.
  LineAt(lineEnd, start, end);
  return text(*start, *end);
}

// The document keeps a few lines to a block, joined by line separators.
void StatusBoxLines::LineAt(int offset, int* start, int* end) const {
  const QTextBlock block = Box().document()->findBlock(offset);
  if (!block.isValid()) {
    *start = *end = offset;
    return;
  }
  const QString lines = block.text();
  const int first = block.position();
  // On the block's own separator this is the length of its text, one past its last character.
  const int inBlock = qBound(0, offset - first, static_cast<int>(lines.size()));
  int from = inBlock;
  while (from > 0 && !IsLineBreak(lines[from - 1])) --from;
  // An offset on a break belongs to the line it ends, since this scan stops there at once. For a
  // last line at 3 to 5, the end comes to 6 and is brought back to 5.
  int to = inBlock;
  while (to < lines.size() && !IsLineBreak(lines[to])) ++to;
  *start = first + from;
  // The break that ends the line is part of it; the last block has none.
  *end = std::min(first + to + 1, characterCount());
}

int StatusBoxLines::cursorPosition() const { return Box().textCursor().position(); }

void StatusBoxLines::setCursorPosition(int position) {
  QTextCursor cursor = Box().textCursor();
  cursor.setPosition(qBound(0, position, characterCount()));
  // textCursor() gives a copy, so the move shows only once it is set back.
  Box().setTextCursor(cursor);
}

int StatusBoxLines::selectionCount() const { return Box().textCursor().hasSelection() ? 1 : 0; }

void StatusBoxLines::selection(int index, int* start, int* end) const {
  *start = *end = 0;
  const QTextCursor cursor = Box().textCursor();
  if (index != 0 || !cursor.hasSelection()) return;
  *start = cursor.selectionStart();
  *end = cursor.selectionEnd();
}

void StatusBoxLines::addSelection(int start, int end) { setSelection(0, start, end); }

void StatusBoxLines::removeSelection(int) {
  QTextCursor cursor = Box().textCursor();
  cursor.clearSelection();
  Box().setTextCursor(cursor);
}

void StatusBoxLines::setSelection(int, int start, int end) {
  QTextCursor cursor = Box().textCursor();
  // The anchor goes to start and the caret to end.
  cursor.setPosition(qBound(0, start, characterCount()));
  cursor.setPosition(qBound(0, end, characterCount()), QTextCursor::KeepAnchor);
  Box().setTextCursor(cursor);
}

QRect StatusBoxLines::characterRect(int offset) const {
  QTextCursor cursor(Box().document());
  cursor.setPosition(qBound(0, offset, characterCount()));
  const QRect place = Box().cursorRect(cursor);
  return QRect(Box().viewport()->mapToGlobal(place.topLeft()), place.size());
}

int StatusBoxLines::offsetAtPoint(const QPoint& point) const {
  const QPoint inside = Box().viewport()->mapFromGlobal(point);
  // Qt would otherwise give the nearest character for a point outside.
  if (!Box().viewport()->rect().contains(inside)) return -1;
  return Box().cursorForPosition(inside).position();
}

void StatusBoxLines::scrollToSubstring(int, int) {}

QString StatusBoxLines::attributes(int offset, int* start, int* end) const {
  const int count = characterCount();
  // The whole text is one run: of 5 characters, offset 2 gives 0 to 5, and offset 5 an empty run
  // at 5.
  const bool inside = offset >= 0 && offset < count;
  *start = inside ? 0 : offset;
  *end = inside ? count : offset;
  return {};
}

}  // namespace ordalis
