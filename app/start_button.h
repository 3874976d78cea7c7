// The desktop program's handling of the start button: the update on the main window's panel.
#pragma once

#include "app/desktop_state.h"
#include "loader/update_outcome.h"

namespace trelvin2 {

// How long the success message stays before the program ends: long enough for the operator to
// read it in the window.
inline constexpr int kSuccessShownMs = 3000;

// Disables the start button and runs the UpdateSequence over the WorkingPort, the active
// profile, the ImageCursor and the LinkSettings. Stores kCloseRequest as the main loop's last
// event when the program is to end: after a successful update (3 s after the success message,
// or at once on a close request in those 3 s) or when the operator closed a window (or a signal
// came) during the connect wait. A signal during the erase and the programming is seen only once
// the sequence is over: the device is never left half-written.
UpdateRecord PressStartButton(DesktopState& program);

}  // namespace trelvin2
