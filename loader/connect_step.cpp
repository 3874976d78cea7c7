#include "loader/connect_step.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "build_constants.h"
#include "loader/loader_link.h"
#include "loader/progress_bar.h"

namespace trelvin2 {
namespace {

// The operator has half a minute to reset the device; the loader listens for a connect
// command only for a short while after its reset, so the command goes out about once a second.
constexpr std::int32_t kConnectLimitMs = 30000;
constexpr std::int32_t kAttemptMs = 1000;
// Short enough that a close of the window ends the program without a noticeable delay.
constexpr int kConnectEventWaitMs = 100;
// A multi-byte wake-up sequence needs its device to settle before and after the "D".
constexpr int kWakeSettleMs = 100;
// Lets the window draw the security-code status before the thread blocks in the pauses below.
constexpr int kDrawStatusWaitMs = 10;
// The loader wants the code bytes 2 ms apart, needs 10 ms more before the last one, and has
// answered within 50 ms after it.
constexpr int kCodeByteGapMs = 2;
constexpr int kBeforeLastCodeByteMs = 10;
constexpr int kSecurityAnswerMs = 50;

constexpr const char* kErrorTitle = "                         E  R  R  O  R";

enum class Attempt { kAnswered, kNotAnswered, kCloseRequested };

void SendConnectCommand(OpenPort& port, const std::string& command, UpdatePanel& panel) {
  if (command.size() == 1) {
    SendByte(port, static_cast<std::uint8_t>(command[0]));
    return;
  }
  port.link.SerialWrite(port.handle, reinterpret_cast<const std::uint8_t*>(command.data()),
                        static_cast<std::int32_t>(command.size()));
  // Lets the window draw. The answer is not looked at: a close request in this wait is lost on
  // the desktop (its event is taken) and stays pending on the terminal.
  panel.CloseRequestedWithin(kWakeSettleMs);
  port.clock.Pause(kWakeSettleMs);
  SendCommand(port, kConnectCommand);
  port.clock.Pause(kWakeSettleMs);
}

// Drops what the device sent besides a reply of the expected length (noise from its reset, a
// line end after the reply), so the next attempt starts from an empty queue.
void DiscardWaitingBytes(OpenPort& port, std::int32_t waiting) {
  for (std::int32_t i = 0; i < waiting; ++i) ReadReply(port, 1);
}

Attempt ConnectAttempt(OpenPort& port, const DeviceProfile& profile, UpdatePanel& panel) {
  const std::uint32_t attempt_start = port.clock.TickMs();
  SendConnectCommand(port, profile.connect_command, panel);
  do {
    if (panel.CloseRequestedWithin(kConnectEventWaitMs)) return Attempt::kCloseRequested;
  } while (TickDiff(port.clock.TickMs(), attempt_start) <= kAttemptMs);

  // The reply is counted only now, so one that came in pieces during the wait still counts.
  const std::string& expected = profile.connect_reply;
  const std::int32_t waiting = port.link.SerialBytesWaiting(port.handle);
  if (waiting == static_cast<std::int32_t>(expected.size())) {
    return ReadReply(port, waiting) == expected ? Attempt::kAnswered : Attempt::kNotAnswered;
  }
  DiscardWaitingBytes(port, waiting);
  return Attempt::kNotAnswered;
}

ConnectOutcome SendSecurityCode(OpenPort& port, const DeviceProfile& profile, UpdatePanel& panel) {
  panel.ShowStatus("Sicherheits-Code wird übertragen");
  panel.CloseRequestedWithin(kDrawStatusWaitMs);  // as in the wake-up's wait: not looked at

  SendByte(port, kSecurityCode[0]);
  port.clock.Pause(kCodeByteGapMs);
  SendByte(port, kSecurityCode[1]);
  port.clock.Pause(kCodeByteGapMs);
  port.clock.Pause(kBeforeLastCodeByteMs);
  SendByte(port, kSecurityCode[2]);
  port.clock.Pause(kCodeByteGapMs);
  port.clock.Pause(kSecurityAnswerMs);

  // Counted once, without a further wait; bytes of another count stay queued.
  const std::string& expected = profile.security_reply;
  const std::int32_t waiting = port.link.SerialBytesWaiting(port.handle);
  if (waiting == 0) {
    // A port that went away is no silent loader: the sequence says what happened.
    if (port.link.PortLost(port.handle)) return ConnectOutcome::kPortLost;
    panel.ShowStatus("Der Loader amtwortet nicht");
    return ConnectOutcome::kCodeRefused;
  }
  if (waiting == static_cast<std::int32_t>(expected.size()) &&
      ReadReply(port, waiting) == expected) {
    panel.ShowStatus("Sicherheits-Code OK");
    return ConnectOutcome::kConnected;
  }
  panel.ShowStatus("Der Sicherheits-Code wurde nicht akzeptiert");
  return ConnectOutcome::kCodeRefused;
}

}  // namespace

ConnectOutcome ConnectStep(OpenPort& port, const DeviceProfile& profile, UpdatePanel& panel) {
  const std::uint32_t step_start = port.clock.TickMs();
  float progress = kProgressMaximum;
  panel.ShowProgress(kProgressMaximum);

  Attempt attempt = Attempt::kNotAnswered;
  bool lost = false;
  do {
    attempt = ConnectAttempt(port, profile, panel);
    if (attempt == Attempt::kCloseRequested) return ConnectOutcome::kCloseRequested;
    progress -= kConnectProgressDecrement;
    panel.ShowProgress(static_cast<int>(std::lround(progress)));
    // A port that went away brings no answer however long the operator is given: the wait ends
    // with the same messages, at once.
    lost = attempt != Attempt::kAnswered && port.link.PortLost(port.handle);
  } while (!lost && attempt != Attempt::kAnswered &&
           TickDiff(port.clock.TickMs(), step_start) < kConnectLimitMs);
  panel.ShowProgress(0);

  // A lost port gets neither the silent loader's text nor its message box, which would blame
  // the device and, being modal on the desktop, hold the close box until acknowledged.
  if (lost) return ConnectOutcome::kPortLost;
  if (attempt != Attempt::kAnswered) {
    panel.ShowStatus("Der Loader amtwortet nicht");
    panel.ShowNoLoader(kErrorTitle, "Es konnte keine Verbindung zum Loader hergestellt werden!");
    return ConnectOutcome::kNoLoader;
  }
  return SendSecurityCode(port, profile, panel);
}

}  // namespace trelvin2
