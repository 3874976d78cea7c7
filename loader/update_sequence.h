// The one run of the loader steps behind the start button (or trelvin2-cli's unit).
#pragma once

#include "loader/device_profiles.h"
#include "loader/firmware_image.h"
#include "loader/link_config_record.h"
#include "loader/open_port.h"
#include "loader/update_outcome.h"
#include "loader/update_panel.h"

namespace trelvin2 {

// Connects, erases the configuration row and writes the record with the operator's settings,
// then sends the start byte; shows each step on the panel and returns how the update ended.
// Only the connect wait asks the panel for a close request (kInterrupted); the erase and the
// programming wait for nothing, so the device is never left half-written. What the front end
// does after the update (the desktop shows its success message for 3 s, then ends) is its own.
UpdateRecord UpdateSequence(OpenPort& port, const DeviceProfile& profile, ImageCursor& cursor,
                            const LinkSettings& settings, UpdatePanel& panel);

}  // namespace trelvin2
