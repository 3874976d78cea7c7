// What --list-ports tells about the serial ports of this machine: com1 to com9 and every other
// port, each with its place and what is plugged there.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace trelvin2 {

struct PortListing {
  enum class State {
    kMissing,       // the name stands for no device here
    kFree,          // it opens
    kHeld,          // another program holds it
    kNotPermitted,  // the system refuses this user
    kPresent,       // the system knows it; whether it is held would take an open (Windows)
  };
  // "com1"; a port without a com name by its node ("/dev/ttyUSB12") or the system's name.
  std::string name;
  // What it stands for, as people are shown it (the node "/dev/ttyUSB0", the system's name of
  // the port on Windows), in the text and as the JSON field "device"; "" when nothing.
  std::string label;
  // The device it reaches, as a key two looks at one device share (DeviceId::Key on POSIX, the
  // COM name on Windows): a name that reaches another device is another port. "" when nothing.
  std::string device;
  State state = State::kMissing;
  std::string holder;  // how and by whom it is held, where that can be known
  // The socket it sits in, as --port takes it ("pci-0000:00:14.0-usb-0:1.2:1.0"); "" where the
  // system knows none (a pty, a port under Wine). Then what is plugged there, where the adapter
  // tells it: its USB IDs in four hex digits, its product text and serial number; "" for none.
  std::string place{};
  std::string vendor_id{};
  std::string product_id{};
  std::string product{};
  std::string serial{};
};

// One line per port: name, device, state, then its place and what is plugged there where known.
// json: one object a line instead ({"port":"com1","device":"/dev/ttyUSB0","state":"free",
// "place":"pci-...","vendor_id":"0403","product_id":"6001","product":"...","serial":"..."}; null
// for what is not known).
void PrintPortListing(const std::vector<PortListing>& ports, std::ostream& out, bool json = false);

// One line per port that came ("+ " and its listing line), went ("- ", its name and what it
// stood for) or changed its state or holder on the same device ("~ " and its listing line)
// between two listings, a port matched to a port by its name; a name that now reaches another
// device went and came.
// json: {"event":"added",...}, {"event":"removed",...} and {"event":"changed",...} objects.
void PrintPortChanges(const std::vector<PortListing>& before, const std::vector<PortListing>& now,
                      std::ostream& out, bool json = false);

// What ended a wait for a change of the ports, or the watch as a whole.
enum class WatchWake {
  kChange,        // ports may have changed: list them again
  kCloseRequest,  // a signal or Ctrl-C asked the program to end
  kOutputGone,    // the output's reader went away, or the output could not be written
};

// --list-ports --watch: the listing, then its changes each time wait_for_change returns kChange,
// each line flushed as it is written. Returns kCloseRequest once wait_for_change does, and
// kOutputGone once it does or a flush fails.
WatchWake WatchPortListing(const std::function<std::vector<PortListing>()>& list,
                           const std::function<WatchWake()>& wait_for_change, std::ostream& out,
                           bool json);

}  // namespace trelvin2
