// One port's link on a station of several ports: every call goes on unchanged to the port's own
// link; after asking how many received bytes wait, the thread gives the core to another that is
// ready. The loader's reply wait asks that in a tight loop for up to 20 ms after each command;
// eight ports in such loops at once hold both cores of a small machine, and another port's
// thread back from its 2-ms code pause (or a simulator that is to answer) waits for a core. A
// yield returns at once when no other thread is ready, so the bytes and their moments stay a
// lone port's.
#pragma once

#include <thread>

#include "serial/serial_link.h"

namespace trelvin2 {

class YieldingLink : public SerialLink {
 public:
  explicit YieldingLink(SerialLink& inner) : inner_(inner) {}

  PortHandle SerialOpen(std::string_view mode_text, std::int32_t handshake,
                        std::int32_t receive_queue, std::int32_t transmit_queue) override {
    return inner_.SerialOpen(mode_text, handshake, receive_queue, transmit_queue);
  }
  int SerialWrite(PortHandle port, const std::uint8_t* bytes, std::int32_t length) override {
    return inner_.SerialWrite(port, bytes, length);
  }
  int SerialRead(PortHandle port, std::uint8_t* buffer, std::int32_t length) override {
    return inner_.SerialRead(port, buffer, length);
  }
  std::int32_t SerialBytesWaiting(PortHandle port) override {
    const std::int32_t waiting = inner_.SerialBytesWaiting(port);
    std::this_thread::yield();
    return waiting;
  }
  void SerialClose(PortHandle port) override { inner_.SerialClose(port); }
  std::string DescribePort(std::string_view device_name) override {
    return inner_.DescribePort(device_name);
  }
  AccessDenial LastAccessDenial() override { return inner_.LastAccessDenial(); }
  bool PortLost(PortHandle port) override { return inner_.PortLost(port); }

 private:
  SerialLink& inner_;
};

}  // namespace trelvin2
