// The program around the window: its command line and its languages, Qt's own
// texts in French, one window per user, and the keyboard's Enter and Space on
// the buttons.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "qstring_print.h"
#include "shown_window.h"
#include "toolkit/status_box.h"
#include "ui/command_line.h"
#include "ui/one_window.h"
#include "ui/qt_french.h"
#include "ui/window_manager.h"

namespace ordalis::test {
namespace {

struct ArgumentsCase {
  std::vector<const char*> arguments;
  CommandLineAsks asks;
};

TEST(CommandLine, HelpAndVersionAreAnsweredAndEverythingElseGoesToTheWindow) {
  const ArgumentsCase cases[] = {
      {{}, CommandLineAsks::kWindow},
      {{"--help"}, CommandLineAsks::kHelp},
      {{"-h"}, CommandLineAsks::kHelp},
      {{"--version"}, CommandLineAsks::kVersion},
      {{"--version", "--help"}, CommandLineAsks::kVersion},
      {{"-platform", "offscreen", "--help"}, CommandLineAsks::kHelp},
      {{"-platform", "offscreen"}, CommandLineAsks::kWindow},
      {{"--", "--version"}, CommandLineAsks::kWindow},
      {{"--versions"}, CommandLineAsks::kWindow},
  };
  for (const ArgumentsCase& c : cases) {
    std::vector<const char*> argv{"ordalis"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(ReadCommandLine(static_cast<int>(argv.size()), argv.data()), c.asks)
        << testing::PrintToString(c.arguments);
  }
  EXPECT_TRUE(VersionText().starts_with("ordalis ")) << VersionText();
  EXPECT_TRUE(VersionText().ends_with("\n"));
  EXPECT_TRUE(HelpText(Language::kEnglish).starts_with("usage: ordalis")) << HelpText(Language::kEnglish);
}

struct FolderCase {
  const char* name;
  std::vector<std::string> leftOptions;   // what Qt left of the options
  std::vector<std::string> afterOptions;  // after "--"
  std::string folder;
  std::string message;  // its beginning, in English
};

TEST(CommandLine, TakesOneFolderAndRefusesWhatItDoesNotKnow) {
  const std::string current = "/home/someone";
  const FolderCase cases[] = {
      {"none", {}, {}, "", ""},
      {"absolute", {"/media/STICK/DCIM"}, {}, "/media/STICK/DCIM", ""},
      {"relative, from the current folder", {"photos/2009"}, {}, "/home/someone/photos/2009", ""},
      {"with spaces and bytes that are not UTF-8", {"mes photos/\xE9t\xE9"}, {}, "/home/someone/mes photos/\xE9t\xE9", ""},
      {"a lone dash is a name", {"-"}, {}, "/home/someone/-", ""},
      {"after --, a name beginning with a dash", {}, {"-photos"}, "/home/someone/-photos", ""},
      {"after --, a name like an option", {}, {"--version"}, "/home/someone/--version", ""},
      {"an unknown option", {"--verbose"}, {}, "", "ordalis: unknown option: --verbose\n"},
      {"an unknown option beside a folder", {"/a", "-x"}, {}, "", "ordalis: unknown option: -x\n"},
      {"two folders", {"/a", "/b"}, {}, "", "ordalis: only one folder can be given; '/b' is one too many.\n"},
      {"two folders, one after --", {"/a"}, {"-b"}, "", "ordalis: only one folder can be given; '-b' is one too many.\n"},
  };
  for (const FolderCase& c : cases) {
    const CommandLineFolder read = FolderOf(c.leftOptions, c.afterOptions, current, Language::kEnglish);
    EXPECT_EQ(read.folder, c.folder) << c.name;
    EXPECT_TRUE(read.message.starts_with(c.message)) << c.name << ": " << read.message;
    EXPECT_EQ(read.message.empty(), c.message.empty()) << c.name << ": " << read.message;
  }
  // The current folder unknown (removed under the process): a relative name is
  // left to the window, which tells that it cannot be opened.
  EXPECT_EQ(FolderOf({"photos"}, {}, "", Language::kEnglish).folder, "photos");
  // Qt sees the options only.
  const std::vector<const char*> argv{"ordalis", "-platform", "offscreen", "--", "--help"};
  EXPECT_EQ(OptionsEnd(static_cast<int>(argv.size()), argv.data()), 3);
  EXPECT_EQ(OptionsEnd(3, argv.data()), 3);
}

struct LanguageCase {
  LocaleEnvironment environment;
  Language language;
};

// The first of LC_ALL, LC_MESSAGES and LANG that is set decides, an empty one
// counting as unset.
TEST(CommandLine, SpeaksFrenchUnderAFrenchLocale) {
  const LanguageCase cases[] = {
      {{}, Language::kEnglish},
      {{.lang = "fr_FR.UTF-8"}, Language::kFrench},
      {{.lang = "fr"}, Language::kFrench},
      {{.lang = "fr_CA"}, Language::kFrench},
      {{.lang = "fr@euro"}, Language::kFrench},
      {{.lang = "fy_NL.UTF-8"}, Language::kEnglish},
      {{.lang = "fra"}, Language::kEnglish},
      {{.lang = "C.UTF-8"}, Language::kEnglish},
      {{.messages = "fr_BE.UTF-8", .lang = "en_GB.UTF-8"}, Language::kFrench},
      {{.messages = "C", .lang = "fr_FR.UTF-8"}, Language::kEnglish},
      {{.all = "fr_FR.UTF-8", .messages = "C", .lang = "C"}, Language::kFrench},
      {{.all = "en_US.UTF-8", .messages = "fr_FR.UTF-8", .lang = "fr_FR.UTF-8"}, Language::kEnglish},
      {{.all = "", .messages = "", .lang = "fr_FR.UTF-8"}, Language::kFrench},
  };
  for (const LanguageCase& c : cases) {
    EXPECT_EQ(MessagesLanguage(c.environment), c.language)
        << (c.environment.all ? c.environment.all : "-") << " " << (c.environment.messages ? c.environment.messages : "-")
        << " " << (c.environment.lang ? c.environment.lang : "-");
  }
  // Every text has its French; the version is the same in both.
  EXPECT_TRUE(HelpText(Language::kFrench).starts_with("usage : ordalis [--help | --version] [--] [DOSSIER]\n"));
  EXPECT_EQ(FolderOf({"-x"}, {}, "/", Language::kFrench).message,
            "ordalis : option inconnue : -x\nVoir « ordalis --help » pour en savoir plus.\n");
  EXPECT_TRUE(FolderOf({"/a", "/b"}, {}, "/", Language::kFrench).message.starts_with("ordalis : un seul dossier"));
  EXPECT_TRUE(NoDisplayText(Language::kFrench).starts_with("ordalis : aucun écran"));
  EXPECT_TRUE(DisplayRefusedText(Language::kFrench).starts_with("ordalis : la fenêtre ne peut pas"));
  EXPECT_TRUE(NotAnsweringText(Language::kFrench).starts_with("ordalis : Ordalis est déjà ouvert"));
  EXPECT_NE(NoDisplayText(Language::kEnglish), NoDisplayText(Language::kFrench));
}

struct DisplayCase {
  const char* name;
  std::vector<const char*> arguments;
  DisplayEnvironment environment;
  bool named;
};

// Where Qt would abort for want of a display, the program knows it beforehand;
// wherever a display is named, or the platform needs none, it leaves it to Qt.
TEST(CommandLine, KnowsWhenNoDisplayIsNamed) {
  const DisplayCase cases[] = {
      {"nothing set", {}, {}, false},
      {"empty names", {}, {.platform = "", .display = "", .waylandDisplay = ""}, false},
      {"an X display", {}, {.display = ":0"}, true},
      {"a Wayland display", {}, {.waylandDisplay = "wayland-0"}, true},
      {"a display given to Qt", {"-display", ":1"}, {}, true},
      {"a display given to Qt with two dashes", {"--display", ":1"}, {}, true},
      {"X chosen", {}, {.platform = "xcb"}, false},
      {"Wayland chosen, with options", {}, {.platform = "wayland-egl:foo"}, false},
      {"X, then Wayland", {}, {.platform = "xcb;wayland"}, false},
      {"offscreen chosen", {}, {.platform = "offscreen"}, true},
      {"X, else offscreen", {}, {.platform = "xcb;offscreen"}, true},
      {"offscreen chosen on the command line", {"-platform", "offscreen"}, {}, true},
      {"the command line over the environment", {"-platform", "xcb"}, {.platform = "offscreen"}, false},
      {"the last of two platforms given", {"-platform", "xcb", "-platform", "vnc"}, {}, true},
      {"an option's name given as a value", {"-style", "-platform"}, {}, false},
  };
  for (const DisplayCase& c : cases) {
    std::vector<const char*> argv{"ordalis"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(DisplayNamed(static_cast<int>(argv.size()), argv.data(), c.environment), c.named) << c.name;
  }
}

// The status box's right-click menu is Qt's own.
TEST(QtInFrench, TheStatusBoxMenuSpeaksFrench) {
  QTranslator* french = SpeakQtInFrench(*QCoreApplication::instance());
  ASSERT_NE(french, nullptr) << "Qt's French (qtbase_fr.qm) is not installed";
  StatusBox box;
  const std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
  QStringList texts;  // as read, without the shortcut and its underline mark
  for (const QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts.append(action->text().section('\t', 0, 0).remove('&'));
  }
  QCoreApplication::removeTranslator(french);
  delete french;

  for (const char* french : {"Copier", "Coller", "Tout sélectionner"}) {
    EXPECT_TRUE(texts.contains(QString::fromUtf8(french))) << texts.join(" | ").toStdString();
  }
  EXPECT_FALSE(texts.contains("Copy"));
}

class OneWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
  // Another start, as another process makes it: its own thread, blocking calls.
  std::future<OneWindow::Start> StartAgain(std::string folder = {}) {
    return std::async(std::launch::async, [path = path_, folder] { return OneWindow(path).Take(folder); });
  }
  // A start that writes what it likes, then waits for the answer.
  std::future<bool> Send(QByteArray message) {
    return std::async(std::launch::async, [path = path_, message] {
      QLocalSocket socket;
      socket.connectToServer(path);
      if (!socket.waitForConnected(10000)) return false;
      socket.write(message);
      socket.waitForBytesWritten(10000);
      const bool answered = socket.waitForReadyRead(10000);
      socket.disconnectFromServer();
      return answered;
    });
  }
  template <class Answer>
  static bool Over(const std::future<Answer>& start) {
    return start.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

  QTemporaryDir folder_;
  QString path_ = folder_.filePath("ordalis-test");
};

TEST_F(OneWindowTest, ASecondStartAsksTheFirstToComeForwardAndEnds) {
  OneWindow first(path_);
  QSignalSpy asked(&first, &OneWindow::ComeForward);
  ASSERT_EQ(first.Take(), OneWindow::Start::kFirst);

  auto second = StartAgain();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Over(second); }, 10000));
  EXPECT_EQ(second.get(), OneWindow::Start::kAlreadyOpen);
  EXPECT_EQ(asked.count(), 1);

