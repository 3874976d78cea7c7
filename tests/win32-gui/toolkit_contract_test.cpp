// The Toolkit contract run against the Win32 toolkit under Wine.
#include "tests/win32-gui/win32_driver.h"

namespace trelvin2 {
namespace {

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, ToolkitContract, Win32Driver);

}  // namespace
}  // namespace trelvin2
