// The chip's --host-framing file, as any program may write it (half-written, with a "\r", as a
// FIFO, huge): "8N1", "8E1" or "8O1" on the first line sets the parity, anything else leaves the
// pty's own setting; the bridge reads it before every byte, so it never waits and reads no more
// than its bound.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "device/bridge/host_framing.h"
#include "tests/fuzz/fs_fixture.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace trelvin2;
using trelvin2::chip::HostParity;

// The framing a person reads on the first line, blanks and a "\r" at its end aside.
std::optional<HostParity> Meant(std::string_view text) {
  std::string line(text.substr(0, text.find('\n')));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
    line.pop_back();
  }
  if (line == "8N1") return HostParity{false, false};
  if (line == "8E1") return HostParity{true, false};
  if (line == "8O1") return HostParity{true, true};
  return std::nullopt;
}

bool Same(const std::optional<HostParity>& a, const std::optional<HostParity>& b) {
  return a.has_value() == b.has_value() && (!a || (a->parity == b->parity && a->odd == b->odd));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzFolder folder;
  static ReadBytes read_bytes;
  FuzzBytes in(data, size);
  const std::uint8_t kind = in.Next();
  const std::string text = in.Rest();
  TRELVIN2_REQUIRE(Same(chip::ParseHostFraming(text), Meant(text)),
                   "the framing line was read wrongly: '" + ShowOutsideText(text) + "'");

  folder.Clear();
  const std::string path = folder / "framing";
  std::optional<HostParity> expected;
  switch (kind % 4) {
    case 0:
    case 1: {
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      TRELVIN2_REQUIRE(
          fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()),
          "cannot write the file");
      // Sometimes a huge file: a hole after the text.
      if (kind % 4 == 1)
        TRELVIN2_REQUIRE(ftruncate(fd, off_t{1} << 32) == 0, "cannot size the file");
      close(fd);
      // The bridge reads a few dozen bytes: a first line longer than that is no framing.
      const std::string content =
          kind % 4 == 1 ? text + std::string(chip::kHostFramingReadBytes, '\0') : text;
      expected = Meant(content.substr(0, chip::kHostFramingReadBytes));
      break;
    }
    case 2:
      TRELVIN2_REQUIRE(mkfifo(path.c_str(), 0644) == 0, "cannot make the FIFO");
      break;
    default:
      TRELVIN2_REQUIRE(mkdir(path.c_str(), 0755) == 0, "cannot make the folder");
      break;
  }
  const std::uint64_t read_before = read_bytes.Now();
  const std::optional<HostParity> read = chip::ReadHostFramingFile(path);
  const std::uint64_t read_during = read_bytes.Now() - read_before;
  TRELVIN2_REQUIRE(!read_bytes.Available() || read_during <= chip::kHostFramingReadBytes,
                   "read " + std::to_string(read_during) + " bytes of the framing file");
  TRELVIN2_REQUIRE(Same(read, expected), "the framing file was read wrongly: '" +
                                             ShowOutsideText(text.substr(0, 80)) + "'");
  return 0;
}