  auto third = StartAgain();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Over(third); }, 10000));
  EXPECT_EQ(third.get(), OneWindow::Start::kAlreadyOpen);
  EXPECT_EQ(asked.count(), 2);
  EXPECT_FALSE(QFileInfo::exists(path_ + ".lock")) << "the turn is given back";
}

// A start that holds the socket and never answers, hung: the next start, with a
// folder to pass, is told so in bounded time rather than opening a second window.
TEST_F(OneWindowTest, AStartThatDoesNotAnswerIsToldOf) {
  const int hung = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(hung, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray where = path_.toLocal8Bit();
  ASSERT_LT(static_cast<std::size_t>(where.size()), sizeof(address.sun_path));
  std::memcpy(address.sun_path, where.constData(), static_cast<std::size_t>(where.size()));
  ASSERT_EQ(::bind(hung, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(hung, 1), 0);

  auto next = StartAgain("/home/someone/photos");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Over(next); }, 30000));
  EXPECT_EQ(next.get(), OneWindow::Start::kNotAnswering);
  ::close(hung);
}

// The folder of a later start comes whole, by its bytes, after the call forward.
TEST_F(OneWindowTest, ASecondStartWithAFolderAsksForTheWindowOnIt) {
  OneWindow first(path_);
  QSignalSpy forward(&first, &OneWindow::ComeForward);
  QSignalSpy folders(&first, &OneWindow::FolderAsked);
  ASSERT_EQ(first.Take(), OneWindow::Start::kFirst);

  const std::string folder = "/home/someone/mes photos/-\xE9t\xE9 2009";
  auto second = StartAgain(folder);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Over(second) && folders.count() == 1; }, 10000));
  EXPECT_EQ(second.get(), OneWindow::Start::kAlreadyOpen);
  EXPECT_EQ(forward.count(), 1);
  EXPECT_EQ(folders.front().front().toByteArray().toStdString(), folder);
}

