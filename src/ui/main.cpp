// Opens the window on the folder given, else on the process's current folder,
// with the criteria set to today; the backup folder lies beside the executable
// when run from its own folder, in the user's pictures folder when installed or
// when that is unwritable. A second start on the same display, saving into the
// same folder, brings the open window to the front instead, on the folder given;
// with no display it says so; the end of the
// session closes it as its quit button does, and the program then ends at once,
// whatever its devices do.
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocalServer>
#include <QMessageLogContext>
#include <QtGlobal>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "backup/backup_location.h"
#include "ordalis_version.h"
#include "selection/system_calendar.h"
#include "toolkit/quit_signals.h"
#include "ui/command_line.h"
#include "ui/form1.h"
#include "ui/one_window.h"
#include "ui/qt_french.h"
#include "ui/window_manager.h"

namespace {

int Say(const std::string& text, std::FILE* where, int status) {
  std::fputs(text.c_str(), where);
  return std::fflush(where) == 0 ? status : 1;
}

// Qt's own messages, passed on, but for the one with which it would abort when
// it finds no display it can use: the program ends with a word of its own and
// status 1, as for any other start it cannot make. Nothing is open yet.
QtMessageHandler qtHandler = nullptr;
ordalis::Language language = ordalis::Language::kEnglish;
void NoAbortWithoutADisplay(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (qtHandler != nullptr) qtHandler(type, context, text);
  if (type == QtFatalMsg) {
    Say(ordalis::DisplayRefusedText(language), stderr, 1);
    std::_Exit(1);
  }
}

std::string CurrentFolder() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::string() : current.string();
}

}  // namespace

int main(int argc, char* argv[]) {
  language = ordalis::MessagesLanguage(
      {.all = std::getenv("LC_ALL"), .messages = std::getenv("LC_MESSAGES"), .lang = std::getenv("LANG")});
  // Before Qt looks for a display.
  switch (ordalis::ReadCommandLine(argc, argv)) {
    case ordalis::CommandLineAsks::kHelp:
      return Say(ordalis::HelpText(language), stdout, 0);
    case ordalis::CommandLineAsks::kVersion:
      return Say(ordalis::VersionText(), stdout, 0);
    case ordalis::CommandLineAsks::kWindow:
      break;
  }

  // Qt is shown the options alone; it takes its own off them and leaves the rest.
  int qtArgc = ordalis::OptionsEnd(argc, argv);
  const std::vector<std::string> afterOptions(argv + std::min(qtArgc + 1, argc), argv + argc);
  std::vector<char*> qtArgv(argv, argv + qtArgc);
  qtArgv.push_back(nullptr);

  // Before Qt aborts for want of one.
  if (!ordalis::DisplayNamed(qtArgc, qtArgv.data(),
                             {.platform = std::getenv("QT_QPA_PLATFORM"),
                              .display = std::getenv("DISPLAY"),
                              .waylandDisplay = std::getenv("WAYLAND_DISPLAY")})) {
    return Say(ordalis::NoDisplayText(language), stderr, 1);
  }
  // Read before Qt takes it off the command line.
  const std::string displayArgument = ordalis::DisplayArgument(qtArgc, qtArgv.data());
  qtHandler = qInstallMessageHandler(NoAbortWithoutADisplay);
  QApplication app(qtArgc, qtArgv.data());
  qInstallMessageHandler(qtHandler);
  // The window's class for the desktop, whatever name the program was started by.
  QCoreApplication::setApplicationName(QStringLiteral("ordalis"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ORDALIS_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("org.ordalis.Ordalis"));
  // By their bytes, which a folder's name may need whole.
  const ordalis::CommandLineFolder asked =
      ordalis::FolderOf(std::vector<std::string>(qtArgv.begin() + 1, qtArgv.begin() + qtArgc), afterOptions,
                        CurrentFolder(), language);
  if (!asked.message.empty()) return Say(asked.message, stderr, 2);
  ordalis::SpeakQtInFrench(app);

  const auto encoded = [](const QString& path) { return QFile::encodeName(path).toStdString(); };
  const std::string programFolder = encoded(QCoreApplication::applicationDirPath());
  QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (pictures.isEmpty()) pictures = QDir::homePath();
  const bool installed =
      ordalis::IsInstalled(programFolder, ORDALIS_INSTALL_BINDIR, ORDALIS_BIN_TO_DESKTOP_ENTRY);
  const std::string backupFolder =
      ordalis::BackupFolderFor(programFolder, installed, encoded(pictures));

  // One window per display and backup folder: a start on another display, or
  // one that saves elsewhere, opens its own.
  QString xDisplay = QString::fromLocal8Bit(displayArgument);
  if (xDisplay.isEmpty()) xDisplay = qEnvironmentVariable("DISPLAY");
  const QString display = ordalis::OneWindow::DisplayName(QGuiApplication::platformName(), xDisplay,
                                                          qEnvironmentVariable("WAYLAND_DISPLAY"));
  ordalis::OneWindow oneWindow(ordalis::OneWindow::SocketPathFor(display, backupFolder));
  switch (oneWindow.Take(asked.folder)) {
    case ordalis::OneWindow::Start::kAlreadyOpen:
      return 0;
    case ordalis::OneWindow::Start::kNotAnswering:
      return Say(ordalis::NotAnsweringText(language), stderr, 1);
    case ordalis::OneWindow::Start::kFirst:
      break;
  }

  const ordalis::SystemCalendar calendar;
  ordalis::Form1 form(calendar, backupFolder);
  QObject::connect(&oneWindow, &ordalis::OneWindow::ComeForward, &form,
                   [&form] { ordalis::BringToFront(form); });
  QObject::connect(&oneWindow, &ordalis::OneWindow::FolderAsked, &form,
                   [&form](const QByteArray& folder) { form.OpenFolder(folder.toStdString()); });
  if (!asked.folder.empty()) form.OpenFolder(asked.folder);
  // A logout or a kill ends the window as its cross does: a save under way stops
  // before its next copy.
  const ordalis::QuitSignals quitSignals;
  QObject::connect(&quitSignals, &ordalis::QuitSignals::Received, &form, &QWidget::close);
  form.show();
  ordalis::AskForTheKeyboard(form);
  const int status = app.exec();

  // The window has gone; threads that a device holds (a photo's read, a
  // folder's listing, a drive's size, a save's step) may still wait on it.
  // Each owns what it uses, and the process ends here at once rather than run
  // its destructors beside them: the system lets each thread go when its device
  // answers. What a save counted is on its device already; a copy left under a
  // temporary name goes with the next save.
  form.hide();
  QGuiApplication::sync();
  QLocalServer::removeServer(oneWindow.SocketPath());
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
