// What a test case may need of the machine beyond a temporary folder: mounts
// seen by the test's own process alone and undone when the case ends, or
// permissions that bind; and, when the machine cannot give it, the reason why.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace ordalis::test {

// Mounting needs root and a mount namespace of the process's own, so that
// nothing mounted is seen outside; why that cannot be had, or empty.
inline std::string CannotMount() {
  static const std::string reason = [] {
    if (::geteuid() != 0) return std::string("mounting needs root");
    if (::unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace of its own (unshare failed)");
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("mounts cannot be made private");
    }
    return std::string();
  }();
  return reason;
}

// Why permissions cannot be tested here, or empty: root passes over them.
inline std::string PermissionsDoNotBind() {
  return ::geteuid() == 0 ? "running as root, which passes over permissions" : "";
}

// A mount at a folder (made when missing), undone when this object goes.
class ScopedMount {
 public:
  ScopedMount(const std::filesystem::path& at, const char* type, const char* options,
              unsigned long flags = 0, const char* source = "none")
      : at_(at) {
    std::error_code ignored;
    std::filesystem::create_directories(at_, ignored);
    mounted_ = ::mount(source, at_.c_str(), type, flags, options) == 0;
  }
  ~ScopedMount() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;

  bool Mounted() const { return mounted_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

enum class Need { kNothing, kMount, kPermissions };

// Why this machine cannot give what a case needs, or empty; a case skips with it.
inline std::string Unmet(Need need) {
  switch (need) {
    case Need::kNothing:
      return {};
    case Need::kMount:
      return CannotMount();
    case Need::kPermissions:
      return PermissionsDoNotBind();
  }
  return {};
}

}  // namespace ordalis::test