// A message that is not one folder's absolute path is ignored; the window still
// comes forward, and answers the next start.
TEST_F(OneWindowTest, AMalformedMessageIsIgnored) {
  OneWindow first(path_);
  QSignalSpy forward(&first, &OneWindow::ComeForward);
  QSignalSpy folders(&first, &OneWindow::FolderAsked);
  ASSERT_EQ(first.Take(), OneWindow::Start::kFirst);

  const QByteArray messages[] = {
      QByteArray("photos\0", 7),                                  // relative
      QByteArray("/a\0/b\0", 6),                                  // two
      "/" + QByteArray(OneWindow::kMessageBytes, 'n') + QByteArray(1, '\0'),  // too long
      "/" + QByteArray(3 * OneWindow::kMessageBytes, 'n'),                 // endless
  };
  for (const QByteArray& message : messages) {
    auto sent = Send(message);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Over(sent); }, 10000));
    EXPECT_TRUE(sent.get()) << "answered";
  }
  auto good = StartAgain("/good");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Over(good) && folders.count() > 0; }, 10000));
  EXPECT_EQ(good.get(), OneWindow::Start::kAlreadyOpen);
  EXPECT_EQ(forward.count(), 5);
  ASSERT_EQ(folders.count(), 1);
  EXPECT_EQ(folders.front().front().toByteArray(), QByteArray("/good"));

  // Where a message ends is read from it alone.
  EXPECT_EQ(OneWindow::FolderIn(QByteArray("/a b\0", 5)), QByteArray("/a b"));
  EXPECT_EQ(OneWindow::FolderIn(QByteArray("/", 1)), std::nullopt);
  EXPECT_EQ(OneWindow::FolderIn(QByteArray("", 0)), std::nullopt);
  EXPECT_TRUE(OneWindow::FolderIn("/" + QByteArray(OneWindow::kMessageBytes - 2, 'n') + QByteArray(1, '\0')));
}

