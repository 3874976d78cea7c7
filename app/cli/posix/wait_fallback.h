// The operator's notice for a port whose waits for bytes poll the line, because the system
// refused the epoll watch: the update works on, each reply counted a little later.
#pragma once

#include <string>

#include "serial/posix/posix_serial_link.h"

namespace trelvin2 {

// "Hinweis: /dev/ttyUSB0 lässt sich nicht mit epoll überwachen (die Grenze des Prozesses für
// offene Dateien ist erreicht); auf Antworten wird mit poll gewartet".
std::string WaitFallbackNotice(const PosixSerialLink::WaitFallback& fallback);

}  // namespace trelvin2
