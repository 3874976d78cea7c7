// What every front end must do with each call of the UpdatePanel, written once and run against
// the desktop program's panel (over the main window) and trelvin2-cli's (over a terminal).
//   ShowStatus    the text is what the operator sees as the update's state now;
//   ReportError   the same, as an error where the front end has colour, which stays;
//   ShowProgress  the value's share of kProgressMaximum is shown;
//   ShowNoLoader  the text reaches the operator beside the status, which stays as it is;
//   CloseRequestedWithin  false after at most the limit when no request came; true at once for a
//                 request that came before, and as soon as one comes during the wait.
// Nothing but the close wait takes time: the steps' timing on the wire is theirs alone.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli_panel.h"
#include "app/desktop_state.h"
#include "app/main_window_panel.h"
#include "loader/progress_bar.h"
#include "tests/cli/virtual_events.h"
#include "tests/support/fake_serial_link.h"
#include "tests/support/memory_toolkit.h"
#include "ui/program_windows.h"

namespace trelvin2 {
namespace {

// A front end's panel with what its operator sees read back.
class PanelRig {
 public:
  virtual ~PanelRig() = default;
  virtual UpdatePanel& Panel() = 0;
  virtual std::string Status() const = 0;  // the state the operator sees now
  virtual bool ShowsColour() const = 0;
  virtual bool StatusShownAsError() const = 0;
  virtual int ProgressPercent() const = 0;
  virtual std::vector<std::string> Messages() const = 0;  // beside the status
  virtual void RequestCloseAtMs(std::uint64_t at_ms) = 0;
  VirtualClock clock;
};

class MainWindowRig : public PanelRig {
 public:
  MainWindowRig() { OpenMainWindow(program.toolkit, program.banner_image); }
  UpdatePanel& Panel() override { return panel; }
  std::string Status() const override { return toolkit.Text(kStatusLine); }
  bool ShowsColour() const override { return true; }
  bool StatusShownAsError() const override {
    return toolkit.FindControl(kStatusLine)->text_colour == kErrorRed;
  }
  int ProgressPercent() const override {
    return toolkit.FindControl(kProgressBar)->state * 100 / kProgressMaximum;
  }
  std::vector<std::string> Messages() const override {
    std::vector<std::string> texts;
    for (const auto& [title, text] : toolkit.message_boxes) texts.push_back(text);
    return texts;
  }
  void RequestCloseAtMs(std::uint64_t at_ms) override { toolkit.CloseAt(at_ms, kMainWindow); }

  MemoryToolkit toolkit{clock};
  FakeSerialLink link;
  DesktopState program{toolkit, link, clock};
  MainWindowPanel panel{toolkit};
};

class TerminalRig : public PanelRig {
 public:
  UpdatePanel& Panel() override { return panel; }
  std::string Status() const override {
    const std::vector<std::string> lines = Lines(out.str());
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
      if (!line->starts_with("Fortschritt: ")) return *line;
    }
    return "";
  }
  bool ShowsColour() const override { return false; }
  bool StatusShownAsError() const override { return false; }
  int ProgressPercent() const override {
    const std::vector<std::string> lines = Lines(out.str());
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
      if (line->starts_with("Fortschritt: ")) return std::stoi(line->substr(13));
    }
    return -1;
  }
  std::vector<std::string> Messages() const override { return Lines(err.str()); }
  void RequestCloseAtMs(std::uint64_t at_ms) override {
    events.RequestAt(ConsoleEvents::Request::kInterrupt, at_ms * 1000);
  }

  VirtualEvents events{clock};
  std::ostringstream out, err;
  CliPanel panel{events, out, err, false};