// A start that crashed leaves its socket behind, with nobody listening.
TEST_F(OneWindowTest, TheSocketOfACrashedStartIsTakenOver) {
  const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(left, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray where = path_.toLocal8Bit();
  ASSERT_LT(static_cast<std::size_t>(where.size()), sizeof(address.sun_path));
  std::memcpy(address.sun_path, where.constData(), static_cast<std::size_t>(where.size()));
  ASSERT_EQ(::bind(left, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(left, 1), 0);
  ::close(left);
  ASSERT_TRUE(QFileInfo::exists(path_));

  OneWindow next(path_);
  QSignalSpy asked(&next, &OneWindow::ComeForward);
  EXPECT_EQ(next.Take(), OneWindow::Start::kFirst);
  auto after = StartAgain();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Over(after); }, 10000));
  EXPECT_EQ(after.get(), OneWindow::Start::kAlreadyOpen);
  EXPECT_EQ(asked.count(), 1);
}

TEST(OneWindowPath, IsTheUsersOwnAndNamesTheDisplayAndTheBackupFolder) {
  const std::string folder = "/home/someone/Images/Sauvegarde Ordalis";
  const QString path = OneWindow::SocketPathFor("x:0", folder);
  const QString name = QFileInfo(path).fileName();
  EXPECT_TRUE(name.startsWith("ordalis-" + QString::number(::getuid()) + "-x:0-")) << name.toStdString();
  EXPECT_EQ(path, OneWindow::SocketPathFor("x:0", folder)) << "the same start finds the same socket";

  // Each differs from the others, and stays within a socket's bounds even for
  // a folder far longer than they are.
  const std::string longFolder = "/media/someone/" + std::string(300, 'n') + "/Sauvegarde Ordalis";
  const std::vector<QString> paths{
      path,
      OneWindow::SocketPathFor("x:1", folder),
      OneWindow::SocketPathFor("wayland-0", folder),
      OneWindow::SocketPathFor("x:0", "/media/someone/STICK/Sauvegarde Ordalis"),
      OneWindow::SocketPathFor("x:0", folder + "/"),
      OneWindow::SocketPathFor("x:0", longFolder),
      OneWindow::SocketPathFor("x:0", longFolder + "2"),
      OneWindow::SocketPathFor("x/../../elsewhere:0", folder),
      OneWindow::SocketPathFor(QString(200, 'd'), folder),
      OneWindow::SocketPathFor(QString(200, 'd') + "e", folder),
  };
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_LT(paths[i].toLocal8Bit().size(), static_cast<qsizetype>(sizeof(sockaddr_un{}.sun_path))) << paths[i].toStdString();
    EXPECT_EQ(QFileInfo(paths[i]).absolutePath(), QFileInfo(path).absolutePath())
        << paths[i].toStdString() << ": a display's name takes the socket nowhere else";
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(paths[i], paths[j]);
  }
}

