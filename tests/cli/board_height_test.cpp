// The station's board on a terminal that has fewer rows than the station has ports, seen through
// libvterm's model of a terminal: the board never grows past the terminal's last row but one,
// shows the ports at work and the failed ones, counts the others by state in its last line, and
// never scrolls a copy of itself into the terminal's history, across resizes too.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/exit_status.h"
#include "app/cli/station_output.h"
#include "tests/cli/station_fixture.h"
#include "tests/scenario/scenario_setup.h"

namespace trelvin2 {
namespace {

using State = StationOutput::State;

std::string Utf8(std::uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string TrimEnd(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A terminal as libvterm keeps it, fed through a tty that turns "\n" into "\r\n". The lines it
// pushes into its history are kept, apart by what pushed them: the text written, or a resize
// (a terminal that shrinks pushes its top rows there itself, whatever they show).
class Vterm {
 public:
  Vterm(int rows, int columns) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.sb_pushline = [](int cols, const VTermScreenCell* cells, void* user) {
      auto& self = *static_cast<Vterm*>(user);
      std::string line;
      for (int i = 0; i < cols; ++i) line += CellText(cells[i]);
      (self.resizing_ ? self.pushed_by_resize : self.pushed_by_output).push_back(TrimEnd(line));
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Vterm() { vterm_free(vt_); }
  Vterm(const Vterm&) = delete;
  Vterm& operator=(const Vterm&) = delete;

  void Feed(std::string_view text) {
    std::string bytes;
    for (const char c : text) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
    vterm_input_write(vt_, bytes.data(), bytes.size());
  }
  void Resize(int rows, int columns) {
    resizing_ = true;
    vterm_set_size(vt_, rows, columns);
    resizing_ = false;
  }
  // Every row of the screen, trailing blanks dropped.
  std::vector<std::string> Rows() const {
    int rows = 0;
    int columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    std::vector<std::string> shown;
    for (int row = 0; row < rows; ++row) {
      std::string line;
      for (int column = 0; column < columns; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        line += CellText(cell);
      }
      shown.push_back(TrimEnd(line));
    }
    return shown;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

  std::vector<std::string> pushed_by_output;
  std::vector<std::string> pushed_by_resize;

 private:
  static std::string CellText(const VTermScreenCell& cell) {
    if (cell.chars[0] == 0) return " ";
    std::string text;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      text += Utf8(cell.chars[i]);
    }
    return text;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  bool resizing_ = false;
};

// A stream into the terminal, byte for byte as written.
class VtermStream : public std::ostream {
 public:
  explicit VtermStream(Vterm& term) : std::ostream(nullptr), buffer_(term) { rdbuf(&buffer_); }

 private:
  struct Buffer : std::streambuf {
    explicit Buffer(Vterm& term_in) : term(term_in) {}
    int_type overflow(int_type c) override {
      if (!traits_type::eq_int_type(c, traits_type::eof())) {
        const char ch = traits_type::to_char_type(c);
        term.Feed(std::string_view(&ch, 1));
      }
      return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
      term.Feed(std::string_view(text, static_cast<std::size_t>(count)));
      return count;
    }
    Vterm& term;
  };
  Buffer buffer_;
};

// The port a board row stands for ("com12  Lösche Modem …" is 12); log lines carry a colon.
std::optional<int> PortOfRow(const std::string& row) {
  if (row.rfind("com", 0) != 0) return std::nullopt;
  std::size_t end = 3;
  while (end < row.size() && std::isdigit(static_cast<unsigned char>(row[end]))) ++end;
  if (end == 3 || end >= row.size() || row[end] != ' ') return std::nullopt;
  return std::stoi(row.substr(3, end - 3));
}

bool IsCountLine(const std::string& row) {
  return row.rfind("… ", 0) == 0 && row.find(" weitere: ") != std::string::npos;
}

std::vector<std::string> PortNames(int ports) {
  std::vector<std::string> names;
  for (int i = 1; i <= ports; ++i) names.push_back("com" + std::to_string(i));
  return names;
}

struct NoRequests : ConsoleEvents {
  Request Wait(int) override { return Request::kNone; }
};

// A board of `ports` ports on a terminal of 80x24, each port told through its own panel as a
// port's run tells it; the test keeps what state each port is in, to judge the board by.
class TallStation : public ::testing::Test {
 protected:
  explicit TallStation(int ports = 64)
      : stream(term),
        output(
            PortNames(ports), {stream, stream, stream}, true, true,
            [this] { return columns.load(); }, [this] { return rows.load(); }),
        states(static_cast<std::size_t>(ports), State::kWaiting) {
    for (int i = 0; i < ports; ++i) {
      panels.push_back(std::make_unique<BoardPanel>(output, static_cast<std::size_t>(i), events));
    }
  }

  BoardPanel& Panel(int port) { return *panels[static_cast<std::size_t>(port - 1)]; }
  void Note(int port, State state) {
    states[static_cast<std::size_t>(port - 1)] = state;
    ExpectWholeBoard();
  }

  // A port's unit as the update tells it.
  void Begin(int port) {
    Panel(port).PrintLine("Port com" + std::to_string(port) + ", künftige Einstellung 115200");
    Panel(port).ShowStatus("Reset oder Neustart am Trelvin 2 durchführen");
    Panel(port).ShowProgress(4000);  // the connect wait counts down from full
    Panel(port).ShowProgress(3933);
    Note(port, State::kWaiting);
  }
  void Answer(int port) {
    Panel(port).ShowProgress(0);
    Panel(port).ShowStatus("Sicherheits-Code wird übertragen");
    Note(port, State::kWorking);
    Panel(port).ShowStatus("Lösche Modem");
    Panel(port).ShowProgress(34);
    ExpectWholeBoard();
  }
  void Succeed(int port) {
    Panel(port).ShowProgress(1713);
    Panel(port).ShowProgress(4000);
    Panel(port).ShowStatus("Update der Schnittstelle erfogreich beendet");
    Panel(port).FinishBar();
    Note(port, State::kDone);
    Panel(port).PrintLine("Einheit 1: erfolgreich");
    output.JsonLine("{\"unit\":1,\"port\":\"com" + std::to_string(port) + "\"}");
    ExpectWholeBoard();
  }
  void Fail(int port) {
    Panel(port).ReportError("Fehler beim Löschen des Modems");
    Note(port, State::kFailed);
    Panel(port).FinishBar();
    Panel(port).PrintLine("Einheit 1: Löschen abgelehnt (Exit-Status 6)");
    ExpectWholeBoard();
  }
  void CodeRefused(int port) {  // told only in the status text: the unit ends without a full bar
    Panel(port).ShowStatus("Der Sicherheits-Code wurde nicht akzeptiert");
    Panel(port).FinishBar();
    Note(port, State::kFailed);
  }

  void Resize(int new_rows, int new_columns) {
    term.Resize(new_rows, new_columns);
    rows = new_rows;
    columns = new_columns;
    output.FollowResize();
    line_of_working.clear();  // a new size may give every port a new line
    ExpectWholeBoard();
  }

  // The board stands whole right above the cursor, as tall as the terminal allows, with the
  // urgent ports in it and the others counted correctly; nothing of it anywhere else on the
  // screen, and none of its rows ever pushed into the history by what was written.
  void ExpectWholeBoard() {
    const std::vector<std::string> screen = term.Rows();
    const VTermPos cursor = term.Cursor();
    const std::size_t ports = states.size();
    const std::size_t room = static_cast<std::size_t>(rows.load()) - 1;
    const std::size_t height = std::min(ports, room);
    ASSERT_EQ(cursor.col, 0);
    ASSERT_GE(static_cast<std::size_t>(cursor.row), height) << Dump(screen);
    const std::size_t top = static_cast<std::size_t>(cursor.row) - height;
    const std::size_t lines = ports <= room ? ports : room - 1;

    std::map<int, std::size_t> line_of;
    for (std::size_t i = 0; i < screen.size(); ++i) {
      const auto port = PortOfRow(screen[i]);
      const bool in_board = i >= top && i < top + lines;
      if (!in_board) {
        ASSERT_FALSE(port) << "row " << i << " outside the board: " << screen[i] << Dump(screen);
        if (ports > room && i == top + height - 1) continue;
        ASSERT_FALSE(IsCountLine(screen[i])) << "row " << i << Dump(screen);
        continue;
      }
      ASSERT_TRUE(port) << "row " << i << ": " << screen[i] << Dump(screen);
      ASSERT_TRUE(line_of.emplace(*port, i - top).second) << "twice: " << *port << Dump(screen);
    }
    for (std::size_t i = static_cast<std::size_t>(cursor.row); i < screen.size(); ++i) {
      ASSERT_EQ(screen[i], "") << "below the board, row " << i << Dump(screen);
    }

    // The urgent ports all shown where they fit, else only urgent ones shown.
    std::size_t urgent = 0;
    for (const State state : states) urgent += state == State::kWorking || state == State::kFailed;
    for (std::size_t port = 1; port <= ports; ++port) {
      const State state = states[port - 1];
      const bool is_urgent = state == State::kWorking || state == State::kFailed;
      const bool shown = line_of.count(static_cast<int>(port)) != 0;
      if (is_urgent && urgent <= lines) {
        EXPECT_TRUE(shown) << "com" << port << Dump(screen);
      }
      if (!is_urgent && shown) {
        EXPECT_LT(urgent, lines) << "com" << port << Dump(screen);
      }
    }
    // A working port keeps its line.
    for (const auto& [port, line] : line_of) {
      if (states[static_cast<std::size_t>(port - 1)] != State::kWorking) {
        line_of_working.erase(port);
        continue;
      }
      const auto [before, first] = line_of_working.emplace(port, line);
      EXPECT_EQ(before->second, line) << "com" << port << " moved" << Dump(screen);
    }
    if (ports > room) {
      EXPECT_EQ(screen[top + height - 1], ExpectedCount(line_of));
    }

    for (const std::string& line : term.pushed_by_output) {
      ASSERT_FALSE(PortOfRow(line)) << "in the history: " << line;
      ASSERT_FALSE(IsCountLine(line)) << "in the history: " << line;
    }
  }

  std::string ExpectedCount(const std::map<int, std::size_t>& line_of) const {
    const std::pair<State, const char*> words[] = {{State::kWorking, "in Arbeit"},
                                                   {State::kFailed, "fehlgeschlagen"},
                                                   {State::kWaiting, "wartend"},
                                                   {State::kDone, "fertig"}};
    std::string counts;
    for (const auto& [state, word] : words) {
      int count = 0;
      for (std::size_t port = 1; port <= states.size(); ++port) {
        count += line_of.count(static_cast<int>(port)) == 0 && states[port - 1] == state;
      }
      if (count > 0) counts += (counts.empty() ? "" : ", ") + std::to_string(count) + " " + word;
    }
    return "… " + std::to_string(states.size() - line_of.size()) + " weitere: " + counts;
  }

  static std::string Dump(const std::vector<std::string>& screen) {
    std::string text = "\n--- screen ---\n";
    for (const auto& row : screen) text += "|" + row + "\n";
    return text;
  }

  Vterm term{24, 80};
  VtermStream stream;
  std::atomic<int> rows{24};
  std::atomic<int> columns{80};
  NoRequests events;
  StationOutput output;
  std::vector<std::unique_ptr<BoardPanel>> panels;
  std::vector<State> states;
  std::map<int, std::size_t> line_of_working;
};

TEST_F(TallStation, ShowsTheUrgentPortsAndCountsTheRestWithoutScrollingItself) {
  output.Begin();
  ExpectWholeBoard();
  for (int port = 1; port <= 64; ++port) Begin(port);

  // The ports answer in a shuffled order, up to eight at work at once; every seventh fails, one
  // by a refused code; a quarter through, the terminal shrinks to 12 rows, halfway it grows to
  // 40 rows of 100 columns.
  std::vector<int> order;
  for (int i = 0; i < 64; ++i) order.push_back(i * 37 % 64 + 1);
  std::vector<int> working;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i == 16) Resize(12, 80);
    if (i == 32) Resize(40, 100);
    Answer(order[i]);
    working.push_back(order[i]);
    if (working.size() == 8 || i + 1 == order.size()) {
      for (const int port : working) {
        if (port == 5) {
          CodeRefused(port);
        } else if (port % 7 == 0) {
          Fail(port);
        } else {
          Succeed(port);
        }
      }
      working.clear();
    }
  }
  output.PortEnded(63, true);  // the runs end; com64 ended as its unit did
  ExpectWholeBoard();
  // The shrink pushed the top of the 23-line board into the history itself: the redraw after it
  // had less of the board on the screen than it drew, and wrote no copy of it.
  EXPECT_TRUE(std::any_of(term.pushed_by_resize.begin(), term.pushed_by_resize.end(),
                          [](const std::string& line) { return PortOfRow(line).has_value(); }));

  // What was logged above the board reached the history, each line once.
  EXPECT_FALSE(term.pushed_by_output.empty());
  const std::string one = "com1: Einheit 1: erfolgreich";
  EXPECT_LE(std::count(term.pushed_by_output.begin(), term.pushed_by_output.end(), one), 1);
}

TEST_F(TallStation, EachWayAPortEndsIsCountedByItsState) {
  output.Begin();
  for (int port = 1; port <= 64; ++port) Begin(port);
  for (int port = 1; port <= 22; ++port) Answer(port);  // the board's lines all taken
  // Each checked against the count line, where the ports below now land.
  Answer(23);
  CodeRefused(23);
  Answer(24);
  Succeed(24);
  Answer(25);
  Fail(25);
  Panel(26).PrintLine("COM-Port konnte nicht geöffnet werden: com26");
  output.PortEnded(25, false);
  Note(26, State::kFailed);
  output.PortEnded(26, true);  // its batch ended while it waited for a unit
  Note(27, State::kDone);
}

TEST_F(TallStation, MoreUrgentPortsThanLinesFillTheBoardAndAreCounted) {
  output.Begin();
  for (int port = 1; port <= 64; ++port) Begin(port);
  for (int port = 64; port >= 31; --port) Answer(port);  // 34 at work, 22 lines
  const std::string count = term.Rows()[22];
  EXPECT_EQ(count, "… 42 weitere: 12 in Arbeit, 30 wartend") << count;
}

class SmallStation : public TallStation {
 protected:
  SmallStation() : TallStation(5) {}
};

TEST_F(SmallStation, EveryPortHasItsLineInOrderAsWhenAllFit) {
  output.Begin();
  for (int port = 1; port <= 5; ++port) Begin(port);
  Answer(2);
  Fail(2);
  Answer(4);
  Succeed(4);
  const auto screen = term.Rows();
  const auto cursor = static_cast<std::size_t>(term.Cursor().row);
  ASSERT_GE(cursor, 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(PortOfRow(screen[cursor - 5 + i]), static_cast<int>(i + 1)) << Dump(screen);
  }
  EXPECT_TRUE(term.pushed_by_output.empty());
}

// A whole station of 64 ports run by trelvin2-cli on an 80x24 terminal, a fifth of them failing,
// with its JSON lines on that terminal: no board row is written into the history but the one
// copy of the last board, which the summary pushes up.
TEST(TallStationRun, LeavesOneBoardInTheHistory) {
  StationFixture station;
  std::string ports;
  for (int i = 1; i <= 64; ++i) {
    const std::string name = "com" + std::to_string(i);
    if (i % 5 == 0) {
      station.Bench(name, 1, [](int) { return ScenarioOf({"reply:C=C?"}); });
    } else {
      station.Bench(name);
    }
    ports += (ports.empty() ? "" : ",") + name;
  }
  Vterm term(24, 80);
  VtermStream stream(term);
  CliPlatform platform(stream, stream);
  platform.port_name_ok = [](std::string_view name) { return name.rfind("com", 0) == 0; };
  platform.port_for = station.platform.port_for;
  platform.open_trace = station.platform.open_trace;
  platform.now = station.platform.now;
  platform.out_is_terminal = true;
  platform.err_is_terminal = true;
  platform.terminal_columns = [] { return 80; };
  platform.terminal_rows = [] { return 24; };
  EXPECT_EQ(CliMain({"--port", ports, "--json"}, platform), kExitEraseRefused);

  std::vector<std::string> seen = term.pushed_by_output;
  const auto screen = term.Rows();
  seen.insert(seen.end(), screen.begin(), screen.end());
  std::map<int, int> rows_of;
  int count_lines = 0;
  for (const auto& line : seen) {
    if (const auto port = PortOfRow(line)) ++rows_of[*port];
    count_lines += IsCountLine(line);
  }
  EXPECT_EQ(count_lines, 1);
  EXPECT_EQ(rows_of.size(), 22u);
  for (int port = 5; port <= 64; port += 5) EXPECT_EQ(rows_of[port], 1) << "com" << port;
  for (const auto& [port, times] : rows_of) EXPECT_EQ(times, 1) << "com" << port;
  EXPECT_EQ(LinesStartingWith(seen, "{\"unit\":1,").size(), 64u);
}

}  // namespace
}  // namespace trelvin2
