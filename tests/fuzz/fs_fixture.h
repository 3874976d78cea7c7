// A small folder for the targets that read files: made once per process under /tmp, emptied for
// each case, removed at exit. And the bytes the process has read, from the kernel's count, to
// check a reader's bound.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace trelvin2 {

class FuzzFolder {
 public:
  FuzzFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "trelvin2-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~FuzzFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  FuzzFolder(const FuzzFolder&) = delete;
  FuzzFolder& operator=(const FuzzFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Everything in it removed, the folder kept.
  void Clear() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }

 private:
  std::string path_;
};

// The bytes this process has read with read() and its kin so far (rchar of /proc/self/io), less
// the reads of the count itself.
class ReadBytes {
 public:
  ReadBytes() : fd_(open("/proc/self/io", O_RDONLY | O_CLOEXEC)) {}
  ~ReadBytes() {
    if (fd_ >= 0) close(fd_);
  }
  ReadBytes(const ReadBytes&) = delete;
  ReadBytes& operator=(const ReadBytes&) = delete;

  bool Available() const { return fd_ >= 0; }

  std::uint64_t Now() {
    char text[512];
    const ssize_t size = pread(fd_, text, sizeof text - 1, 0);
    if (size <= 0) return 0;
    text[size] = '\0';
    const std::uint64_t total = std::strtoull(text + 7, nullptr, 10);  // "rchar: N\n" first
    const std::uint64_t own = own_;
    own_ += static_cast<std::uint64_t>(size);
    return total - own;
  }

 private:
  int fd_;
  std::uint64_t own_ = 0;
};

}  // namespace trelvin2
