#include "sim/pty_link.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace trelvin2::sim {
namespace {

// A record is a line "PID TARGET"; a target is a pty path, far shorter than this.
constexpr std::size_t kRecordBytes = 4096;

std::optional<std::string> LinkTarget(const std::string& path) {
  std::error_code ec;
  const auto target = std::filesystem::read_symlink(path, ec);
  if (ec) return std::nullopt;
  return target.string();
}

// One record file per link, named after the link's absolute path with '/' as '%'.
std::string RecordName(const std::string& link_path) {
  std::error_code ec;
  std::string name = std::filesystem::absolute(link_path, ec).lexically_normal().string();
  for (char& c : name) {
    if (c == '/') c = '%';
  }
  return name;
}

// Whether a folder, as lstat saw it, is one only we may write to.
bool OnlyOursToWrite(const struct stat& info, const std::string& folder, std::string& error) {
  if (!S_ISDIR(info.st_mode)) {
    error = folder + " is not a folder (a symlink?); link records are not kept there";
    return false;
  }
  if (info.st_uid != geteuid()) {
    error = folder + " belongs to user " + std::to_string(info.st_uid) +
            ", not to us; link records are not kept there";
    return false;
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    error = folder + " may be written by others; link records are not kept there";
    return false;
  }
  return true;
}

bool Runs(long pid) { return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

}  // namespace

std::string RecordFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/')
    return std::string(runtime) + "/trelvin2-sim";
  if (geteuid() == 0) return "/run/trelvin2-sim";
  return "/tmp/trelvin2-sim-" + std::to_string(geteuid());
}

int OpenRecordFolder(const std::string& folder, std::string& error) {
  const std::string parent = std::filesystem::path(folder).parent_path().string();
  struct stat info {};
  // The runtime folder above ours must be its owner's alone too (/run and /tmp are root's, and
  // /tmp's sticky bit keeps others from replacing what is ours in it).
  if (lstat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      (info.st_uid != geteuid() && info.st_uid != 0) ||
      ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0)) {
    error = parent + " is not a folder only its owner may change; link records are not kept there";
    return -1;
  }
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot make " + folder + ": " + std::strerror(errno);
    return -1;
  }
  // O_NOFOLLOW: a symlink planted under the folder's name is not followed; the checks below
  // then judge the folder itself through the descriptor, so it cannot be swapped in between.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ELOOP || errno == ENOTDIR
                ? folder + " is not a folder (a symlink?); link records are not kept there"
                : folder + ": " + std::strerror(errno);
    return -1;
  }
  if (fstat(fd, &info) != 0 || !OnlyOursToWrite(info, folder, error)) {
    close(fd);
    return -1;
  }
  return fd;
}

std::optional<Record> ParseLinkRecord(std::string_view text) {
  // sscanf reads up to a NUL: the text is copied to a terminated buffer of the record's size.
  char line[kRecordBytes];
  const std::size_t size = std::min(text.size(), sizeof line - 1);
  std::memcpy(line, text.data(), size);
  line[size] = '\0';
  Record record;
  char target[kRecordBytes];
  if (std::sscanf(line, "%ld %4095s", &record.pid, target) != 2) return std::nullopt;
  record.target = target;
  return record;
}

namespace {

std::optional<Record> ReadRecord(int folder_fd, const std::string& name) {
  const int fd = openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[kRecordBytes];
  struct stat info {};
  const ssize_t size =
      fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? read(fd, text, sizeof text - 1) : -1;
  close(fd);
  if (size <= 0) return std::nullopt;
  return ParseLinkRecord(std::string_view(text, static_cast<std::size_t>(size)));
}

// Whether an existing path may be replaced; the reason in error when not.
bool MayReplace(const std::string& link_path, const std::optional<Record>& record,
                std::string& error) {
  struct stat info {};
  if (lstat(link_path.c_str(), &info) != 0) return true;
  if (!S_ISLNK(info.st_mode)) {
    error = link_path + " exists and is not a symlink; not replaced";
    return false;
  }
  const std::string target = LinkTarget(link_path).value_or("");
  struct stat pointed {};
  if (stat(link_path.c_str(), &pointed) != 0) return true;  // dangling: a stale link of anyone's
  if (!record || record->target != target) {
    error = link_path + " already links to " + target + ", not made by trelvin2-sim; not replaced";
    return false;
  }
  if (record->pid != getpid() && Runs(record->pid)) {
    error = link_path + " is served by another trelvin2-sim (process " +
            std::to_string(record->pid) + ")";
    return false;
  }
  return true;  // left behind by a run that was killed
}

// Writes text as the folder's file name: into a new file of our own (O_EXCL, so nothing planted
// is written through), then renamed over the name, so a reader sees the old or the new record.
bool WriteByRename(int folder_fd, const std::string& name, const std::string& text) {
  const std::string temp = name + "." + std::to_string(getpid()) + ".new";
  unlinkat(folder_fd, temp.c_str(), 0);
  const int fd =
      openat(folder_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (close(fd) != 0 || !written ||
      renameat(folder_fd, temp.c_str(), folder_fd, name.c_str()) != 0) {
    unlinkat(folder_fd, temp.c_str(), 0);
    return false;
  }
  return true;
}

}  // namespace

PtySymlink::~PtySymlink() {
  Remove();
  if (folder_fd_ >= 0) close(folder_fd_);
}

bool PtySymlink::Make(const std::string& link_path, const std::string& target, std::string& error) {
  const std::string folder = RecordFolder();
  folder_fd_ = OpenRecordFolder(folder, error);
  if (folder_fd_ < 0) return false;
  const std::string name = RecordName(link_path);
  if (!MayReplace(link_path, ReadRecord(folder_fd_, name), error)) return false;
  // The record first: a run killed between the two leaves a record without a link, harmless.
  if (!WriteByRename(folder_fd_, name, std::to_string(getpid()) + ' ' + target + '\n')) {
    error = "cannot record the link in " + folder + ": " + std::strerror(errno);
    return false;
  }
  // The new link is made beside the old path and renamed over it: the path is never missing,
  // and a name someone plants meanwhile is replaced, not followed.
  const std::string temp_link = link_path + ".trelvin2-sim-" + std::to_string(getpid());
  unlink(temp_link.c_str());
  if (symlink(target.c_str(), temp_link.c_str()) != 0 ||
      std::rename(temp_link.c_str(), link_path.c_str()) != 0) {
    error = link_path + ": " + std::strerror(errno);
    unlink(temp_link.c_str());
    unlinkat(folder_fd_, name.c_str(), 0);
    return false;
  }
  link_ = link_path;
  target_ = target;
  record_ = name;
  return true;
}

void PtySymlink::Remove() {
  if (link_.empty()) return;
  if (LinkTarget(link_) == target_) unlink(link_.c_str());
  if (const auto record = ReadRecord(folder_fd_, record_); record && record->pid == getpid()) {
    unlinkat(folder_fd_, record_.c_str(), 0);
  }
  link_.clear();
}

}  // namespace trelvin2::sim
