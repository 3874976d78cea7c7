// What the desktop program keeps from start-up to the end of the process, and the seams it works
// through. main creates one DesktopState; the desktop program's own operations take it by
// reference, the windows and the loader steps only what they use. No hidden globals.
#pragma once

#include "clock/clock.h"
#include "loader/device_profiles.h"
#include "loader/firmware_image.h"
#include "loader/link_config_record.h"
#include "serial/port_watch.h"
#include "serial/serial_link.h"
#include "ui/toolkit.h"

namespace trelvin2 {

struct DesktopState {
  DesktopState(Toolkit& toolkit_in, SerialLink& link_in, Clock& clock_in)
      : toolkit(toolkit_in), link(link_in), clock(clock_in) {}

  Toolkit& toolkit;
  SerialLink& link;
  Clock& clock;
  // The ports as they come and go, for the port window; nullptr where the platform has none.
  PortWatch* port_watch = nullptr;

  int banner_image = 0;

  DeviceProfileTable profiles{};
  int active_profile = 0;

  PortHandle working_port = 0;
  ImageCursor image_cursor;
  LinkSettings settings;

  // The main loop's last event. The start button's update stores kCloseRequest here when the
  // program is to end: after a successful update, or when the operator closed a window while
  // it waited.
  int last_event_code = 0;
  int last_event_control = 0;

  const DeviceProfile& ActiveProfile() const { return profiles[active_profile]; }
};

}  // namespace trelvin2
