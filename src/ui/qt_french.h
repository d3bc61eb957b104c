// Qt's own texts (the status box's right-click menu, its standard dialogs) in
// the window's language, from the translations that come with Qt.
#pragma once

class QCoreApplication;
class QTranslator;

namespace ordalis {

// Loads qtbase_fr.qm from Qt's translations folder into the application. Gives
// the translator, owned by the application, or nullptr when Qt's French is not
// installed: Qt's texts then stay in English.
QTranslator* SpeakQtInFrench(QCoreApplication& application);

}  // namespace ordalis
