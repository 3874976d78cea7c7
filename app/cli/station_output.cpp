#include "app/cli/station_output.h"

#include <algorithm>
#include <cstdio>

#include "app/cli/cli_panel.h"
#include "loader/progress_bar.h"
#include "text/outside_text.h"

namespace trelvin2 {
namespace {

// A board's line: name, status text, a bar and the percentage, one column short of the
// terminal's width (a line that fills the last column makes some terminals wrap early).
constexpr std::size_t kAssumedColumns = 80;  // when the terminal does not tell its width
constexpr std::size_t kBarWidth = 16;        // 100 % / 16: a step for every 6 %
constexpr std::size_t kPercentColumns = 5;   // "100 %", " 34 %"
constexpr std::size_t kMaxNameWidth = 16;    // a long device path keeps its end
constexpr std::size_t kMinStatusWidth = 20;  // below it the bar gives way to the text

// Columns a UTF-8 text takes: its characters, not its bytes ("Lösche" is 6).
std::size_t Columns(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The first `columns` characters of text.
std::string_view Head(std::string_view text, std::size_t columns) {
  std::size_t seen = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (seen++ == columns) return text.substr(0, at);
  }
  return text;
}

// A long name as its last characters ("…by-id/usb-FTDI"), where ports differ.
std::string ShortName(const std::string& name) {
  const std::size_t columns = Columns(name);
  if (columns <= kMaxNameWidth) return name;
  std::string_view tail = name;
  while (Columns(tail) > kMaxNameWidth - 1) tail.remove_prefix(1);
  while (!tail.empty() && (static_cast<unsigned char>(tail.front()) & 0xC0) == 0x80) {
    tail.remove_prefix(1);
  }
  return "…" + std::string(tail);
}

using State = StationOutput::State;

// At work and failed ports are what the operator must see; the others are told by their count.
bool Urgent(State state) { return state == State::kWorking || state == State::kFailed; }

// The states as the count of the ports not shown tells them, the urgent first.
struct StateWord {
  State state;
  const char* word;
};
constexpr StateWord kStateWords[] = {
    {State::kWorking, "in Arbeit"},
    {State::kFailed, "fehlgeschlagen"},
    {State::kWaiting, "wartend"},
    {State::kDone, "fertig"},
};

}  // namespace

std::string FitColumns(std::string_view text, std::size_t columns) {
  if (Columns(text) <= columns) {
    return std::string(text) + std::string(columns - Columns(text), ' ');
  }
  if (columns == 0) return {};
  return std::string(Head(text, columns - 1)) + "…";
}

StationOutput::StationOutput(std::vector<std::string> ports, Streams streams, bool board,
                             bool json_on_board, std::function<int()> columns,
                             std::function<int()> rows)
    : human_(streams.human),
      err_(streams.err),
      json_(streams.json),
      board_(board),
      json_on_board_(board && json_on_board),
      columns_(std::move(columns)),
      terminal_rows_(std::move(rows)) {
  for (auto& port : ports) {
    rows_.push_back(Row{ShowOutsideText(port), {}, 0, State::kWaiting});
    name_width_ = std::max(name_width_, Columns(ShortName(rows_.back().name)));
  }
}

std::string StationOutput::Prefix(std::size_t port) const {
  return rows_.size() == 1 ? std::string() : rows_[port].name + ": ";
}

std::size_t StationOutput::Width() const {
  const int columns = columns_();
  const std::size_t width = columns > 0 ? static_cast<std::size_t>(columns) : kAssumedColumns;
  return width > 1 ? width - 1 : 1;
}

std::size_t StationOutput::Height() const {
  const int rows = terminal_rows_();
  return rows > 0 ? static_cast<std::size_t>(rows) : 0;
}

void StationOutput::Begin() {
  if (!board_) return;
  std::lock_guard lock(mutex_);
  WriteBoard(false);
  drawn_ = true;
}

void StationOutput::Choose(std::size_t terminal_rows) {
  const std::size_t ports = rows_.size();
  // One row stays for the line the cursor stands on below the board: a board that reaches the
  // terminal's last row scrolls its first line away with the newline after its last.
  const std::size_t room = terminal_rows == 0 ? ports : terminal_rows - 1;
  if (ports <= room) {
    shown_.resize(ports);
    for (std::size_t port = 0; port < ports; ++port) shown_[port] = port;
    counted_ = false;
    return;
  }
  counted_ = room > 0;
  const std::size_t lines = room > 0 ? room - 1 : 0;

  // The ports wanted, most wanted first: the urgent ones that have a line, the other urgent
  // ones, the others that have a line, the waiting ones, the rest.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> line_of(ports, kNone);
  for (std::size_t line = 0; line < shown_.size(); ++line) line_of[shown_[line]] = line;
  std::vector<std::size_t> wanted;
  std::vector<bool> taken(ports, false);
  const auto want = [&](auto&& fits) {
    for (std::size_t port = 0; port < ports && wanted.size() < lines; ++port) {
      if (!taken[port] && fits(port)) {
        taken[port] = true;
        wanted.push_back(port);
      }
    }
  };
  const auto by_line = [&](bool urgent) {
    for (const std::size_t port : shown_) {
      if (wanted.size() < lines && !taken[port] && Urgent(rows_[port].state) == urgent) {
        taken[port] = true;
        wanted.push_back(port);
      }
    }
  };
  by_line(true);
  want([&](std::size_t port) { return Urgent(rows_[port].state); });
  by_line(false);
  want([&](std::size_t port) { return rows_[port].state == State::kWaiting; });
  want([](std::size_t) { return true; });

  // A wanted port keeps its line; the others take the lines left free, from the top.
  std::vector<std::size_t> chosen(lines, kNone);
  std::vector<std::size_t> newcomers;
  for (const std::size_t port : wanted) {
    if (line_of[port] < lines && chosen[line_of[port]] == kNone) {
      chosen[line_of[port]] = port;
    } else {
      newcomers.push_back(port);
    }
  }
  std::size_t next = 0;
  for (std::size_t& line : chosen) {
    if (line == kNone) line = newcomers[next++];
  }
  shown_ = std::move(chosen);
}

std::string StationOutput::CountText(std::size_t width) const {
  std::vector<bool> shown(rows_.size(), false);
  for (const std::size_t port : shown_) shown[port] = true;
  std::size_t hidden = 0;
  std::string counts;
  for (const StateWord& word : kStateWords) {
    std::size_t count = 0;
    for (std::size_t port = 0; port < rows_.size(); ++port) {
      if (!shown[port] && rows_[port].state == word.state) ++count;
    }
    if (count == 0) continue;
    hidden += count;
    counts += (counts.empty() ? "" : ", ") + std::to_string(count) + " " + word.word;
  }
  // "… 42 weitere: 30 wartend, 12 fertig"; with no port shown "64 Ports: 64 wartend".
  const std::string head = shown_.empty() ? std::to_string(hidden) + " Ports: "
                                          : "… " + std::to_string(hidden) + " weitere: ";
  return FitColumns(head + counts, width);
}

void StationOutput::WriteBoard(bool erase_line_ends) {
  drawn_width_ = Width();
  drawn_rows_ = Height();
  Choose(drawn_rows_);
  for (const std::size_t port : shown_) {
    human_ << RowText(rows_[port], drawn_width_) << (erase_line_ends ? "\033[K\n" : "\n");
  }
  if (counted_) human_ << CountText(drawn_width_) << (erase_line_ends ? "\033[K\n" : "\n");
  drawn_height_ = shown_.size() + (counted_ ? 1 : 0);
  human_ << std::flush;
}

void StationOutput::MoveToBoardTop() {
  // Up by what the board took when drawn, but no further than the terminal's top row now: a
  // terminal that has shrunk since keeps the cursor on its last rows and has pushed what no
  // longer fits above them into its history, where no cursor move reaches. The erase that
  // follows then takes what is left of the old board on the screen.
  std::size_t up = drawn_height_;
  const std::size_t rows = Height();
  if (rows > 0) up = std::min(up, rows - 1);
  if (up > 0) human_ << "\033[" << up << "A";  // "\033[0A" moves up by one
  human_ << '\r';
}

void StationOutput::RewriteLine(std::size_t line, const std::string& text) {
  // The cursor stands at the start of the line below the board: up to the line, redraw it, and
  // back down.
  const std::size_t up = drawn_height_ - line;
  human_ << "\033[" << up << "A\r" << text << "\033[K\r\033[" << up << "B";
}

std::string StationOutput::RowText(const Row& row, std::size_t width) const {
  const std::size_t name_width = std::min(name_width_, width);
  std::string percent = std::to_string(row.percent) + " %";
  percent.insert(0, kPercentColumns - percent.size(), ' ');
  const std::string name = FitColumns(ShortName(row.name), name_width);
  // "name  status [bar] 100 %" where it fits; else "name  100 %  status", cut at the width.
  const std::size_t with_bar =
      name_width + 2 + kMinStatusWidth + 2 + kBarWidth + 2 + kPercentColumns;
  if (width >= with_bar) {
    const std::size_t status_width = width - (with_bar - kMinStatusWidth);
    const std::size_t filled = static_cast<std::size_t>(row.percent) * kBarWidth / 100;
    return name + "  " + FitColumns(row.status, status_width) + " [" + std::string(filled, '#') +
           std::string(kBarWidth - filled, '-') + "] " + percent;
  }
  return FitColumns(name + "  " + percent + "  " + row.status, width);
}

bool StationOutput::Resized() {
  return drawn_ && (Width() != drawn_width_ || Height() != drawn_rows_);
}

void StationOutput::RedrawBoard() {
  // Up to the board's first line, everything below it erased, and the board at the new size.
  MoveToBoardTop();
  human_ << "\033[J";
  WriteBoard(true);
}

void StationOutput::RedrawRow(std::size_t port) {
  if (!drawn_) return;
  if (Resized()) {
    RedrawBoard();
    return;
  }
  const auto line = std::find(shown_.begin(), shown_.end(), port);
  if (line == shown_.end()) return;  // counted by its state, which has not changed
  RewriteLine(static_cast<std::size_t>(line - shown_.begin()), RowText(rows_[port], drawn_width_));
  human_ << std::flush;
}

void StationOutput::LogAboveBoard(std::ostream& stream, std::string_view text) {
  // The board goes, the line takes its place (wrapped as long as it is), and the board is drawn
  // again below it.
  MoveToBoardTop();
  human_ << "\033[J" << std::flush;
  stream << text << '\n' << std::flush;
  WriteBoard(true);
}

void StationOutput::FollowResize() {
  if (!board_) return;
  std::lock_guard lock(mutex_);
  if (Resized()) RedrawBoard();
}

// A line and its newline in one piece: an unbuffered stream (standard error) then writes it with
// one system call, and the lock is held for that one write while the station's ports all log the
// same step in the same instant. The port's name is the station's for its run: read unlocked.
std::string StationOutput::Whole(std::size_t port, std::string_view text) const {
  std::string line = Prefix(port);
  line.reserve(line.size() + text.size() + 1);
  line += text;
  line += '\n';
  return line;
}

bool StationOutput::HumanLine(std::size_t port, std::string_view text) {
  const std::string line = Whole(port, text);
  std::lock_guard lock(mutex_);
  if (drawn_) {
    LogAboveBoard(human_, std::string_view(line).substr(0, line.size() - 1));
  } else {
    human_ << line << std::flush;
  }
  return static_cast<bool>(human_);
}

bool StationOutput::ErrLine(std::size_t port, std::string_view text) {
  if (board_) return HumanLine(port, text);  // the terminal's other stream would tear the board
  const std::string line = Whole(port, text);
  std::lock_guard lock(mutex_);
  err_ << line << std::flush;
  return static_cast<bool>(err_);
}

bool StationOutput::JsonLine(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (drawn_ && json_on_board_) {
    LogAboveBoard(json_, line);
  } else {
    json_ << line << '\n' << std::flush;
  }
  return static_cast<bool>(json_);
}

void StationOutput::FinalLine(std::string_view text) {
  const std::string line = std::string(text) + '\n';
  std::lock_guard lock(mutex_);
  human_ << line << std::flush;
}

void StationOutput::FinalErrLine(std::string_view text) {
  const std::string line = std::string(text) + '\n';
  std::lock_guard lock(mutex_);
  err_ << line << std::flush;
}

void StationOutput::SetStatus(std::size_t port, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (rows_[port].status == text) return;
  rows_[port].status = text;
  RedrawRow(port);
}

void StationOutput::SetProgress(std::size_t port, int value) {
  std::lock_guard lock(mutex_);
  const int percent = ProgressPercent(value);
  if (rows_[port].percent == percent) return;
  rows_[port].percent = percent;
  RedrawRow(port);
}

void StationOutput::SetState(std::size_t port, State state) {
  std::lock_guard lock(mutex_);
  if (rows_[port].state == state) return;
  rows_[port].state = state;
  if (!drawn_ || !counted_) return;  // every port has its line: the state changes none
  if (Resized()) {
    RedrawBoard();
    return;
  }
  // The ports chosen anew: only the lines whose port changed, and the count.
  const std::vector<std::size_t> before = shown_;
  Choose(drawn_rows_);
  for (std::size_t line = 0; line < shown_.size(); ++line) {
    if (shown_[line] != before[line]) RewriteLine(line, RowText(rows_[shown_[line]], drawn_width_));
  }
  RewriteLine(drawn_height_ - 1, CountText(drawn_width_));
  human_ << std::flush;
}

void StationOutput::PortEnded(std::size_t port, bool opened) {
  State state = State::kFailed;
  if (opened) {
    std::lock_guard lock(mutex_);
    // A run ends after its unit's end (done or failed, as it stands), or while it waited for a
    // unit (Ctrl-D, Ctrl-C): nothing more comes from the port.
    state = rows_[port].state == State::kWaiting ? State::kDone : rows_[port].state;
  }
  SetState(port, state);
}

LineStream::LineStream(Sink sink, std::function<bool()> flush)
    : std::ostream(nullptr), buffer_(std::move(sink), std::move(flush)) {
  rdbuf(&buffer_);
}

LineStream::Buffer::int_type LineStream::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  if (ch == '\n') {
    if (!sink_(line_)) lost_ = true;
    line_.clear();
  } else {
    line_ += ch;
  }
  return c;
}

