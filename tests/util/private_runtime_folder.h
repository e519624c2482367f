// Points XDG_RUNTIME_DIR at a fresh private folder for the life of one test, so the
// tests' lock files never meet those of a converter running on the same machine.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/test_support.h"

class TPrivateRuntimeFolder {
 public:
  TPrivateRuntimeFolder() {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    if (saved != nullptr) saved_ = saved;
    path_ = folder_.path() / "runtime";
    std::filesystem::create_directory(path_);
    chmod(path_.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~TPrivateRuntimeFolder() {
    if (saved_) {
      setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }
  TPrivateRuntimeFolder(const TPrivateRuntimeFolder&) = delete;
  TPrivateRuntimeFolder& operator=(const TPrivateRuntimeFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  testing_support::TempDir folder_;
  std::filesystem::path path_;
  std::optional<std::string> saved_;
};
