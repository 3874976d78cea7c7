/*
 * Builds the German notice shown when a port's waits for bytes fall back to poll: the port's node
 * is passed through ShowOutsideText, and RefusalText gives the error's reason.
 */
#include "app/cli/posix/wait_fallback.h"

#include <cerrno>
#include <cstring>

#include "text/outside_text.h"

namespace trelvin2 {
namespace {

std::string RefusalText(int error) {
  switch (error) {
    case EMFILE:
      return "die Grenze des Prozesses für offene Dateien ist erreicht";
    case ENFILE:
      return "die Grenze des Systems für offene Dateien ist erreicht";
    case ENOSPC:
      return "die Grenze für epoll-Überwachungen (fs.epoll.max_user_watches) ist erreicht";
    case ENOMEM:
      return "zu wenig Speicher";
    // Any error outside these four limits is told by the C library's own text for it.
    default:
      return std::strerror(error);
  }
}

}  // namespace

std::string WaitFallbackNotice(const PosixSerialLink::WaitFallback& fallback) {
  return "Hinweis: " + ShowOutsideText(fallback.node) + " lässt sich nicht mit epoll überwachen (" +
         RefusalText(fallback.error) + "); auf Antworten wird mit poll gewartet";
}

}  // namespace trelvin2
