#include "app/program_run.h"

#include "app/start_button.h"
#include "data/embedded_data.h"
#include "ui/port_selection.h"
#include "ui/program_windows.h"
#include "ui/settings_flow.h"
#include "version.h"

namespace trelvin2 {
namespace {

constexpr const char* kVersionText = "Version " TRELVIN2_VERSION;

}  // namespace

void StartUp(DesktopState& program) {
  Toolkit& tk = program.toolkit;
  program.image_cursor.Rewind();
  // The banner comes before fonts 28 and 29. The windows fetch each font's handle by its number.
  for (const FontSpec& font : kFonts) {
    if (font.number == kFontArial12Bold) {
      const auto banner = BannerBmp();
      program.banner_image = tk.ImageFromMemory(kBannerImage, banner.data(), banner.size());
    }
    tk.LoadFont(font.number, font.face, font.points, font.bold ? kFontBold : 0);
  }
  program.profiles = BuildDeviceProfileTable();
  OpenMainWindow(program.toolkit, program.banner_image);
  tk.SetControlText(kVersionControl, kVersionText);
}

void MainLoop(DesktopState& program) {
  Toolkit& tk = program.toolkit;
  do {
    // Without a limit: the loop has nothing to do until an input comes, and the toolkits wake for
    // each (a button, a close box, a close signal through its pipe), so an idle program sleeps.
    program.last_event_code = tk.WaitEvent(kNoTimeLimit);
    program.last_event_control = tk.EventControl();
    if (program.last_event_code == kControlActivity && program.last_event_control == kStartButton) {
      PressStartButton(program);
    }
  } while (program.last_event_code != kCloseRequest);
}

void Shutdown(DesktopState& program) { program.toolkit.ReleaseAll(); }

int RunProgram(DesktopState& program) {
  StartUp(program);
  if (PortSelection(program.toolkit, program.link, program.clock, program.working_port,
                    program.port_watch) &&
      SettingsFlow(program.toolkit, program.settings)) {
    program.active_profile = kTrelvin2ProfileIndex;
    MainLoop(program);
  }
  Shutdown(program);
  return 0;
}

}  // namespace trelvin2
