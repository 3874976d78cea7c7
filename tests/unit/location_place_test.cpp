// A port's place on Windows from the location paths the system gives its device, as a table of
// the strings Windows writes. Pure text: it runs in the Linux build too.
#include "serial/location_place.h"

#include <gtest/gtest.h>

#include "serial/place_name.h"

namespace trelvin2 {
namespace {

struct LocationRow {
  const char* name;
  const char* path;
  const char* place;  // "" for none
};
void PrintTo(const LocationRow& row, std::ostream* os) { *os << row.name; }

class LocationPlaces : public ::testing::TestWithParam<LocationRow> {};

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
  EXPECT_EQ(PlaceOfLocationPaths({"USBROOT(0)#USB(2)", "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)",
                                  "ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS02)"}),
            "pci-0:14.0-usb-0:2");
  EXPECT_EQ(PlaceOfLocationPaths({}), "");
}

}  // namespace
}  // namespace trelvin2
