/*
 * Alters the stored paths before emitting changed, so directly connected slots already see the new
 * count.
 */
#include "selection/selection.h"

#include <utility>

namespace ordalis {

Selection::Selection(QObject* parent) : QObject(parent) {}

void Selection::Clear() {
  paths_.clear();
  emit changed(0);
}

void Selection::Add(std::string path) {
  paths_.push_back(std::move(path));
  emit changed(Count());
}

}  // namespace ordalis