 private:
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

template <typename Rig>
class UpdatePanelContract : public ::testing::Test {
 protected:
  Rig rig;
  UpdatePanel& panel = rig.Panel();
};

using FrontEnds = ::testing::Types<MainWindowRig, TerminalRig>;
TYPED_TEST_SUITE(UpdatePanelContract, FrontEnds);

TYPED_TEST(UpdatePanelContract, ShowsTheLatestStatusAtOnce) {
  this->panel.ShowStatus("Lösche Modem");
  EXPECT_EQ(this->rig.Status(), "Lösche Modem");
  this->panel.ShowStatus("Schreibe Datenlock von 1D40  bis  1D78");
  EXPECT_EQ(this->rig.Status(), "Schreibe Datenlock von 1D40  bis  1D78");
  EXPECT_FALSE(this->rig.StatusShownAsError());
  EXPECT_EQ(this->rig.clock.NowUs(), 0u);
}

TYPED_TEST(UpdatePanelContract, AnErrorIsShownAsTheStatusAndItsRedStays) {
  this->panel.ReportError("Fehler beim Programmieren");
  EXPECT_EQ(this->rig.Status(), "Fehler beim Programmieren");
  EXPECT_EQ(this->rig.StatusShownAsError(), this->rig.ShowsColour());
  this->panel.ShowStatus("Der Loader amtwortet nicht");
  EXPECT_EQ(this->rig.Status(), "Der Loader amtwortet nicht");
  EXPECT_EQ(this->rig.StatusShownAsError(), this->rig.ShowsColour());
  EXPECT_EQ(this->rig.clock.NowUs(), 0u);
}

TYPED_TEST(UpdatePanelContract, ShowsTheProgressAsItsShareOfTheWhole) {
  for (const auto& [value, percent] : std::vector<std::pair<int, int>>{{kProgressMaximum, 100},
                                                                       {3933, 98},
                                                                       {0, 0},
                                                                       {34, 0},
                                                                       {1142, 28},
                                                                       {kProgressMaximum, 100}}) {
    this->panel.ShowProgress(value);
    EXPECT_EQ(this->rig.ProgressPercent(), percent) << value;
  }
  EXPECT_EQ(this->rig.clock.NowUs(), 0u);
}

TYPED_TEST(UpdatePanelContract, TheNoLoaderMessageComesBesideTheStatusAndWaitsForNothing) {
  this->panel.ShowStatus("Der Loader amtwortet nicht");
  this->panel.ShowNoLoader("                         E  R  R  O  R",
                           "Es konnte keine Verbindung zum Loader hergestellt werden!");
  EXPECT_EQ(this->rig.Messages(),
            std::vector<std::string>{"Es konnte keine Verbindung zum Loader hergestellt werden!"});
  EXPECT_EQ(this->rig.Status(), "Der Loader amtwortet nicht");
  EXPECT_EQ(this->rig.clock.NowUs(), 0u);
}

TYPED_TEST(UpdatePanelContract, WithoutACloseRequestTheWaitEndsAtItsLimit) {
  EXPECT_FALSE(this->panel.CloseRequestedWithin(100));
  EXPECT_LE(this->rig.clock.NowUs(), 100'000u);
  EXPECT_FALSE(this->panel.CloseRequestedWithin(10));
  EXPECT_LE(this->rig.clock.NowUs(), 110'000u);
}

TYPED_TEST(UpdatePanelContract, ACloseRequestEndsTheWaitWhenItComes) {
  this->rig.RequestCloseAtMs(30);
  EXPECT_TRUE(this->panel.CloseRequestedWithin(100));
  EXPECT_EQ(this->rig.clock.NowUs(), 30'000u);  // as responsive as the request allows
}

TYPED_TEST(UpdatePanelContract, ACloseRequestFromBeforeTheWaitIsReportedAtOnce) {
  this->rig.RequestCloseAtMs(0);
  this->rig.clock.AdvanceUs(5'000);
  EXPECT_TRUE(this->panel.CloseRequestedWithin(100));
  EXPECT_EQ(this->rig.clock.NowUs(), 5'000u);
}

}  // namespace
}  // namespace trelvin2
