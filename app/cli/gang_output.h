// What a run on several ports shows, shared by the ports' threads: whole lines only, so that
// lines of ports running at once never mix within a line.
//
//   on a terminal  one line per port kept in place (its status text, a bar and the percentage),
//                  and the messages a lone port prints as lines, each under its port's name,
//                  scrolling above those lines;
//   otherwise      every line a lone port prints, with its port's name in front
//                  ("com2: Lösche Modem");
//   --json         one object per unit on standard output, whole lines as they come.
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

class GangOutput {
 public:
  // human takes the operator's lines (standard output, or standard error with --json); err the
  // lines a lone port writes on standard error; json the --json objects. board: human is a
  // terminal, and each port keeps a line in place there.
  GangOutput(std::vector<std::string> ports, std::ostream& human, std::ostream& err,
             std::ostream& json, bool board);

  bool Board() const { return board_; }
  const std::string& PortName(std::size_t port) const { return rows_[port].name; }

  // Draws the ports' lines (board only); later lines go above them.
  void Begin();
  // A whole line under the port's name: above the board, else on human (or err). false when
  // the stream failed.
  bool HumanLine(std::size_t port, std::string_view text);
  bool ErrLine(std::size_t port, std::string_view text);
  bool JsonLine(std::string_view line);
  // A line of the run's own after the ports ended (the summary), under no port's name.
  void FinalLine(std::string_view text);
  void FinalErrLine(std::string_view text);

  // The port's line on the board.
  void SetStatus(std::size_t port, std::string_view text);
  void SetProgress(std::size_t port, int value);

 private:
  struct Row {
    std::string name;
    std::string status;
    int percent = 0;
  };
  std::string RowText(const Row& row) const;
  void RedrawRow(std::size_t port);           // with mutex_ held
  void LogAboveBoard(std::string_view text);  // with mutex_ held

  std::mutex mutex_;
  std::vector<Row> rows_;
  std::ostream& human_;
  std::ostream& err_;
  std::ostream& json_;
  const bool board_;
  bool drawn_ = false;
  std::size_t name_width_ = 0;
};

// A stream that hands each whole line written to it to a sink (GangOutput's), so a port's run
// writes its lines as a lone run does. A line the sink could not write fails the stream at its
// next flush, as the stream behind it failed.
class LineStream : public std::ostream {
 public:
  using Sink = std::function<bool(std::string_view line)>;
  explicit LineStream(Sink sink);

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(Sink sink) : sink_(std::move(sink)) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override { return lost_ ? -1 : 0; }

   private:
    Sink sink_;
    std::string line_;
    bool lost_ = false;
  };
  Buffer buffer_;
};

// One port's panel on the board: status texts and progress in its line, the lines a lone port
// prints (and its error texts) above the board under its name.
class BoardPanel : public PortConsole {
 public:
  BoardPanel(GangOutput& output, std::size_t port, ConsoleEvents& events)
      : output_(output), port_(port), events_(events) {}

  void PrintLine(std::string_view text) override;
  void FinishBar() override {}
  void ShowStatus(std::string_view text) override { output_.SetStatus(port_, text); }
  void ReportError(std::string_view text) override;
  void ShowProgress(int value) override { output_.SetProgress(port_, value); }
  void ShowNoLoader(std::string_view title, std::string_view text) override;
  bool CloseRequestedWithin(int limit_ms) override;

 private:
  GangOutput& output_;
  std::size_t port_;
  ConsoleEvents& events_;
};

}  // namespace trelvin2