std::streamsize LineStream::Buffer::xsputn(const char* text, std::streamsize count) {
  for (std::streamsize i = 0; i < count; ++i) overflow(traits_type::to_int_type(text[i]));
  return count;
}

void BoardPanel::Become(StationOutput::State state) {
  state_ = state;
  output_.SetState(port_, state);
}

void BoardPanel::PrintLine(std::string_view text) {
  output_.SetStatus(port_, text);
  output_.HumanLine(port_, text);
}

void BoardPanel::FinishBar() {
  // The unit has ended. One whose loader answered either ran to its end, which fills the bar, or
  // stopped at a refusal told only in its status text ("Der Sicherheits-Code wurde nicht
  // akzeptiert"). The connect wait's bar, which counts down from full, comes before the answer.
  if (state_ == StationOutput::State::kWorking) {
    Become(full_ ? StationOutput::State::kDone : StationOutput::State::kFailed);
  }
  in_unit_ = false;
}

void BoardPanel::ShowStatus(std::string_view text) {
  output_.SetStatus(port_, text);
  // A unit's first text asks for the device's reset: the port waits for the operator. A later one
  // tells the loader's answer, or its silence at the wait's end, which a failure follows at once.
  if (!in_unit_) {
    in_unit_ = true;
    full_ = false;
    Become(StationOutput::State::kWaiting);
  } else if (state_ == StationOutput::State::kWaiting) {
    Become(StationOutput::State::kWorking);
  }
}

void BoardPanel::ReportError(std::string_view text) {
  // The error stays readable above the board after the line has moved on.
  output_.SetStatus(port_, text);
  Become(StationOutput::State::kFailed);
  output_.HumanLine(port_, text);
}

void BoardPanel::ShowProgress(int value) {
  output_.SetProgress(port_, value);
  if (state_ == StationOutput::State::kWorking) full_ = value >= kProgressMaximum;
}

void BoardPanel::ShowNoLoader(std::string_view, std::string_view text) {
  Become(StationOutput::State::kFailed);
  output_.HumanLine(port_, text);
}

bool BoardPanel::CloseRequestedWithin(int limit_ms) {
  output_.FollowResize();  // the connect wait asks often: a resized window is followed soon
  return events_.Wait(limit_ms) != ConsoleEvents::Request::kNone;
}

}  // namespace trelvin2
