// Pictures of the three windows as the operator sees them, for review and for the README.
#include <QDir>
#include <QImage>
#include <QPixmap>

#include "app/main_window_panel.h"
#include "tests/gui/gui_fixture.h"
#include "ui/settings_flow.h"

namespace trelvin2 {
namespace {

// Pictures come from fixture windows after Settle, so each one shows what the platform has
// actually laid out and painted.
class Screenshots : public GuiTest {
 protected:
  // Grabs the widget's own rendering and writes it as PNG under the directory given by
  // TRELVIN2_SCREENSHOT_DIR, creating that directory first. Reading the file back checks that the
  // picture has the window's size in pixels.
  static void Save(QWidget* window, const char* name) {
    ASSERT_NE(window, nullptr);
    const QString dir = QStringLiteral(TRELVIN2_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString path = dir + "/" + name;
    ASSERT_TRUE(window->grab().save(path, "PNG")) << path.toStdString();
    EXPECT_EQ(QImage(path).size(), window->size());
  }
};

TEST_F(Screenshots, EachWindow) {
  StartUp(program);
  OpenPortWindow(program.toolkit);
  // Two items are added and the first is chosen, so the picture shows a filled list rather than an
  // empty one.
  for (const char* name : {"com1", "com2"}) toolkit.AddControlItem(kPortList, kAppend, name);
  toolkit.SetControlState(kPortList, 0);
  Settle();
  Save(toolkit.Window(kPortWindow), "port-window.png");
  // The port window is closed before the settings window opens, the order in which the program
  // shows them.
  toolkit.CloseWindow(kPortWindow);

  OpenSettingsWindow(program.toolkit);
  for (auto rate : kRateTexts) toolkit.AddControlItem(kRateList, kAppend, rate);
  for (auto framing : kFramingTexts) toolkit.AddControlItem(kFramingList, kAppend, framing);
  // These are indexes into the lists just filled from kRateTexts and kFramingTexts, so each must
  // stay below its list's item count.
  toolkit.SetControlState(kRateList, 8);
  toolkit.SetControlState(kFramingList, 2);
  Settle();
  Save(toolkit.Window(kSettingsWindow), "settings-window.png");
  toolkit.CloseWindow(kSettingsWindow);

  // The main window a moment after the start button: settings chosen, waiting for the reset.
  toolkit.SetControlText(kChosenBaudControl, std::string(kBaudPrefix) + "115200");
  toolkit.SetControlText(kChosenProtocolControl, std::string(kProtocolPrefix) + "8N1");
  // A 1 disables the button and a 0 enables it again, as the Events test in the contract suite
  // shows.
  toolkit.DisableControl(kStartButton, 1);
  toolkit.SetControlColour(kStatusLine, kColourBackground, kStatusGrey);
  toolkit.SetControlText(kStatusLine, "Reset oder Neustart am Trelvin 2 durchführen");
  toolkit.SetControlState(kProgressBar, 2600);
  Settle();
  Save(toolkit.Window(kMainWindow), "main-window.png");
}

}  // namespace
}  // namespace trelvin2
