// A 16550A-type UART raises its receive interrupt when its FIFO holds the trigger's number of
// bytes (8 under Linux's 8250 driver) or when no byte came for about four characters' time, the
// FIFO's timeout: about 2 ms at 19200 baud. Every reply of the loader is two bytes, so with the
// default trigger each one reaches us only at that timeout. The driver lets a program lower the
// trigger (rx_trig_bytes under the node's /sys/class/tty folder); we set it to one byte while we
// hold such a port and put back what we found when we let it go, as for the latency timer.
#pragma once

#include <string>

namespace trelvin2 {

// What to put back on close. attribute is empty when nothing was changed.
struct ReceiveTrigger {
  std::string attribute;  // /sys/class/tty/ttyS1/rx_trig_bytes
  std::string found;      // its value before ("8")
};

// Lowers the receive trigger of the UART behind real_path (/dev/ttyS1) to one byte where its
// driver offers one (the 8250's 16550A and kin); nodes of other drivers (a pty, ftdi_sio) have
// none and keep what they have.
ReceiveTrigger LowerReceiveTrigger(const std::string& real_path,
                                   const std::string& class_dir = "/sys/class/tty");

// Puts the trigger back as it was found. Ignored where refused (a port that went away).
void PutBackReceiveTrigger(const ReceiveTrigger& trigger);

}  // namespace trelvin2
