// What /proc tells about a port's users, where other processes choose the words: the command name
// in /proc/<pid>/stat (any bytes but NUL, up to 15, spaces and parentheses too) and the names of
// the files they hold open (the targets of /proc/<pid>/fd/N, any length). The stat line's session
// and tty_nr come out as the kernel wrote them, whatever the name; a process whose descriptor
// leads to the port is found, and one whose file merely starts with the port's path is not.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "serial/posix/device_users.h"
#include "tests/fuzz/fs_fixture.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace trelvin2;

constexpr std::size_t kCommandNameBytes = 15;  // TASK_COMM_LEN less its NUL
// Two processes of the fake /proc: one has the port open among other files, one only files whose
// names come close to the port's.
constexpr const char* kHolderPid = "4100";
constexpr const char* kBystanderPid = "4200";

long Number(FuzzBytes& in) {
  long value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | in.Next();
  return in.Next() % 2 == 0 ? value : -value;
}

void CheckStatLine(FuzzBytes& in) {
  std::string name = in.Text(kCommandNameBytes);
  for (char& c : name) {
    if (c == '\0') c = ')';  // the kernel keeps no NUL in a name; a ')' is the harder case
  }
  const char state = "RSDZTtXI"[in.Next() % 8];
  const long ppid = Number(in), pgrp = Number(in), session = Number(in), tty_nr = Number(in);
  char fields[160];
  std::snprintf(fields, sizeof fields, " %c %ld %ld %ld %ld -1 4194560 %u 0 0 0 0 0 0 0 20 0 1\n",
                state, ppid, pgrp, session, tty_nr, in.Next());
  const std::string line = std::to_string(1 + in.Next()) + " (" + name + ")" + fields;
  long session_read = 0, tty_read = 0;
  TRELVIN2_REQUIRE(ParseProcStat(line, &session_read, &tty_read) && session_read == session &&
                       tty_read == tty_nr,
                   "the stat line was read wrongly: '" + ShowOutsideText(line) + "'");
}

void Link(const std::string& target, const std::string& at) {
  TRELVIN2_REQUIRE(symlink(target.c_str(), at.c_str()) == 0, "cannot link " + at);
}

void CheckOpenFiles(FuzzBytes& in, const FuzzFolder& folder) {
  folder.Clear();
  // The port's path: a device under /dev of any length a name can have.
  std::string node = in.Text(255);
  for (char& c : node) {
    if (c == '\0' || c == '/') c = 'x';
  }
  const std::string port = "/dev/" + (node.empty() ? std::string("ttyUSB0") : node);
  const std::string holder_fds = folder / kHolderPid + "/fd";
  const std::string bystander_fds = folder / kBystanderPid + "/fd";
  std::filesystem::create_directories(holder_fds);
  std::filesystem::create_directories(bystander_fds);
  const int files = in.Next() % 6;
  for (int i = 0; i < files; ++i) {
    // Files whose names begin with the port's path, and others.
    const std::string tail = in.Text(8);
    const std::string near = in.Next() % 2 == 0 ? port + (tail.empty() ? " (deleted)" : tail)
                                                : "/tmp/" + std::to_string(i) + tail;
    if (near.find('\0') != std::string::npos || near.size() >= 4096) continue;
    Link(near, bystander_fds + "/" + std::to_string(i));
    Link(near, holder_fds + "/" + std::to_string(i));
  }
  Link(port, holder_fds + "/" + std::to_string(files));
  TRELVIN2_REQUIRE(OtherProcessWithOpen(port, folder.path()) == std::stoi(kHolderPid),
                   "the process that holds '" + ShowOutsideText(port) + "' open was not found");
  std::filesystem::remove(holder_fds + "/" + std::to_string(files));
  TRELVIN2_REQUIRE(
      OtherProcessWithOpen(port, folder.path()) == 0,
      "a file whose name starts with '" + ShowOutsideText(port) + "' was taken for the port");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzFolder folder;
  FuzzBytes in(data, size);
  if (in.Next() % 2 == 0) {
    CheckStatLine(in);
  } else {
    CheckOpenFiles(in, folder);
  }
  // Any bytes as a stat line: read or refused, never a crash nor a read past the line.
  const std::string raw = in.Rest();
  long session = 0, tty_nr = 0;
  ParseProcStat(raw, &session, &tty_nr);
  return 0;
}
