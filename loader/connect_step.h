// Catching the boot loader after the operator's reset, and unlocking it with the security code.
#pragma once

#include "loader/answer_times.h"
#include "loader/device_profiles.h"
#include "loader/open_port.h"
#include "loader/update_panel.h"

namespace trelvin2 {

enum class ConnectOutcome {
  kConnected,       // the loader answered and accepted the security code
  kNoLoader,        // no connect reply within the 30 seconds; the step has said so
  kCodeRefused,     // the security code was refused or not answered; the step has said so
  kCloseRequested,  // the operator closed the window while the step waited: end the program
  kPortLost,        // the port went away during the step; the step has said nothing of it
};

// Sends the profile's connect command about once a second for up to 30 seconds until the
// loader answers with the profile's connect reply, then the three security-code bytes. With
// answers, the times of the connect reply and the security answer that were taken go there.
ConnectOutcome ConnectStep(OpenPort& port, const DeviceProfile& profile, UpdatePanel& panel,
                           AnswerTimes* answers = nullptr);

}  // namespace trelvin2
