#include "loader/connect_step.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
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
// The attempt's wait ends once more than kAttemptMs have passed, i.e. at this tick.
constexpr std::int32_t kAttemptEndMs = kAttemptMs + 1;
// A multi-byte wake-up sequence needs its device to settle before and after the "D".
constexpr int kWakeSettleMs = 100;
// One pass over the window's pending input before the thread blocks in the pauses below. The
// security-code status needs no wait to be seen: the toolkits draw a text as it is set. A wait
// here would only hold back the code (by 10 ms and more when drawing is slow).
constexpr int kStatusShownPollMs = 0;
// The loader wants the code bytes 2 ms apart, needs 10 ms more before the last one, and has
// answered within 50 ms after it.
constexpr int kCodeByteGapMs = 2;
constexpr int kBeforeLastCodeByteMs = 10;
constexpr int kSecurityAnswerMs = 50;
// The code's answer is counted once, this long after its last byte.
constexpr int kSecurityLimitMs = kCodeByteGapMs + kSecurityAnswerMs;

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

// An answered attempt's reply_ms: when the whole reply was first seen waiting, from the attempt's
// start. The wait has no other moments than those between its event waits (at most
// kConnectEventWaitMs apart), so the time is known to that resolution: the reply came by then.
Attempt ConnectAttempt(OpenPort& port, const DeviceProfile& profile, UpdatePanel& panel,
                       std::int32_t& reply_ms) {
  const std::string& expected = profile.connect_reply;
  const auto expected_count = static_cast<std::int32_t>(expected.size());
  const std::uint32_t attempt_start = port.clock.TickMs();
  SendConnectCommand(port, profile.connect_command, panel);
  // Slices of at most kConnectEventWaitMs keep the window serviced; the last one is only what
  // remains of the second, so the attempt ends at its second instead of up to a slice after it.
  // A wait that returns early, or a machine that stalls, just leaves more or less to wait for.
  std::int32_t elapsed = TickDiff(port.clock.TickMs(), attempt_start);
  std::optional<std::int32_t> whole_seen_ms;
  do {
    const int slice = std::clamp(kAttemptEndMs - elapsed, 0, kConnectEventWaitMs);
    if (panel.CloseRequestedWithin(slice)) return Attempt::kCloseRequested;
    elapsed = TickDiff(port.clock.TickMs(), attempt_start);
    if (!whole_seen_ms && elapsed < kAttemptEndMs &&
        port.link.SerialBytesWaiting(port.handle) >= expected_count) {
      whole_seen_ms = elapsed;
    }
  } while (elapsed < kAttemptEndMs);

  // The reply is counted only now, so one that came in pieces during the wait still counts.
  const std::int32_t waiting = port.link.SerialBytesWaiting(port.handle);
  if (waiting == expected_count) {
    if (ReadReply(port, waiting) != expected) return Attempt::kNotAnswered;
    reply_ms = whole_seen_ms.value_or(elapsed);
    return Attempt::kAnswered;
  }
  DiscardWaitingBytes(port, waiting);
  return Attempt::kNotAnswered;
}

ConnectOutcome SendSecurityCode(OpenPort& port, const DeviceProfile& profile, UpdatePanel& panel,
                                AnswerTimes* answers) {
  const std::string& expected = profile.security_reply;
  const auto expected_count = static_cast<std::int32_t>(expected.size());
  panel.ShowStatus("Sicherheits-Code wird übertragen");
  panel.CloseRequestedWithin(kStatusShownPollMs);  // as in the wake-up's wait: not looked at

  // One pause per gap: every pause ends with a wake-up that a busy machine makes late, and two
  // pauses in a row would add two of them to the 12 ms the loader counts on.
  SendByte(port, kSecurityCode[0]);
  port.clock.Pause(kCodeByteGapMs);
  SendByte(port, kSecurityCode[1]);
  port.clock.Pause(kCodeByteGapMs + kBeforeLastCodeByteMs);
  SendByte(port, kSecurityCode[2]);
  // The answer's own moment is taken on the way: the wait ends once the whole answer waits, or at
  // the limit's tick. The count stays at the limit, so that a longer answer still fails it; where
  // no whole answer came, one millisecond more, since a tick can come up to a millisecond before
  // that much time has passed, and the count must not come before the loader's time is up.
  const std::uint32_t code_sent = port.clock.TickMs();
  const std::int32_t came =
      port.link.SerialWaitForBytes(port.handle, expected_count, kSecurityLimitMs - 1, port.clock);
  std::int32_t answer_ms = TickDiff(port.clock.TickMs(), code_sent);
  const bool answered_early = came >= expected_count;
  const std::int32_t rest = kSecurityLimitMs - answer_ms + (answered_early ? 0 : 1);
  if (rest > 0) port.clock.Pause(rest);
  // An answer first seen at the count came within the limit, give or take that millisecond.
  if (!answered_early) answer_ms = kSecurityLimitMs;

  // Counted once, without a further wait; bytes of another count stay queued.
  const std::int32_t waiting = port.link.SerialBytesWaiting(port.handle);
  if (waiting == 0) {
    // A port that went away is no silent loader: the sequence says what happened.
    if (port.link.PortLost(port.handle)) return ConnectOutcome::kPortLost;
    panel.ShowStatus("Der Loader amtwortet nicht");
    return ConnectOutcome::kCodeRefused;
  }
  if (waiting == expected_count && ReadReply(port, waiting) == expected) {
    if (answers != nullptr) answers->security = AnswerTime{answer_ms, kSecurityLimitMs};
    panel.ShowStatus("Sicherheits-Code OK");
    return ConnectOutcome::kConnected;
  }
  panel.ShowStatus("Der Sicherheits-Code wurde nicht akzeptiert");
  return ConnectOutcome::kCodeRefused;
}

}  // namespace

ConnectOutcome ConnectStep(OpenPort& port, const DeviceProfile& profile, UpdatePanel& panel,
                           AnswerTimes* answers) {
  const std::uint32_t step_start = port.clock.TickMs();
  float progress = kProgressMaximum;
  panel.ShowProgress(kProgressMaximum);

  Attempt attempt = Attempt::kNotAnswered;
  bool lost = false;
  std::int32_t reply_ms = 0;
  do {
    attempt = ConnectAttempt(port, profile, panel, reply_ms);
    if (attempt == Attempt::kCloseRequested) return ConnectOutcome::kCloseRequested;
    progress -= kConnectProgressDecrement;
    panel.ShowProgress(static_cast<int>(std::lround(progress)));
    // A port that went away brings no answer however long the operator is given: the attempts
    // end at once, and the sequence says the port is lost instead of blaming the loader.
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
  if (answers != nullptr) answers->connect = AnswerTime{reply_ms, kAttemptMs};
  return SendSecurityCode(port, profile, panel, answers);
}

}  // namespace trelvin2
