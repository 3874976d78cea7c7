#include "serial/posix/receive_trigger.h"

#include <fstream>
#include <string_view>

#include "serial/posix/port_identity.h"

namespace trelvin2 {
namespace {

// The trigger a two-byte reply needs to raise the interrupt at its first byte.
constexpr const char* kOneByte = "1";

bool WriteAttribute(const std::string& attribute, const std::string& value) {
  std::ofstream file(attribute);
  file << value << std::flush;
  return static_cast<bool>(file);
}

}  // namespace

ReceiveTrigger LowerReceiveTrigger(const std::string& real_path, const std::string& class_dir) {
  const std::string node = NodeInDeviceDir(real_path);
  if (node.empty() || node.find('/') != std::string::npos) return {};  // a pty under /dev/pts
  const std::string attribute = class_dir + "/" + node + "/rx_trig_bytes";
  std::ifstream current(attribute);
  std::string found;
  if (!(current >> found) || found == kOneByte) return {};
  if (!WriteAttribute(attribute, kOneByte)) return {};
  return {attribute, found};
}

void PutBackReceiveTrigger(const ReceiveTrigger& trigger) {
  if (!trigger.attribute.empty()) WriteAttribute(trigger.attribute, trigger.found);
}

}  // namespace trelvin2
