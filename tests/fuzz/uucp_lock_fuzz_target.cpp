// A UUCP lock file as another program (or another user) may leave it in the lock folder: in the
// forms real writers use, with any text after the PID and of any size, in binary, as raw bytes,
// or as a FIFO, a folder or a symlink planted under the name. The reader never calls a port free
// whose file names a live process, never reads more than its bound, never waits, never follows a
// link; taking the lock never alters another's lock, and our own lock is gone after Release.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

#include "serial/posix/uucp_lock.h"
#include "tests/fuzz/fs_fixture.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace trelvin2;

enum class Planted { kWriterForm, kBinary, kRawBytes, kFifo, kSymlink, kFolder, kCount };

// How real programs write the PID: HDB's ten columns (mgetty, cu, picocom, this program), with
// the program and user after it (minicom), or bare on the first line (QLockFile, with the program,
// host and machine id on the lines after).
std::string WriterForm(std::uint8_t form, pid_t pid) {
  char text[32];
  switch (form % 4) {
    case 0:
      std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
      break;
    case 1:
      std::snprintf(text, sizeof text, "%10d minicom ", static_cast<int>(pid));
      break;
    case 2:
      std::snprintf(text, sizeof text, "%10d picocom ", static_cast<int>(pid));
      break;
    default:
      std::snprintf(text, sizeof text, "%d\n", static_cast<int>(pid));
      break;
  }
  return text;
}

// The first bytes of a regular file, without waiting on a FIFO nor following a link; "" for
// anything else.
std::string Head(const std::string& path, std::size_t count) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  std::string text(count, '\0');
  ssize_t size = 0;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) size = pread(fd, text.data(), count, 0);
  close(fd);
  text.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return text;
}

void WriteFile(const std::string& path, const std::string& bytes, off_t extra_size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  TRELVIN2_REQUIRE(fd >= 0, "cannot make " + path);
  TRELVIN2_REQUIRE(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
                   "cannot write " + path);
  // The rest of a huge file is a hole: any size costs nothing to make.
  if (extra_size > 0)
    TRELVIN2_REQUIRE(ftruncate(fd, static_cast<off_t>(bytes.size()) + extra_size) == 0,
                     "cannot size " + path);
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzFolder folder;
  static ReadBytes read_bytes;
  FuzzBytes in(data, size);
  const auto planted = static_cast<Planted>(in.Next() % static_cast<int>(Planted::kCount));
  const off_t extra_size = static_cast<off_t>(in.Next()) << 20;  // up to 255 MiB
  const std::uint8_t form = in.Next();
  const std::string rest = in.Rest();

  folder.Clear();
  const std::string name = "ttyUSB0";
  const std::string lock = folder / ("LCK.." + name);
  // Another program that is alive while the fuzzer runs: the one that started it.
  const pid_t other = getppid();
  std::string written;
  switch (planted) {
    case Planted::kWriterForm:
      written = WriterForm(form, other) + rest;
      WriteFile(lock, written, extra_size);
      break;
    case Planted::kBinary:
      written.assign(reinterpret_cast<const char*>(&other), sizeof(std::int32_t));
      WriteFile(lock, written, 0);
      break;
    case Planted::kRawBytes:
      written = rest;
      WriteFile(lock, written, extra_size);
      break;
    case Planted::kFifo:
      TRELVIN2_REQUIRE(mkfifo(lock.c_str(), 0644) == 0, "cannot make the FIFO");
      break;
    case Planted::kSymlink:
      // The link leads to a valid lock of a live process: following it would show a holder.
      WriteFile(folder / "elsewhere", WriterForm(form, other), 0);
      TRELVIN2_REQUIRE(symlink((folder / "elsewhere").c_str(), lock.c_str()) == 0,
                       "cannot make the link");
      break;
    case Planted::kFolder:
      TRELVIN2_REQUIRE(mkdir(lock.c_str(), 0755) == 0, "cannot make the folder");
      break;
    case Planted::kCount:
      break;
  }

  const std::uint64_t read_before = read_bytes.Now();
  const LockHolder holder = LiveLockHolder(folder.path(), {name});
  const std::uint64_t read_during = read_bytes.Now() - read_before;
  TRELVIN2_REQUIRE(!read_bytes.Available() || read_during <= kLockFileReadBytes,
                   "read " + std::to_string(read_during) + " bytes of one lock file");

  const bool names_other = planted == Planted::kWriterForm || planted == Planted::kBinary;
  if (names_other) {
    TRELVIN2_REQUIRE(holder.pid == other && holder.file == lock,
                     "called free a port whose lock file names the live process " +
                         std::to_string(other) + ": '" + ShowOutsideText(written.substr(0, 64)) +
                         "'");
  } else if (planted != Planted::kRawBytes) {
    TRELVIN2_REQUIRE(holder.pid == 0, "took a FIFO, a folder or a link for a lock");
  } else if (holder.pid != 0) {
    TRELVIN2_REQUIRE(kill(holder.pid, 0) == 0 || errno == EPERM,
                     "named a holder that is not alive: " + std::to_string(holder.pid));
  }

  {
    UucpLocks ours;
    const bool taken = ours.Take(folder.path(), {name});
    if (names_other) {
      TRELVIN2_REQUIRE(!taken,
                       "took a line whose lock names the live process " + std::to_string(other));
    }
    if (planted == Planted::kWriterForm || planted == Planted::kBinary ||
        (planted == Planted::kRawBytes && !taken)) {
      struct stat info {};
      TRELVIN2_REQUIRE(lstat(lock.c_str(), &info) == 0 && Head(lock, written.size()) == written,
                       "another's lock file was altered");
    }
    if (planted == Planted::kSymlink) {
      struct stat info {};
      TRELVIN2_REQUIRE(lstat(lock.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
                           Head(folder / "elsewhere", 64) == WriterForm(form, other),
                       "the planted link or its target was altered");
    }
  }
  // A file that named us before (the fuzzer may guess our PID) is no lock we made.
  const std::optional<pid_t> named_before = ParseLockPid(written.substr(0, kLockFileReadBytes));
  const std::optional<pid_t> named = ParseLockPid(Head(lock, kLockFileReadBytes));
  TRELVIN2_REQUIRE(!named || *named != getpid() || named_before == getpid(),
                   "our lock file is left after Release");
  return 0;
}
