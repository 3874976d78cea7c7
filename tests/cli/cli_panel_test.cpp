// The CLI's panel shows what the main window would: each new status text as a line, the progress
// as a bar redrawn in place on a terminal and as plain lines elsewhere, the unanswered loader's
// message on the error stream; and its wait reports the console's requests as a close.
#include "app/cli/cli_panel.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/cli/virtual_events.h"

namespace trelvin2 {
namespace {

struct Console {
  explicit Console(bool terminal) : events(clock), panel(events, out, err, terminal) {}
  VirtualClock clock;
  VirtualEvents events;
  std::ostringstream out, err;
  CliPanel panel;
};

TEST(CliPanel, StatusTextsAsLinesOnceEach) {
  Console console(false);
  console.panel.ShowStatus("Lösche Modem");
  console.panel.ShowStatus("Lösche Modem");
  console.panel.ReportError("Fehler beim Programmieren");
  console.panel.ReportError("Fehler beim Programmieren");
  console.panel.ShowStatus("Sicherheits-Code OK");
  EXPECT_EQ(console.out.str(), "Lösche Modem\nFehler beim Programmieren\nSicherheits-Code OK\n");
}

TEST(CliPanel, ProgressAsPlainLinesWhenThePercentageChanges) {
  Console console(false);
  for (int value : {4000, 3933, 3867, 0, 0, 34, 571, 1142, 1713, 4000}) {
    console.panel.ShowProgress(value);
  }
  EXPECT_EQ(console.out.str(),
            "Fortschritt: 100 %\nFortschritt: 98 %\nFortschritt: 96 %\nFortschritt: 0 %\n"
            "Fortschritt: 14 %\nFortschritt: 28 %\nFortschritt: 42 %\nFortschritt: 100 %\n");
}

TEST(CliPanel, ProgressAsABarOnATerminalThatStatusLinesDoNotBreak) {
  Console console(true);
  console.panel.ShowProgress(2000);
  console.panel.ShowStatus("Lösche Modem");
  console.panel.FinishBar();
  const std::string half = "[" + std::string(25, '#') + std::string(25, '-') + "]  50 %";
  // The bar is cleared, the status line written, and the bar drawn again below it.
  EXPECT_EQ(console.out.str(), "\r" + half + "\r\033[KLösche Modem\n\r" + half + "\n");
}

TEST(CliPanel, NoLoaderMessageOnTheErrorStream) {
  Console console(false);
  console.panel.ShowNoLoader("                         E  R  R  O  R",
                             "Es konnte keine Verbindung zum Loader hergestellt werden!");
  EXPECT_EQ(console.err.str(), "Es konnte keine Verbindung zum Loader hergestellt werden!\n");
  EXPECT_EQ(console.out.str(), "");
}

TEST(CliPanel, CloseWaitLastsItsLimitUntilARequestComes) {
  Console console(false);
  EXPECT_FALSE(console.panel.CloseRequestedWithin(100));
  EXPECT_EQ(console.clock.NowUs(), 100'000u);
  console.events.RequestAt(ConsoleEvents::Request::kInterrupt, 150'000);
  EXPECT_TRUE(console.panel.CloseRequestedWithin(100));
  EXPECT_EQ(console.clock.NowUs(), 150'000u);
  EXPECT_TRUE(console.panel.CloseRequestedWithin(10));  // and stays pending
  EXPECT_EQ(console.clock.NowUs(), 150'000u);
}

TEST(CliPanel, EndOfInputIsACloseRequestToo) {
  Console console(false);
  console.events.RequestAt(ConsoleEvents::Request::kEndOfInput, 20'000);
  EXPECT_TRUE(console.panel.CloseRequestedWithin(100));
  EXPECT_EQ(console.clock.NowUs(), 20'000u);
}

}  // namespace
}  // namespace trelvin2