struct DisplayNameCase {
  const char* platform;
  const char* xDisplay;
  const char* waylandDisplay;
  const char* name;
};

// Screens of one X server are one display; each server, and each Wayland
// compositor, is a display of its own.
TEST(OneWindowPath, NamesTheDisplayTheWindowOpensOn) {
  const DisplayNameCase cases[] = {
      {"xcb", ":0", "", "x:0"},
      {"xcb", ":0.1", "", "x:0"},
      {"xcb", ":94", "wayland-1", "x:94"},
      {"xcb", "localhost:10.0", "", "xlocalhost:10"},
      {"xcb", "my.host:3", "", "xmy.host:3"},
      {"wayland", ":0", "wayland-1", "wayland-1"},
      {"wayland-egl", "", "", "wayland-0"},
      {"offscreen", ":0", "", "offscreen"},
  };
  for (const DisplayNameCase& c : cases) {
    EXPECT_EQ(OneWindow::DisplayName(c.platform, c.xDisplay, c.waylandDisplay), QString(c.name))
        << c.platform << " " << c.xDisplay << " " << c.waylandDisplay;
  }
}

// Two starts that save into two folders each keep a window of their own, and a
// start like either finds its own.
TEST(OneWindowPath, StartsThatSaveElsewhereEachHaveAWindow) {
  // Folders of this test's own, so that no other run of it meets its sockets.
  const QTemporaryDir place;
  ASSERT_TRUE(place.isValid());
  OneWindow first(OneWindow::SocketPathFor("offscreen", place.filePath("one/Sauvegarde Ordalis").toStdString()));
  OneWindow other(OneWindow::SocketPathFor("offscreen", place.filePath("two/Sauvegarde Ordalis").toStdString()));
  QSignalSpy firstAsked(&first, &OneWindow::ComeForward);
  QSignalSpy otherAsked(&other, &OneWindow::ComeForward);
  ASSERT_EQ(first.Take(), OneWindow::Start::kFirst);
  ASSERT_EQ(other.Take(), OneWindow::Start::kFirst);

  auto again = std::async(std::launch::async, [path = other.SocketPath()] { return OneWindow(path).Take(); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return again.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
  EXPECT_EQ(again.get(), OneWindow::Start::kAlreadyOpen);
  EXPECT_EQ(otherAsked.count(), 1);
  EXPECT_EQ(firstAsked.count(), 0);
}

TEST(Keyboard, TheWindowComesToTheFrontWithTheKeyboard) {
  ShownWindow w;
  w->showMinimized();
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

  BringToFront(*w);
  EXPECT_TRUE(QTest::qWaitForWindowActive(&*w));
  EXPECT_FALSE(w->isMinimized());
  EXPECT_TRUE(w->isVisible());
}

struct KeyCase {
  Qt::Key key;
  const char* name;
};

// On the platform the window was drawn for, Enter and Space press the focused button.
TEST(Keyboard, EnterAndSpacePressTheFocusedButton) {
  for (const KeyCase& c : {KeyCase{Qt::Key_Return, "Return"}, KeyCase{Qt::Key_Enter, "Enter"},
                           KeyCase{Qt::Key_Space, "Space"}}) {
    SCOPED_TRACE(c.name);
    ShownWindow w;
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*w));
    QPushButton& sort = *w.Controls().CmdTri;
    sort.setFocus();
    QSignalSpy clicked(&sort, &QPushButton::clicked);
    QTest::keyClick(&sort, c.key);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(w->Timer1().isActive()) << "the sort run started";
    w.Controls().Cmdquit->setFocus();
    QTest::keyClick(w.Controls().Cmdquit, c.key);
    EXPECT_FALSE(w->isVisible());
  }
}

}  // namespace
}  // namespace ordalis::test
