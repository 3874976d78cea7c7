/*
 * Checks how the main window's panel colours the status line: grey from the first message on, the
 * error's text colour kept for later messages, and no effect once the main window is closed.
 */
#include "app/main_window_panel.h"

#include <gtest/gtest.h>

#include "tests/unit/main_window_fixture.h"
#include "ui/program_windows.h"

namespace trelvin2 {
namespace {

class MainWindowPanelTest : public ::testing::Test, protected MainWindowFixture {
 protected:
  // Dereferences without a check, so it is only called while the main window is open.
  const MemoryToolkit::Control& Line() { return *toolkit.FindControl(kStatusLine); }
};

TEST_F(MainWindowPanelTest, StartsWithDefaultColoursAndTurnsGreyWithTheFirstMessage) {
  EXPECT_FALSE(Line().background_colour.has_value());
  panel.ShowStatus("Lösche Modem");
  EXPECT_EQ(Line().text, "Lösche Modem");
  EXPECT_EQ(Line().background_colour, kStatusGrey);
  EXPECT_FALSE(Line().text_colour.has_value());
  // An empty message clears the text but leaves the grey background.
  panel.ShowStatus("");
  EXPECT_EQ(Line().text, "");
  EXPECT_EQ(Line().background_colour, kStatusGrey);
}

TEST_F(MainWindowPanelTest, RedStaysForEveryTextAfterTheFirstError) {
  panel.ReportError("Fehler beim Programmieren");
  EXPECT_EQ(Line().text_colour, 0x0000FFu);
  EXPECT_EQ(Line().background_colour, 0xCFCFCFu);
  panel.ShowStatus("Sicherheits-Code OK");
  EXPECT_EQ(Line().text, "Sicherheits-Code OK");
  EXPECT_EQ(Line().text_colour, 0x0000FFu);
}

TEST_F(MainWindowPanelTest, WithoutTheMainWindowNothingHappens) {
  toolkit.CloseWindow(0);
  panel.ShowStatus("x");
  panel.ReportError("y");
  // Neither call brings the status line back once the main window is gone.
  EXPECT_EQ(toolkit.FindControl(kStatusLine), nullptr);
}

}  // namespace
}  // namespace trelvin2
