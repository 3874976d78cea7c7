// What a window-geometry test reads of the real windows, through the toolkit's own platform API
// (Qt's widgets, Win32's GetWindowRect, GetClientRect and window styles), never through the
// Toolkit seam under test. Each toolkit's test fixture implements it; the suite that reads it
// (tests/support/window_geometry_suite.h) is written once and runs on every toolkit.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/window_layout.h"

namespace trelvin2 {

struct ProbeRect {
  int x = 0, y = 0, width = 0, height = 0;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool operator==(const ProbeRect&) const = default;
};

enum class ProbeAlign { kOther, kLeft, kCentred };

// A control's font: as the program asked for it, and as the platform resolved it.
struct ProbeFont {
  bool present = false;           // false: the control draws no text (a picture)
  bool platform_default = false;  // the platform's default GUI font, not a loaded one
  int asked_pixels = 0;           // the character height asked, in pixels at 96 dots per inch
  std::string family;             // the face the platform really draws with
  int em_pixels = 0;              // its character height (the em square) in pixels
  int weight = 0;                 // 400 regular, 700 bold (both platforms count so)
  bool fixed_pitch = false;
};

inline constexpr int kRegularWeight = 400;
inline constexpr int kBoldWeight = 700;

// A list's drop-down part while it is open, on the screen.
struct ProbeOpenList {
  bool shown = false;
  ProbeRect closed;  // the closed list's field
  ProbeRect open;    // the open part below it
  int item_height = 0;
};

class NativeGeometryProbe {
 public:
  virtual ~NativeGeometryProbe() = default;

  // Lets the platform map, expose and paint what was done, as the program's next wait would.
  virtual void SettleWindows() = 0;

  // --- windows, by their numbers ---
  virtual bool WindowShown(int window) = 0;
  // A top-level window of its own that no key hides (not a dialog that Escape would close).
  virtual bool IsPlainTopLevelWindow(int window) = 0;
  virtual std::string Title(int window) = 0;
  virtual bool HasTitleBarAndCloseBox(int window) = 0;
  virtual bool HasMinimiseOrMaximiseBox(int window) = 0;
  // The operator can change its size (a sizing border).
  virtual bool OperatorCanResize(int window) = 0;
  // The number of the window that owns it (keeps it in front and takes it along), -1 for none.
  virtual int OwnerOf(int window) = 0;
  virtual ProbeRect Frame(int window) = 0;  // on the screen, with the title bar and border
  virtual ProbeRect Inner(int window) = 0;  // the inner (client) area, on the screen
  // Moves the frame's corner, or sets the inner size, as the operator's dragging would; returns
  // once the window is there.
  virtual void MoveFrameTo(int window, int x, int y) = 0;
  virtual void ResizeInnerTo(int window, int width, int height) = 0;

  // --- controls, by their numbers ---
  virtual std::string NativeClass(int control) = 0;
  // The class the platform's control of a kind has (e.g. "QLabel", "Static").
  virtual std::string NativeClassOf(ControlKind kind) = 0;
  virtual bool ControlShown(int control) = 0;
  virtual bool ControlEnabled(int control) = 0;
  virtual ProbeRect Place(int control) = 0;  // in its window's inner area
  // The height a closed drop-down list may have: one line of its font, which the platform
  // decides, not the height the layout asks for its open list.
  virtual std::pair<int, int> ClosedListHeights(int list) = 0;
  virtual ProbeFont Font(int control) = 0;
  // The faces that may stand in for a face the layout names (metric-compatible ones).
  virtual std::set<std::string> FacesFor(const std::string& face) = 0;
  // How far the resolved character height may be from the one asked (GDI rounds the em square
  // of a scalable font its own way).
  virtual int EmSlackPixels() = 0;
  virtual ProbeAlign Alignment(int control) = 0;
  virtual std::string Text(int control) = 0;

  // Lists.
  virtual bool ChoiceOnly(int list) = 0;  // the operator can only choose, not type
  virtual int ItemCount(int list) = 0;
  virtual ProbeOpenList OpenAndMeasure(int list) = 0;  // opens the list, measures, closes it

  // Progress bars, text fields and pictures.
  virtual std::pair<int, int> ProgressRange(int bar) = 0;
  virtual int ProgressValue(int bar) = 0;
  virtual bool PlainProgressBar(int bar) = 0;  // a smooth bar without a text in it
  virtual bool SunkenField(int control) = 0;   // an edge that sets it off from the window
  // The size of the picture a field shows, {0, 0} for none.
  virtual std::pair<int, int> PictureSize(int control) = 0;
  // A long text breaks into lines within its field, and the lines end inside the window.
  virtual bool TextWrapsWithinTheWindow(int control) = 0;

  // The control's pixels as they reached the screen, read without servicing the window (a fresh
  // rendering of the control could not tell whether the change was drawn).
  virtual std::vector<std::uint32_t> PixelsOnScreen(int control) = 0;
};

}  // namespace trelvin2
