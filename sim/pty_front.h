// Serves a DeviceModel on a pseudo-terminal in real time. A pty passes bytes at once whatever
// baud rate the tool set, so the line's timing comes from the model: each byte read from the
// tool is handed over with the moment it was read, and each reply byte is written when its time
// on the model's line has come.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "sim/device_model.h"

namespace trelvin2::sim {

class PtyFront {
 public:
  // kGivenUp: the tool gave the unit up after a failed reply (see Serve).
  enum class End { kSignal, kFirmwareStarted, kGivenUp, kCut, kError };

  // Prints to out: the firmware line always, every byte when transcript is set.
  PtyFront(std::FILE* out, bool transcript);
  ~PtyFront();
  PtyFront(const PtyFront&) = delete;
  PtyFront& operator=(const PtyFront&) = delete;

  // Creates the pty; its slave is never opened here, since bytes written before the tool's
  // first open are lost and an own descriptor would keep the tool's exclusive open from working.
  bool Open(std::string& error);
  const std::string& SlavePath() const { return slave_path_; }

  // Serves model until a signal arrives at signal_fd (a signalfd), the cable is cut, or, with
  // stop_at_firmware, its firmware has started or the tool has given it up: the loader sent a
  // reply the tool takes as a failure, the line went dead behind the port (dead=N), or the loader
  // is unlocked (the tool may have missed a reply on its own), and the tool then sent nothing for
  // kGiveUpQuietUs. With silent_unit (a unit nobody resets on a
  // production line) the operator takes the unit off kSilentUnitOnLineUs after the tool first
  // called it, also kGivenUp. The firmware line names the device by number
  // when device is above 0 ("firmware 2: ..."). The pty and its time line stay from one device
  // to the next, as the cable does when the operator plugs in the next unit.
  End Serve(DeviceModel& model, int device, int signal_fd, bool stop_at_firmware,
            bool silent_unit = false);

  // Each line read from key_fd (the terminal's standard input) resets the device then, as the
  // operator's finger on the reset button would.
  void ResetOnKey(int key_fd) { key_fd_ = key_fd; }

 private:
  std::uint64_t NowUs() const;
  void Print(const LineByte& byte);
  void DeliverDueReplies();
  ssize_t ReadFromTool();  // the bytes read, 0 or less when there were none
  bool WaitSignal(int signal_fd, int timeout_us);
  void ReadKeys();

  DeviceModel* model_ = nullptr;  // the device being served
  std::FILE* out_;
  bool transcript_;
  int master_ = -1;
  int key_fd_ = -1;
  std::string slave_path_;
  std::uint64_t start_ns_ = 0;
  std::uint64_t last_tool_byte_us_ = 0;
  std::optional<std::uint64_t> unit_first_byte_us_;  // the tool's first call to this unit
};

// A tool at work never pauses this long between a reply and its next command; one that gave a
// unit up does (trelvin2-cli keeps the line quiet for 3 s before it calls the next unit, and the
// desktop tool calls no more).
inline constexpr std::uint64_t kGiveUpQuietUs = 1'500'000;

// trelvin2-cli calls a unit for 30 s before it says that none answered and calls again; the
// operator takes a silent unit off after that and plugs in the next, which then answers the
// tool's next call. Two seconds of margin for a late start of the tool's wait.
inline constexpr std::uint64_t kSilentUnitOnLineUs = 32'000'000;

}  // namespace trelvin2::sim
