/*
 * Hands Qt's French texts to the application in two steps, load then install; if either fails, the
 * translator is deleted rather than left with its parent.
 */
#include "ui/qt_french.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

namespace ordalis {

QTranslator* SpeakQtInFrench(QCoreApplication& application) {
  auto* translator = new QTranslator(&application);
  if (!translator->load(QStringLiteral("qtbase_fr"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  return translator;
}

}  // namespace ordalis
