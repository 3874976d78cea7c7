// The --trace file on POSIX: opened without ever waiting and without following another user's
// symlink, written through its own descriptor so that a failed write is seen.
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace trelvin2 {

// Creates or empties path for writing. A FIFO nobody reads, a folder, a missing folder, a file
// we may not write and a symlink that belongs to another user (say, planted in /tmp for a run as
// root) are refused at once: nullptr, with the reason in German in why. A FIFO or socket that is
// read is written without waiting; when its reader falls behind, the trace counts as lost.
std::unique_ptr<std::ostream> OpenTraceFile(const std::string& path, std::string& why);

// Whether path names something that is there and is no plain file (/dev/null, a FIFO, a socket,
// a terminal, /dev/stdout): a station's ports then share it rather than making files beside it.
bool TraceTargetShared(const std::string& path);

}  // namespace trelvin2
