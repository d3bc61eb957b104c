// What a screen reader reads of the status box: its text with a line break
// where the program or the user wrote one, so that a line is read as it was
// written, whole, however narrow the box that wraps it.
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPoint>
#include <QRect>
#include <QString>

namespace ordalis {

class StatusBox;

// Every offset of this text is the document's position of the same character:
// a line break shown is one character, and is read as "\n".
class StatusBoxLines final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit StatusBoxLines(StatusBox* box);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QString text(QAccessible::Text which) const override;
  QAccessible::State state() const override;

  QString text(int start, int end) const override;
  int characterCount() const override;
  // Qt's own box gives the line as the box wraps it; here a line runs from one
  // line break to the next, its break included.
  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                       int* end) const override;
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                           int* end) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                          int* end) const override;

  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  int selectionCount() const override;
  void selection(int index, int* start, int* end) const override;
  void addSelection(int start, int end) override;
  void removeSelection(int index) override;
  void setSelection(int index, int start, int end) override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int start, int end) override;
  // One run for the whole text: Orca reads a line only as far as the runs it
  // is given reach.
  QString attributes(int offset, int* start, int* end) const override;

 private:
  StatusBox& Box() const;
  void LineAt(int offset, int* start, int* end) const;
};

}  // namespace ordalis
