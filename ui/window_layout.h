// The three windows' layout, once: where each window stands, its title and frame, and every
// control in the order the windows create them, with its place, text, flags and font. The
// windows are built from it, and every toolkit's tests read it.
#pragma once

#include <cstdint>
#include <span>

#include "loader/progress_bar.h"
#include "ui/toolkit.h"

namespace trelvin2 {

// Fonts by number, loaded once at start-up.
inline constexpr int kFontCourier10 = 1;
inline constexpr int kFontArial9Bold = 2;
inline constexpr int kFontArial9 = 3;
inline constexpr int kFontArial11Bold = 4;
inline constexpr int kFontArial12Bold = 28;
inline constexpr int kFontArial10 = 29;
inline constexpr int kNoFont = 0;  // the control keeps the toolkit's default font
inline constexpr int kBannerImage = 0;

struct FontSpec {
  int number;
  const char* face;
  int points;
  bool bold;
};

// In the order start-up loads them.
inline constexpr FontSpec kFonts[] = {
    {kFontCourier10, "Courier New", 10, false}, {kFontArial9Bold, "Arial", 9, true},
    {kFontArial9, "Arial", 9, false},           {kFontArial11Bold, "Arial", 11, true},
    {kFontArial12Bold, "Arial", 12, true},      {kFontArial10, "Arial", 10, false},
};

constexpr const FontSpec* FindFontSpec(int number) {
  for (const FontSpec& font : kFonts) {
    if (font.number == number) return &font;
  }
  return nullptr;
}

// Main window and its controls.
inline constexpr int kMainWindow = 0;
inline constexpr int kBannerControl = 0;
inline constexpr int kDeviceNameControl = 1;
inline constexpr int kProgressBar = 2;
inline constexpr int kStatusLabelControl = 3;
inline constexpr int kStatusLine = 4;
inline constexpr int kStartButton = 5;
inline constexpr int kVersionControl = 6;
inline constexpr int kChosenHeadingControl = 7;
inline constexpr int kProgressCaptionControl = 9;
inline constexpr int kChosenBaudControl = 25;
inline constexpr int kChosenProtocolControl = 26;

// Port window.
inline constexpr int kPortWindow = 10;
inline constexpr int kPortList = 11;
inline constexpr int kPortCaptionControl = 12;
inline constexpr int kPortOkButton = 13;
inline constexpr int kPortMessageControl = 14;

// Settings window.
inline constexpr int kSettingsWindow = 27;
inline constexpr int kRateList = 19;
inline constexpr int kRateCaptionControl = 20;
inline constexpr int kFramingList = 21;
inline constexpr int kFramingCaptionControl = 22;
inline constexpr int kSaveButton = 23;
inline constexpr int kSettingsHintControl = 24;

inline constexpr const char* kMainWindowTitle = "RS232-Einstellung für das Trelvin 2";
inline constexpr const char* kPortWindowTitle = "RS232 Port zum Modem";
inline constexpr const char* kSettingsWindowTitle = "RS232 Konfigurationdaten";
inline constexpr const char* kBaudPrefix = "     Baud  = ";
inline constexpr const char* kProtocolPrefix = "Protokoll  = ";

// One step of building a window: a control created, or (kFont) a font given to a control made
// earlier.
enum class ControlKind { kText, kButton, kList, kProgress, kImage, kFont };

struct ControlStep {
  ControlKind kind;
  int number;
  int x, y, width, height;  // a list's height is that of its open list
  const char* text;         // text fields and buttons
  std::uint32_t flags;      // text fields and progress bars
  int font;                 // font number given right after creation; kNoFont for none
};

struct WindowSpec {
  int number;
  int x, y, width, height;  // frame corner, inner size
  const char* title;
  std::uint32_t flags;
  std::span<const ControlStep> steps;
};

inline constexpr ControlStep kMainWindowSteps[] = {
    {ControlKind::kImage, kBannerControl, 300, 10, 180, 20, nullptr, 0, kNoFont},
    {ControlKind::kText, kDeviceNameControl, 10, 10, 120, 20, "Trelvin 2  ", kTextCentred,
     kFontCourier10},
    {ControlKind::kProgress, kProgressBar, 10, 60, 470, 20, nullptr, kProgressSmooth, kNoFont},
    {ControlKind::kText, kStatusLabelControl, 10, 155, 40, 20, "Status", kTextLeft,
     kFontArial9Bold},
    {ControlKind::kText, kStatusLine, 70, 155, 410, 20, "", kTextSunken, kFontArial9},
    {ControlKind::kButton, kStartButton, 10, 100, 200, 30, "Einstellungen anpassen", 0,
     kFontArial11Bold},
    {ControlKind::kText, kVersionControl, 140, 10, 140, 20, "Version: ", kTextLeft, kFontCourier10},
    {ControlKind::kText, kChosenHeadingControl, 250, 85, 300, 30, "Gewählte Einstellungen",
     kTextLeft, kNoFont},
    // Controls 25 and 26 keep the default font; the heading gets its font only after them.
    {ControlKind::kText, kChosenBaudControl, 250, 105, 300, 30, kBaudPrefix, kTextLeft, kNoFont},
    {ControlKind::kText, kChosenProtocolControl, 250, 125, 300, 30, kProtocolPrefix, kTextLeft,
     kNoFont},
    {ControlKind::kFont, kChosenHeadingControl, 0, 0, 0, 0, nullptr, 0, kFontCourier10},
    {ControlKind::kText, kProgressCaptionControl, 10, 40, 470, 20, "Fortschritt", kTextCentred,
     kFontCourier10},
};

inline constexpr ControlStep kPortWindowSteps[] = {
    {ControlKind::kList, kPortList, 20, 30, 130, 300, nullptr, 0, kFontCourier10},
    {ControlKind::kText, kPortCaptionControl, 20, 10, 130, 20, "COM - Port", kTextCentred,
     kFontArial9Bold},
    {ControlKind::kButton, kPortOkButton, 170, 30, 75, 26, "OK", 0, kFontArial9Bold},
    // Where the port choice's two messages become visible to the operator.
    {ControlKind::kText, kPortMessageControl, 20, 62, 225, 20, "", kTextLeft, kFontArial9},
};

inline constexpr ControlStep kSettingsWindowSteps[] = {
    {ControlKind::kList, kRateList, 20, 30, 120, 30, nullptr, 0, kFontArial12Bold},
    {ControlKind::kText, kRateCaptionControl, 20, 10, 120, 20, "Baudrate", kTextCentred,
     kFontArial10},
    {ControlKind::kList, kFramingList, 160, 30, 90, 30, nullptr, 0, kFontArial12Bold},
    {ControlKind::kText, kFramingCaptionControl, 160, 10, 90, 20, "Protokoll", kTextCentred,
     kFontArial10},
    {ControlKind::kButton, kSaveButton, 270, 30, 110, 30, "Speichern", 0, kFontArial12Bold},
    {ControlKind::kText, kSettingsHintControl, 50, 70, 300, 50,
     "Bitte wählen Sie das zukünftige Übertragungsprotokoll und die Baudrate mit der das Modem "
     "angesprochen werden soll",
     kTextCentred, kNoFont},
};

inline constexpr WindowSpec kMainWindowSpec{
    kMainWindow, 229, 109, 492, 183, kMainWindowTitle, kWindowSizable, kMainWindowSteps};
inline constexpr WindowSpec kPortWindowSpec{
    kPortWindow,     288, 280, 258, 90, kPortWindowTitle, kWindowSizable | kWindowCentred,
    kPortWindowSteps};
inline constexpr WindowSpec kSettingsWindowSpec{
    kSettingsWindow,     0, 0, 400, 110, kSettingsWindowTitle, kWindowFixed | kWindowCentred,
    kSettingsWindowSteps};

inline constexpr const WindowSpec* kWindowSpecs[] = {&kMainWindowSpec, &kPortWindowSpec,
                                                     &kSettingsWindowSpec};

// A control as the windows leave it: its creating step, and the font it ends up with.
struct ControlSpec {
  const ControlStep* step = nullptr;
  int window = -1;
  int font = kNoFont;
};

constexpr ControlSpec FindControlSpec(int number) {
  ControlSpec found;
  for (const WindowSpec* window : kWindowSpecs) {
    for (const ControlStep& step : window->steps) {
      if (step.number != number) continue;
      if (step.kind != ControlKind::kFont) {
        found.step = &step;
        found.window = window->number;
      }
      found.font = step.font;
    }
  }
  return found;
}

}  // namespace trelvin2
