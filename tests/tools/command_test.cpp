// ordalis-exif's command line: every option, the end of the options, files that
// are missing, and a folder, with the exit status and what each stream carries.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/file_helpers.h"
#include "support/jpeg_builder.h"
#include "support/temp_folder.h"

// Runs the built command as a child process in a temporary folder and compares its exit status,
// standard output and standard error with a table of cases. Each case goes through RunCommand,
// which sends both streams to files and reads them back once the child has ended. Where photos are
// listed, Heads cuts the output down to its heading lines, so these cases don't depend on the
// metadata printed under them.
extern char** environ;

namespace ordalis {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "usage: ordalis-exif [--] FILE|FOLDER...\n"
    "       ordalis-exif -h|--help|--version\n"
    "Prints the metadata list of each photo, as the window reads it; a folder\n"
    "stands for its *.jpg files, in the order of the window's file list.\n";

struct Outcome {
  // Stays -1 when the fork or the wait fails or a signal ends the child, so a crash can't match an
  // expected status.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the command in folder with these arguments and no display: nothing of
// it may need one.
Outcome RunCommand(const fs::path& folder, const std::vector<std::string>& arguments) {
  // The leading dot matters: the folder case lists this same directory, where hidden files are
  // left out.
  const fs::path out = folder / ".out";
  const fs::path err = folder / ".err";
  std::vector<const char*> argv = {"ordalis-exif"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  // execve finds the end of each array by its null pointer.
  argv.push_back(nullptr);
  std::vector<const char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    // The equals sign keeps the match to the whole variable name.
    if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=")) env.push_back(*e);
  }
  env.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 126 marks a failed setup and 127 a failed execve, both apart from the 0, 1 and 2 the cases
    // expect. _exit leaves without running the test process's exit handlers in the child.
    if (outFd < 0 || errFd < 0 || ::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(errFd, STDERR_FILENO) < 0 ||
        ::chdir(folder.c_str()) != 0) {
      ::_exit(126);
    }
    ::execve(ORDALIS_EXIF_TOOL, const_cast<char* const*>(argv.data()), const_cast<char* const*>(env.data()));
    ::_exit(127);
  }
  Outcome outcome;
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  outcome.out = test::ReadFile(out);
  outcome.err = test::ReadFile(err);
  return outcome;
}

// The "== path true|false" lines of a listing: which files, in which order.
std::string Heads(std::string_view out) {
  std::string heads;
  for (std::size_t at = 0; at < out.size();) {
    // Without a final newline, find gives npos and min falls back to the last character: for "ab",
    // 1 + 1 = 2, the size, which ends the loop.
    const std::size_t end = std::min(out.find('\n', at), out.size() - 1) + 1;
    if (out.substr(at).starts_with("== ")) heads += out.substr(at, end - at);
    at = end;
  }
  return heads;
}

TEST(OrdalisExifCommand, EachOptionExitsWithItsStatusAndItsStreams) {
  test::TempFolder folder;
  const std::string photo = test::ExifJpeg(ByteOrder::Intel, {{{0x010F, 2, 4, "Cam\0"}}});
  for (const char* name : {"b.jpg", "A.JPG", "-dash.jpg", ".hidden.jpg", "notes.txt"}) {
    test::WriteFile(folder.path() / name, photo);
  }
  const std::string usage(kUsage);
  // Status 2 is a refused command line with nothing listed; status 1 means a file could not be
  // read, though the other photos are still listed.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string out;  // of photos, their "==" lines alone
    std::string err;
  } cases[] = {
      {"short help", {"-h"}, 0, usage, ""},
      {"long help", {"--help"}, 0, usage, ""},
      {"help before anything is read", {"b.jpg", "--help"}, 0, usage, ""},
      {"version", {"--version"}, 0, "ordalis-exif " ORDALIS_VERSION "\n", ""},
      {"unknown option", {"-x", "b.jpg"}, 2, "", "ordalis-exif: unknown option -x\n" + usage},
      {"a name like an option", {"-dash.jpg"}, 2, "", "ordalis-exif: unknown option -dash.jpg\n" + usage},
      {"no file", {}, 2, "", usage},
      {"the end of the options", {"--", "-dash.jpg", "--version"}, 1, "== -dash.jpg true\n",
       "ordalis-exif: cannot read --version\n"},
      {"a missing file among photos", {"b.jpg", "missing.jpg", "A.JPG"}, 1, "== b.jpg true\n== A.JPG true\n",
       "ordalis-exif: cannot read missing.jpg\n"},
      {"a folder: its photos in the list's order, hidden ones left out", {"."}, 0,
       "== ./-dash.jpg true\n== ./A.JPG true\n== ./b.jpg true\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = RunCommand(folder.path(), c.arguments);
    EXPECT_EQ(outcome.status, c.status);
    // The expected text picks the comparison: usage and version must match in full, photos by
    // headings alone.
    EXPECT_EQ(c.out.starts_with("== ") ? Heads(outcome.out) : outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
  }
}

}  // namespace
}  // namespace ordalis
