// The three windows: titles, frames, sizes and where they stand.
#include <QDialog>
#include <QWidget>

#include "tests/gui/gui_fixture.h"

namespace trelvin2 {
namespace {

// Both hints are combined so that one check rules out either box.
constexpr Qt::WindowFlags kMinMax = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;

// A window without the sizing border keeps its size.
bool IsFixed(const WindowSpec& spec) { return (spec.flags & kWindowSizable) != kWindowSizable; }

// The tests open windows the way the program does, then check them through the Qt widgets.
class WindowLayout : public GuiTest {
 protected:
  // Every window as the program shows it: the main window, the port window over it, and once
  // that is closed the settings window over the main window.
  QWidget* OpenAsProgramDoes(int number) {
    // The main window always comes first, so the port or settings window has a window to be
    // centred over. For kMainWindow, start-up alone is enough.
    StartUp(program);
    if (number == kPortWindow) OpenPortWindow(program.toolkit);
    if (number == kSettingsWindow) OpenSettingsWindow(program.toolkit);
    Settle();
    // The result may be nullptr if the window did not open, so callers assert on it.
    return toolkit.Window(number);
  }
};

TEST_F(WindowLayout, TitleFrameAndInnerSize) {
  for (const WindowSpec* spec : kWindowSpecs) {
    const WindowSpec& c = *spec;
    const QSize inner(c.width, c.height);
    const bool fixed = IsFixed(c);
    SCOPED_TRACE(c.title);
    // Released between specs, so each window is opened by a fresh start-up rather than on top of
    // windows left over from the spec before.
    toolkit.ReleaseAll();
    QWidget* window = OpenAsProgramDoes(c.number);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(qobject_cast<QDialog*>(window), nullptr);  // a dialog would hide itself on Escape
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.title));
    // The inner size, without the frame, is what the spec's width and height give.
    EXPECT_EQ(window->geometry().size(), inner);
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags & kMinMax);
    // A window is fixed exactly when its minimum and maximum sizes are equal, and then both equal
    // the spec's inner size.
    EXPECT_EQ(window->minimumSize() == window->maximumSize(), fixed);
    if (fixed) {
      EXPECT_EQ(window->maximumSize(), inner);
    }
  }
}

TEST_F(WindowLayout, MainWindowFrameStandsWhereAsked) {
  const QWidget* main = OpenAsProgramDoes(kMainWindow);
  ASSERT_NE(main, nullptr);
  // The spec's x and y place the frame's corner, not the inner area's.
  EXPECT_EQ(main->frameGeometry().topLeft(), QPoint(kMainWindowSpec.x, kMainWindowSpec.y));
}

TEST_F(WindowLayout, PortAndSettingsWindowsAreCentredOverTheMainWindow) {
  for (int number : {kPortWindow, kSettingsWindow}) {
    SCOPED_TRACE(number);
    toolkit.ReleaseAll();
    const QWidget* window = OpenAsProgramDoes(number);
    const QWidget* main = toolkit.Window(kMainWindow);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(main, nullptr);
    // The centres may differ by half-pixel rounding: an offset of (1,-1) has a Manhattan length of
    // 2 and passes.
    const QPoint offset = window->frameGeometry().center() - main->frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
  }
}

TEST_F(WindowLayout, CentredOverWhicheverPlaceTheMainWindowHas) {
  StartUp(program);
  toolkit.Window(kMainWindow)->move(10, 20);
  Settle();
  OpenPortWindow(program.toolkit);
  const QWidget* port = toolkit.Window(kPortWindow);
  ASSERT_NE(port, nullptr);
  // The main window's frame is at (10,20). If it were 400 wide and the port window 200, the port
  // window's x would be 10+100=110, and y is worked out the same way from the heights.
  const QPoint expected(10 + (kMainWindowSpec.width - kPortWindowSpec.width) / 2,
                        20 + (kMainWindowSpec.height - kPortWindowSpec.height) / 2);
  EXPECT_EQ(port->frameGeometry().topLeft(), expected);
}

TEST_F(WindowLayout, CentredWindowWithNothingToCentreOverUsesItsOwnPlace) {
  const WindowSpec& port = kPortWindowSpec;
  // Opened directly with no main window present, so the spec's own x and y are used.
  toolkit.OpenWindow(port.number, port.x, port.y, port.width, port.height, port.title, port.flags);
  EXPECT_EQ(toolkit.Window(kPortWindow)->frameGeometry().topLeft(), QPoint(port.x, port.y));
}

TEST_F(WindowLayout, FixedWindowCannotBeResized) {
  QWidget* settings = OpenAsProgramDoes(kSettingsWindow);
  // The settings window refuses the new size, while the sizable main window takes 600x300.
  settings->resize(600, 300);
  EXPECT_EQ(settings->size(), QSize(kSettingsWindowSpec.width, kSettingsWindowSpec.height));
  QWidget* main = toolkit.Window(kMainWindow);
  main->resize(600, 300);
  EXPECT_EQ(main->size(), QSize(600, 300));
  // Resizing moves nothing inside.
  const ControlStep& start = *FindControlSpec(kStartButton).step;
  // After the main window is resized, the start button still has its place from its spec step.
  EXPECT_EQ(toolkit.Control(kStartButton)->geometry(),
            QRect(start.x, start.y, start.width, start.height));
}

}  // namespace
}  // namespace trelvin2
