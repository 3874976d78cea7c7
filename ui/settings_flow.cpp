/*
 * Fills the settings window's rate and framing lists and preselects their defaults, then waits for
 * the save button. On save it stores both choices in settings and echoes them into the main window
 * before closing.
 */
#include "ui/settings_flow.h"

#include <string>

#include "ui/program_windows.h"

namespace trelvin2 {
namespace {

constexpr int kDefaultRatePosition = 8;     // 115200
constexpr int kDefaultFramingPosition = 2;  // 8N1

}  // namespace

bool SettingsFlow(Toolkit& tk, LinkSettings& settings) {
  OpenSettingsWindow(tk);
  for (std::string_view rate : kRateTexts) tk.AddControlItem(kRateList, kAppend, rate);
  tk.SetControlState(kRateList, kDefaultRatePosition);
  for (std::string_view framing : kFramingTexts) tk.AddControlItem(kFramingList, kAppend, framing);
  tk.SetControlState(kFramingList, kDefaultFramingPosition);

  for (;;) {
    const int event = tk.WaitEvent(kNoTimeLimit);
    // Returns before CloseWindow, so the settings window stays open and settings is left
    // unchanged.
    if (event == kCloseRequest) return false;  // whichever window it names
    if (event != kControlActivity || tk.EventControl() != kSaveButton) continue;

    const std::string framing = tk.GetControlText(kFramingList);
    // The list cannot be edited, so one of the three texts is always selected.
    settings.protocol_code = ProtocolCodeOf(framing).value_or(kProtocol8N1);
    // The selected index itself becomes the baud code, so the order of kRateTexts fixes the codes:
    // the default position 8 gives baud_code 8.
    settings.baud_code = static_cast<std::uint8_t>(tk.GetControlState(kRateList));
    tk.SetControlText(kChosenBaudControl, kBaudPrefix + tk.GetControlText(kRateList));
    tk.SetControlText(kChosenProtocolControl, kProtocolPrefix + framing);
    break;
  }
  tk.CloseWindow(kSettingsWindow);
  return true;
}

}  // namespace trelvin2
