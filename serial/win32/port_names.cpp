#include "serial/win32/port_names.h"

// windows.h first: the other system headers build on it.
#include <windows.h>
// clang-format off
#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>
// clang-format on

#include <cctype>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "serial/location_place.h"
#include "text/win32/wide_text.h"

namespace trelvin2 {
namespace {

bool SameIgnoringCase(std::wstring_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The "PortName" value in the device's own registry key ("COM3").
std::wstring PortNameOf(HDEVINFO devices, SP_DEVINFO_DATA& device) {
  HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return {};
  wchar_t value[32] = {};  // "COM256" and a terminator fit many times over
  DWORD type = 0;
  DWORD size = sizeof(value) - sizeof(wchar_t);
  const LONG status =
      RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  return value;
}

std::wstring FriendlyNameOf(HDEVINFO devices, SP_DEVINFO_DATA& device) {
  DWORD size = 0;
  SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr, nullptr, 0,
                                    &size);
  if (size == 0) return {};
  std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
  if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                         reinterpret_cast<BYTE*>(text.data()), size, nullptr)) {
    return {};
  }
  return text.data();
}

// A device node's location paths (a list of texts ending in an empty one), as UTF-8.
std::vector<std::string> LocationPathsOf(DEVINST node) {
  ULONG type = 0;
  ULONG size = 0;
  CM_Get_DevNode_Registry_PropertyW(node, CM_DRP_LOCATION_PATHS, &type, nullptr, &size, 0);
  std::vector<std::string> paths;
  if (size == 0) return paths;
  std::vector<wchar_t> list(size / sizeof(wchar_t) + 2, L'\0');
  if (CM_Get_DevNode_Registry_PropertyW(node, CM_DRP_LOCATION_PATHS, &type, list.data(), &size,
                                        0) != CR_SUCCESS ||
      type != REG_MULTI_SZ) {
    return paths;
  }
  for (const wchar_t* path = list.data(); *path != L'\0'; path += std::wcslen(path) + 1) {
    paths.push_back(Utf8(path));
  }
  return paths;
}

std::string InstanceIdOf(DEVINST node) {
  wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
  if (CM_Get_Device_IDW(node, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
  return Utf8(id);
}

// The details of one device of the Ports class: it and its parents up to the root, nearest first.
PortDetails DetailsOf(DEVINST node) {
  PortDetails details;
  bool ids_found = false;
  // A handful of levels: port, interface, USB device, hubs; the root ends the walk.
  for (int level = 0; level < 16 && (details.place.empty() || !ids_found); ++level) {
    if (details.place.empty()) details.place = PlaceOfLocationPaths(LocationPathsOf(node));
    if (!ids_found) {
      const UsbInstance usb = UsbInstanceOf(InstanceIdOf(node));
      if (!usb.vendor_id.empty()) {
        details.vendor_id = usb.vendor_id;
        details.product_id = usb.product_id;
        details.serial = usb.serial;
        ids_found = true;
      }
    }
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) break;
    node = parent;
  }
  return details;
}

// Calls found with each present device of the Ports class and its COM name, until it says stop.
template <typename Found>
void ForEachPort(Found found) {
  HDEVINFO devices = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof(device);
  for (DWORD i = 0; SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
    if (!found(devices, device, PortNameOf(devices, device))) break;
  }
  SetupDiDestroyDeviceInfoList(devices);
}

}  // namespace

PortDetails PortDetailsOf(std::string_view device_name) {
  PortDetails details;
  ForEachPort([&](HDEVINFO, SP_DEVINFO_DATA& device, const std::wstring& name) {
    if (!SameIgnoringCase(name, device_name)) return true;
    details = DetailsOf(device.DevInst);
    return false;
  });
  return details;
}

std::string ComNameAtPlace(std::string_view place) {
  std::string com;
  ForEachPort([&](HDEVINFO, SP_DEVINFO_DATA& device, const std::wstring& name) {
    if (name.empty() || DetailsOf(device.DevInst).place != place) return true;
    com = Utf8(name);
    return false;
  });
  return com;
}

std::string PortFriendlyName(std::string_view device_name) {
  HDEVINFO devices = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return {};
  std::wstring found;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof(device);
  for (DWORD i = 0; found.empty() && SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
    if (SameIgnoringCase(PortNameOf(devices, device), device_name)) {
      found = FriendlyNameOf(devices, device);
    }
  }
  SetupDiDestroyDeviceInfoList(devices);
  return WithoutPortSuffix(Utf8(found), device_name);
}

}  // namespace trelvin2
