// A port's place and what is plugged there, read from a fake sysfs tree of each kind the kernel
// makes: an FTDI adapter on a hub port, the four ports of an FT4232, a ttyACM device, a UART of
// the serial core below its PNP device, a PCI UART, a second port of one USB interface, and ptys
// and virtual terminals, which have no place. And which nodes of a device folder are serial ports.
#include "serial/posix/port_place.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "tests/pty/fake_sysfs.h"
#include "tests/pty/temp_dir.h"

namespace trelvin2 {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHub = "pci0000:00/0000:00:14.0/usb1/1-1";

// The controller, its root hub and a hub on root port 1.
void UsbBus(FakeSysfs& sys) {
  sys.Device("pci0000:00/0000:00:14.0", "pci");
  sys.Device("pci0000:00/0000:00:14.0/usb1", "usb", {{"idVendor", "1d6b"}});
  sys.Device(kHub, "usb", {{"idVendor", "05e3"}});
}

// An FTDI FT232R on hub port 2, its node ttyUSB<number>.
void Ft232OnHubPort2(FakeSysfs& sys, int number) {
  UsbBus(sys);
  const std::string adapter = std::string(kHub) + "/1-1.2";
  sys.Device(adapter, "usb",
             {{"idVendor", "0403"},
              {"idProduct", "6001"},
              {"product", "FT232R USB UART"},
              {"serial", "A12345"}});
  sys.Device(adapter + "/1-1.2:1.0", "usb");
  const std::string port = adapter + "/1-1.2:1.0/ttyUSB" + std::to_string(number);
  sys.Device(port, "usb-serial", {{"port_number", "0"}});
  sys.Tty(port, "ttyUSB" + std::to_string(number), "188:" + std::to_string(number));
}

struct PlaceCase {
  const char* name;
  void (*build)(FakeSysfs&);
  const char* number;  // the node's major:minor
  PortPlace expected;
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

const PortPlace kFt232{"pci-0000:00:14.0-usb-0:1.2:1.0", "0403", "6001", "FT232R USB UART",
                       "A12345"};

std::vector<PlaceCase> PlaceCases() {
  return {
      {"FtdiOnAHubPort", [](FakeSysfs& sys) { Ft232OnHubPort2(sys, 0); }, "188:0", kFt232},
      // Plugged back into the same hub port it gets another number, and keeps its place.
      {"FtdiBackInTheSameHubPortAsAnotherNode", [](FakeSysfs& sys) { Ft232OnHubPort2(sys, 7); },
       "188:7", kFt232},
      {"ThirdPortOfAnFt4232",
       [](FakeSysfs& sys) {
         UsbBus(sys);
         const std::string adapter = std::string(kHub) + "/1-1.4";
         sys.Device(adapter, "usb",
                    {{"idVendor", "0403"}, {"idProduct", "6011"}, {"product", "Quad RS232-HS"}});
         for (int i = 0; i < 4; ++i) {
           const std::string interface = adapter + "/1-1.4:1." + std::to_string(i);
           sys.Device(interface, "usb");
           const std::string port = interface + "/ttyUSB" + std::to_string(i + 3);
           sys.Device(port, "usb-serial", {{"port_number", "0"}});
           sys.Tty(port, "ttyUSB" + std::to_string(i + 3), "188:" + std::to_string(i + 3));
         }
       },
       "188:5",  // interface 2; no serial number in this adapter
       {"pci-0000:00:14.0-usb-0:1.4:1.2", "0403", "6011", "Quad RS232-HS", ""}},
      {"SecondPortOfOneInterface",
       [](FakeSysfs& sys) {
         UsbBus(sys);
         const std::string adapter = std::string(kHub) + "/1-1.3";
         sys.Device(adapter, "usb", {{"idVendor", "9710"}, {"idProduct", "7840"}});
         sys.Device(adapter + "/1-1.3:1.0", "usb");
         for (int i = 0; i < 2; ++i) {
           const std::string port = adapter + "/1-1.3:1.0/ttyUSB" + std::to_string(i);
           sys.Device(port, "usb-serial", {{"port_number", std::to_string(i)}});
           sys.Tty(port, "ttyUSB" + std::to_string(i), "188:" + std::to_string(i));
         }
       },
       "188:1",
       {"pci-0000:00:14.0-usb-0:1.3:1.0-port1", "9710", "7840", "", ""}},
      {"AcmDeviceOnARootPort",
       [](FakeSysfs& sys) {
         sys.Device("pci0000:00/0000:00:14.0", "pci");
         sys.Device("pci0000:00/0000:00:14.0/usb1", "usb");
         const std::string device = "pci0000:00/0000:00:14.0/usb1/1-3";
         sys.Device(device, "usb",
                    {{"idVendor", "2341"},
                     {"idProduct", "0043"},
                     {"product", "Arduino Uno"},
                     {"serial", "75630313"}});
         sys.Device(device + "/1-3:1.0", "usb");
         sys.Tty(device + "/1-3:1.0", "ttyACM0", "166:0");
       },
       "166:0",
       {"pci-0000:00:14.0-usb-0:3:1.0", "2341", "0043", "Arduino Uno", "75630313"}},
      {"OnBoardUartOfTheSerialCore",
       [](FakeSysfs& sys) {
         sys.Device("pnp0/00:04", "pnp");
         sys.Device("pnp0/00:04/00:04:0", "serial-base");
         sys.Device("pnp0/00:04/00:04:0/00:04:0.0", "serial-base");
         sys.Tty("pnp0/00:04/00:04:0/00:04:0.0", "ttyS0", "4:64");
       },
       "4:64",
       {"pnp-00:04", "", "", "", ""}},
      {"PciUart",
       [](FakeSysfs& sys) {
         sys.Device("pci0000:00/0000:00:16.3", "pci");
         sys.Tty("pci0000:00/0000:00:16.3", "ttyS4", "4:68");
       },
       "4:68",
       {"pci-0000:00:16.3", "", "", "", ""}},
      {"VirtualTerminalHasNoPlace", [](FakeSysfs& sys) { sys.Tty("", "ptmx", "5:2"); }, "5:2", {}},
      // A pty's node has no folder in sysfs at all.
      {"PtyHasNoPlace", [](FakeSysfs&) {}, "136:3", {}},
  };
}

class PortPlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PortPlaces, PlaceIdsProductAndSerial) {
  TempDir dir;
  FakeSysfs sys(dir.path());
  GetParam().build(sys);
  const std::string number = GetParam().number;
  const unsigned major = static_cast<unsigned>(std::stoul(number.substr(0, number.find(':'))));
  const unsigned minor = static_cast<unsigned>(std::stoul(number.substr(number.find(':') + 1)));
  const PortPlace place = ReadPortPlace(major, minor, dir.path());
  EXPECT_EQ(place.place, GetParam().expected.place);
  EXPECT_EQ(place.vendor_id, GetParam().expected.vendor_id);
  EXPECT_EQ(place.product_id, GetParam().expected.product_id);
  EXPECT_EQ(place.product, GetParam().expected.product);
  EXPECT_EQ(place.serial, GetParam().expected.serial);
  EXPECT_TRUE(place.place.empty() || LooksLikePlace(place.place)) << place.place;
}

INSTANTIATE_TEST_SUITE_P(Trees, PortPlaces, ::testing::ValuesIn(PlaceCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PortPlaces, APlaceIsNeitherAComNameNorAPath) {
  for (const char* place :
       {"pci-0000:00:14.0-usb-0:1.2:1.0", "pnp-00:04", "pci-0:14.0-usb-0:2.3"}) {
    EXPECT_TRUE(LooksLikePlace(place)) << place;
  }
  for (const char* other :
       {"com1", "COM12", "ttyUSB0", "-usb-0:1", "", "links-1/x", "a b-c", "pci-0000:00:14.0,usb"}) {
    EXPECT_FALSE(LooksLikePlace(other)) << other;
  }
}

TEST(SerialNodes, EveryPortInTheOrderPeopleCountAndNoUartlessTtyS) {
  TempDir dir;
  const std::string dev = dir / "dev";
  fs::create_directories(dev);
  for (const char* node :
       {"ttyUSB12", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS1", "ttyAMA0", "tty1", "null", "com1"}) {
    std::ofstream(dev + "/" + node);
  }
  FakeSysfs sys(dir.path());
  sys.Device("pnp0/00:04", "pnp");
  sys.Tty("pnp0/00:04", "ttyS0", "4:64");
  std::ofstream(dir / "class/tty/ttyS0/type") << "4\n";
  sys.Tty("", "ttyS1", "4:65");  // the 8250 driver found no UART behind ttyS1
  std::ofstream(dir / "class/tty/ttyS1/type") << "0\n";
  sys.Device("platform/3f201000.serial", "amba");
  sys.Tty("platform/3f201000.serial", "ttyAMA0", "204:64");
  sys.Tty("", "tty1", "4:1");  // a virtual terminal: no device behind it

  std::vector<std::string> expected;
  for (const char* node : {"ttyACM0", "ttyAMA0", "ttyS0", "ttyUSB2", "ttyUSB12"}) {
    expected.push_back(dev + "/" + node);
  }
  EXPECT_EQ(SerialNodes(dev, dir.path()), expected);
}

}  // namespace
}  // namespace trelvin2
