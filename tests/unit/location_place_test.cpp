// A port's place on Windows from the location paths the system gives its device, as a table of
// the strings Windows writes. Pure text: it runs in the Linux build too.
#include "serial/location_place.h"

#include <gtest/gtest.h>

#include "serial/place_name.h"

namespace trelvin2 {
namespace {

// One row: a location path as Windows writes it, and the place expected from it.
struct LocationRow {
  const char* name;
  const char* path;
  const char* place;  // "" for none
};
// Lets gtest name a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const LocationRow& row, std::ostream* os) { *os << row.name; }

class LocationPlaces : public ::testing::TestWithParam<LocationRow> {};

// A non-empty result must also pass LooksLikePlace, so every expected place in the table is held
// to that form; an empty result stands for no place. Per the table, a path gives a place only when
// it ends on a USB port, a PCI function below the root, or an ACPI device. A path ending on
// USBROOT, an unknown segment, a malformed number, an unclosed or empty value, or a trailing '#'
// gives none.
TEST_P(LocationPlaces, TheSameKindOfPlaceAsOnLinux) {
  const std::string place = PlaceOfLocationPath(GetParam().path);
  EXPECT_EQ(place, GetParam().place);
  EXPECT_TRUE(place.empty() || LooksLikePlace(place)) << place;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, LocationPlaces, ::testing::Values(
  LocationRow{"AdapterOnARootPort",     "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)",               "pci-0:14.0-usb-0:2"},
  LocationRow{"AdapterOnAHubPort",      "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)",        "pci-0:14.0-usb-0:2.3"},
  LocationRow{"BehindAPciBridge",       "PCIROOT(0)#PCI(1C04)#PCI(0000)#USBROOT(0)#USB(1)#USB(4)", "pci-0:1c.4:00.0-usb-0:1.4"},
  LocationRow{"PortOfAMultiPortAdapter","PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)#USBMI(2)", "pci-0:14.0-usb-0:2.3:1.2"},
  LocationRow{"HubPortAboveNine",       "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(12)",              "pci-0:14.0-usb-0:12"},
  LocationRow{"SecondRootBus",          "PCIROOT(1)#PCI(0D00)#USBROOT(0)#USB(1)",               "pci-1:0d.0-usb-0:1"},
  LocationRow{"PciUartCard",            "PCIROOT(0)#PCI(1C00)#PCI(0000)",                       "pci-0:1c.0:00.0"},
  LocationRow{"OnBoardUartByAcpi",      "ACPI(_SB_)#ACPI(PCI0)#ACPI(LPCB)#ACPI(UAR1)",          "acpi-_SB_.PCI0.LPCB.UAR1"},
  LocationRow{"LowerCaseHex",           "PCIROOT(0)#PCI(1d07)#USBROOT(0)#USB(1)",               "pci-0:1d.7-usb-0:1"},
  LocationRow{"UsbRootWithoutAPort",    "PCIROOT(0)#PCI(1400)#USBROOT(0)",                      ""},
  LocationRow{"PciRootAlone",           "PCIROOT(0)",                                           ""},
  LocationRow{"UnknownSegment",         "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#BTH(1)",        ""},
  LocationRow{"UsbWithoutRoot",         "PCIROOT(0)#PCI(1400)#USB(2)",                          ""},
  LocationRow{"BadPciNumber",           "PCIROOT(0)#PCI(14)#USBROOT(0)#USB(2)",                 ""},
  LocationRow{"NotHex",                 "PCIROOT(0)#PCI(14G0)#USBROOT(0)#USB(2)",               ""},
  LocationRow{"UnclosedParenthesis",    "PCIROOT(0)#PCI(1400",                                  ""},
  LocationRow{"EmptyValue",             "PCIROOT()#PCI(1400)",                                  ""},
  LocationRow{"TrailingHash",           "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#",              ""},
  LocationRow{"Empty",                  "",                                                     ""}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(LocationPlaces, TheFirstPathThatGivesAPlace) {
  // The first path has no PCI root and gives no place. The result is the second path's place, not
  // that of the ACPI path after it.
  EXPECT_EQ(PlaceOfLocationPaths({"USBROOT(0)#USB(2)", "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)",
                                  "ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS02)"}),
            "pci-0:14.0-usb-0:2");
  // An empty list gives an empty string.
  EXPECT_EQ(PlaceOfLocationPaths({}), "");
}

TEST(LocationPlaces, IdsAndSerialFromAUsbInstanceId) {
  struct Row {
    const char* id;
    const char* vendor;
    const char* product;
    const char* serial;
  };
  // A serial is taken only from a last part without '&', and hex digits keep their case as
  // written. Ids that do not start with USB\VID_..&PID_.. in either case, or whose ids are not
  // hex, leave all three fields empty.
  const Row rows[] = {
      {"USB\\VID_0403&PID_6001\\A12345", "0403", "6001", "A12345"},
      {"USB\\VID_0403&PID_6011&MI_02\\7&1A2B3C4D&0&0002", "0403", "6011", ""},
      {"USB\\VID_2341&PID_0043\\5&2F5C3A1&0&2", "2341", "0043", ""},
      {"usb\\vid_10c4&pid_ea60\\0001", "10c4", "ea60", "0001"},
      {"FTDIBUS\\VID_0403+PID_6001+A12345A\\0000", "", "", ""},
      {"ACPI\\PNP0501\\1", "", "", ""},
      {"USB\\VID_04G3&PID_6001\\A1", "", "", ""},
      {"USB", "", "", ""},
  };
  for (const Row& row : rows) {
    const UsbInstance usb = UsbInstanceOf(row.id);
    EXPECT_EQ(usb.vendor_id, row.vendor) << row.id;
    EXPECT_EQ(usb.product_id, row.product) << row.id;
    // Each expectation streams the id, since the loop has no SCOPED_TRACE to name the failing row.
    EXPECT_EQ(usb.serial, row.serial) << row.id;
  }
}

}  // namespace
}  // namespace trelvin2
