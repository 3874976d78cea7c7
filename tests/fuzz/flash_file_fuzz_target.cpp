// trelvin2-sim's --flash file as a user or a script may leave it: of any size, a FIFO, a folder,
// a link to a file or to a device, missing. Only a regular file of exactly 8192 bytes is loaded,
// byte for byte; anything else is refused with one line and leaves the memory as it was (never
// half-read), without waiting and without reading past 8192 bytes. What the firmware then makes
// of the record in it is one line, and "usable" only for a record the firmware can run with.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sim/firmware_start.h"
#include "sim/flash_file.h"
#include "tests/fuzz/fs_fixture.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace trelvin2;
using namespace trelvin2::sim;

enum class Planted {
  kExact,
  kOtherSize,
  kHuge,
  kFifo,
  kFolder,
  kLinkToFile,
  kLinkToDevice,
  kDangling,
  kMissing,
  kCount
};

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes, off_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  TRELVIN2_REQUIRE(fd >= 0, "cannot make " + path);
  const std::size_t count = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(size));
  TRELVIN2_REQUIRE(write(fd, bytes.data(), count) == static_cast<ssize_t>(count),
                   "cannot write " + path);
  TRELVIN2_REQUIRE(ftruncate(fd, size) == 0, "cannot size " + path);
  close(fd);
}

void CheckRecord(const FlashMemory& flash) {
  const FirmwareStart start = DecodeFirmwareStart(flash);
  const std::string line = FirmwareStartLine(start);
  TRELVIN2_REQUIRE(IsOneReadableLine(line),
                   "the firmware line is not one line: " + ShowOutsideText(line));
  if (start.usable) {
    TRELVIN2_REQUIRE(start.baud_code < kDivisorCount && !start.framing.empty() &&
                         start.problem.empty() &&
                         std::fabs(start.error_percent) <= kUsableRateErrorPercent,
                     "a record the firmware cannot use was called usable: " + line);
  } else {
    TRELVIN2_REQUIRE(!start.problem.empty(), "an unusable record without a reason: " + line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzFolder folder;
  static ReadBytes read_bytes;
  FuzzBytes in(data, size);
  folder.Clear();
  const auto planted = static_cast<Planted>(in.Next() % static_cast<int>(Planted::kCount));
  const off_t size_step = in.Next();
  // The image: the record from the fuzz bytes at its place, the rest a pattern.
  std::vector<std::uint8_t> image(kProgramMemoryBytes);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  for (std::uint32_t i = 0; i < kRecordBytes; ++i) image[kRecordAddress + i] = in.Next();
  const std::string rest = in.Rest();
  std::copy_n(rest.begin(), std::min(rest.size(), image.size()), image.begin());

  const std::string file = folder / "flash.bin";
  const std::string target = folder / "target.bin";
  off_t file_size = 0;
  switch (planted) {
    case Planted::kExact:
      WriteFile(file, image, kProgramMemoryBytes);
      break;
    case Planted::kOtherSize:
      // Near the right size (a byte short or over) or far from it.
      file_size = size_step < 128 ? kProgramMemoryBytes - 64 + size_step : (size_step - 128) * 97;
      if (file_size == static_cast<off_t>(kProgramMemoryBytes)) ++file_size;
      WriteFile(file, image, file_size);
      break;
    case Planted::kHuge:
      WriteFile(file, image, (size_step + 1) << 24);  // up to 4 GiB, a hole past the image
      break;
    case Planted::kFifo:
      TRELVIN2_REQUIRE(mkfifo(file.c_str(), 0644) == 0, "cannot make the FIFO");
      break;
    case Planted::kFolder:
      TRELVIN2_REQUIRE(mkdir(file.c_str(), 0755) == 0, "cannot make the folder");
      break;
    case Planted::kLinkToFile:
      WriteFile(target, image, kProgramMemoryBytes);
      TRELVIN2_REQUIRE(symlink(target.c_str(), file.c_str()) == 0, "cannot link");
      break;
    case Planted::kLinkToDevice:
      TRELVIN2_REQUIRE(symlink("/dev/zero", file.c_str()) == 0, "cannot link");
      break;
    case Planted::kDangling:
      TRELVIN2_REQUIRE(symlink(target.c_str(), file.c_str()) == 0, "cannot link");
      break;
    case Planted::kMissing:
    case Planted::kCount:
      break;
  }

  FlashMemory flash;
  flash.LoadApplication(std::vector<std::uint8_t>(kProgramMemoryBytes, 0x5A));
  const std::vector<std::uint8_t> before(flash.Bytes().begin(), flash.Bytes().end());
  bool exists = true;
  std::string error;
  const std::uint64_t read_before = read_bytes.Now();
  const bool loaded = LoadFlashFile(file, flash, exists, error);
  const std::uint64_t read_during = read_bytes.Now() - read_before;
  TRELVIN2_REQUIRE(!read_bytes.Available() || read_during <= kProgramMemoryBytes,
                   "read " + std::to_string(read_during) + " bytes of a flash file");
  const std::vector<std::uint8_t> after(flash.Bytes().begin(), flash.Bytes().end());

  const bool whole = planted == Planted::kExact || planted == Planted::kLinkToFile;
  const bool absent = planted == Planted::kMissing || planted == Planted::kDangling;
  TRELVIN2_REQUIRE(loaded == whole, "a flash file was " +
                                        std::string(loaded ? "loaded" : "refused") + " (case " +
                                        std::to_string(static_cast<int>(planted)) + ", " +
                                        std::to_string(file_size) + " bytes)");
  if (loaded) {
    TRELVIN2_REQUIRE(after == image, "the loaded memory is not the file");
    CheckRecord(flash);
    return 0;
  }
  TRELVIN2_REQUIRE(after == before, "a refused flash file changed the memory");
  TRELVIN2_REQUIRE(exists == !absent, "a flash file's existence was misjudged");
  if (exists)
    TRELVIN2_REQUIRE(IsOneReadableLine(error),
                     "the refusal is not one line: " + ShowOutsideText(error));
  return 0;
}
