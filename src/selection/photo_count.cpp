#include "selection/photo_count.h"

#include <QLabel>
#include <QString>

namespace ordalis {
namespace {

// Letter for letter: the plural stands from the first kept photo on, one
// included, and after a save, even for one photo.
const QString kOnePhotoSelected = QStringLiteral("photo sélectionnée");
const QString kPhotosSelected = QStringLiteral("photos sélectionnées");
const QString kPhotosSaved = QStringLiteral("photos enregistrées");

}  // namespace

void PhotoCount::RunStarted() {
  caption_.setVisible(true);
  caption_.setText(kOnePhotoSelected);
  number_.setText(QStringLiteral("0"));
}

void PhotoCount::Selected(int count) {
  number_.setText(QString::number(count));
  caption_.setText(kPhotosSelected);
}

void PhotoCount::Saved(int count) {
  caption_.setText(kPhotosSaved);
  number_.setText(QString::number(count));
}

}  // namespace ordalis
