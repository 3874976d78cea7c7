// What a station shows, shared by its ports' threads: whole lines only, so that lines of ports
// running at once never mix within a line. A lone port is a station of one: its lines carry no
// port name.
//
//   on a terminal  one line per port kept in place (the board: its status text, a bar and the
//                  percentage, as wide as the terminal is now), and the messages a lone port
//                  prints as lines, each under its port's name, scrolling above the board. A
//                  board taller than the terminal would scroll copies of itself into the
//                  terminal's history at every redraw: then it shows as many ports as fit, those
//                  at work or failed first, and one line counting the others by their state;
//   otherwise      every line a lone port prints, with its port's name in front
//                  ("com2: Lösche Modem");
//   --json         one object per unit on standard output, whole lines as they come; on the
//                  board's terminal they too scroll above it.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/console_events.h"
#include "app/cli/port_console.h"

namespace trelvin2 {

// text in exactly `columns` terminal columns: cut with "…" or filled with blanks (UTF-8 aware).
std::string FitColumns(std::string_view text, std::size_t columns);

class StationOutput {
 public:
  struct Streams {
    std::ostream& human;  // the operator's lines (standard output, or standard error with --json)
    std::ostream& err;    // the lines a lone port writes on standard error
    std::ostream& json;   // the --json objects
  };
  // What a port is doing, as the board orders its lines and counts the ports it cannot show.
  enum class State {
    kWaiting,  // for its run to begin, or for its device's reset
    kWorking,  // the loader answered: the unit is being updated
    kDone,     // its unit succeeded, or its run ended without a unit
    kFailed,   // its unit failed, or the port could not be opened
  };

  // board: human is a terminal, and each port keeps a line in place there; json_on_board: the
  // JSON lines reach that same terminal. columns, rows: the terminal's size now (0: unknown).
  StationOutput(
      std::vector<std::string> ports, Streams streams, bool board, bool json_on_board = false,
      std::function<int()> columns = [] { return 0; },
      std::function<int()> rows = [] { return 0; });

  bool Board() const { return board_; }

  // Draws the ports' lines (board only); later lines go above them.
  void Begin();
  // A whole line under the port's name (none for a lone port): above the board, else on human
  // (or err). false when the stream failed.
  bool HumanLine(std::size_t port, std::string_view text);
  bool ErrLine(std::size_t port, std::string_view text);
  bool JsonLine(std::string_view line);
  // A line of the station's own after the ports ended (the summary), under no port's name.
  void FinalLine(std::string_view text);
  void FinalErrLine(std::string_view text);
  // "com2: " for a port of several, "" for a lone port.
  std::string Prefix(std::size_t port) const;
  std::string Whole(std::size_t port,
                    std::string_view text) const;  // the prefixed line and its newline

  // The port's line on the board.
  void SetStatus(std::size_t port, std::string_view text);
  void SetProgress(std::size_t port, int value);
  void SetState(std::size_t port, State state);
  // The port's run has ended; opened: whether its port could be opened.
  void PortEnded(std::size_t port, bool opened);
  // Draws the board anew when the terminal's size has changed since it was drawn.
  void FollowResize();

 private:
  struct Row {
    std::string name;
    std::string status;
    int percent = 0;
    State state = State::kWaiting;
  };
  std::size_t Width() const;
  std::size_t Height() const;  // the terminal's rows, 0 when unknown
  std::string RowText(const Row& row, std::size_t width) const;
  std::string CountText(std::size_t width) const;
  // With mutex_ held:
  void Choose(std::size_t terminal_rows);
  void WriteBoard(bool erase_line_ends);  // from the cursor down, and notes what it drew
  void MoveToBoardTop();
  void RewriteLine(std::size_t line, const std::string& text);
  void RedrawRow(std::size_t port);
  void RedrawBoard();  // the cursor stands below the board
  void LogAboveBoard(std::ostream& stream, std::string_view text);
  bool Resized();

  std::mutex mutex_;
  std::vector<Row> rows_;
  std::ostream& human_;
  std::ostream& err_;
  std::ostream& json_;
  const bool board_;
  const bool json_on_board_;
  std::function<int()> columns_;
  std::function<int()> terminal_rows_;
  // The ports with a line on the board, by line: all of them when they fit. A port keeps its line
  // while it stays chosen, so a port at work never moves.
  std::vector<std::size_t> shown_;
  bool counted_ = false;  // the board's last line counts the ports not shown
  bool drawn_ = false;
  std::size_t drawn_width_ = 0;
  std::size_t drawn_rows_ = 0;    // the terminal's rows when the board was drawn
  std::size_t drawn_height_ = 0;  // the lines the board took then: the next redraw goes up so far
  std::size_t name_width_ = 0;
};

// A stream that hands each whole line written to it to a sink (StationOutput's), so a port's run
// writes its lines as a lone run does. A line the sink could not write fails the stream at its
// next flush, as does a failed flush of what stands behind the sink.
class LineStream : public std::ostream {
 public:
  using Sink = std::function<bool(std::string_view line)>;
  explicit LineStream(
      Sink sink, std::function<bool()> flush = [] { return true; });

 private:
  class Buffer : public std::streambuf {
   public:
    Buffer(Sink sink, std::function<bool()> flush)
        : sink_(std::move(sink)), flush_(std::move(flush)) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override { return lost_ || !flush_() ? -1 : 0; }

   private:
    Sink sink_;
    std::function<bool()> flush_;
    std::string line_;
    bool lost_ = false;
  };
  Buffer buffer_;
};

// One port's panel on the board: status texts and progress in its line, the lines a lone port
// prints (and its error texts) above the board under its name.
class BoardPanel : public PortConsole {
 public:
  BoardPanel(StationOutput& output, std::size_t port, ConsoleEvents& events)
      : output_(output), port_(port), events_(events) {}

  void PrintLine(std::string_view text) override;
  void FinishBar() override;
  void ShowStatus(std::string_view text) override;
  void ReportError(std::string_view text) override;
  void ShowProgress(int value) override;
  void ShowNoLoader(std::string_view title, std::string_view text) override;
  bool CloseRequestedWithin(int limit_ms) override;

 private:
  void Become(StationOutput::State state);

  StationOutput& output_;
  std::size_t port_;
  ConsoleEvents& events_;
  // The port's state as the update's calls tell it (see FinishBar and ShowStatus).
  StationOutput::State state_ = StationOutput::State::kWaiting;
  bool in_unit_ = false;  // a unit's first status text has come, its FinishBar not yet
  bool full_ = false;     // the bar stands full since the loader answered
};

}  // namespace trelvin2
