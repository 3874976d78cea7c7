#include "app/cli/station_output.h"

#include <algorithm>
#include <cstdio>

#include "app/cli/cli_panel.h"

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

}  // namespace

std::string ShownName(std::string_view name) {
  std::string shown;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string FitColumns(std::string_view text, std::size_t columns) {
  if (Columns(text) <= columns) {
    return std::string(text) + std::string(columns - Columns(text), ' ');
  }
  if (columns == 0) return {};
  return std::string(Head(text, columns - 1)) + "…";
}

StationOutput::StationOutput(std::vector<std::string> ports, Streams streams, bool board,
                             bool json_on_board, std::function<int()> columns)
    : human_(streams.human),
      err_(streams.err),
      json_(streams.json),
      board_(board),
      json_on_board_(board && json_on_board),
      columns_(std::move(columns)) {
  for (auto& port : ports) {
    rows_.push_back(Row{ShownName(port), {}, 0});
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

void StationOutput::Begin() {
  if (!board_) return;
  std::lock_guard lock(mutex_);
  drawn_width_ = Width();
  for (const Row& row : rows_) human_ << RowText(row, drawn_width_) << '\n';
  human_ << std::flush;
  drawn_ = true;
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

bool StationOutput::Resized() { return drawn_ && Width() != drawn_width_; }

void StationOutput::RedrawBoard() {
  // Up to the board's first line, everything below it erased, and the board at the new width.
  drawn_width_ = Width();
  human_ << "\033[" << rows_.size() << "A\r\033[J";
  for (const Row& row : rows_) human_ << RowText(row, drawn_width_) << "\033[K\n";
  human_ << std::flush;
}

void StationOutput::RedrawRow(std::size_t port) {
  if (!drawn_) return;
  if (Resized()) {
    RedrawBoard();
    return;
  }
  // The cursor stands at the start of the line below the board: up to the port's line, redraw
  // it, and back down.
  const std::size_t up = rows_.size() - port;
  human_ << "\033[" << up << "A\r" << RowText(rows_[port], drawn_width_) << "\033[K\r\033[" << up
         << "B" << std::flush;
}

void StationOutput::LogAboveBoard(std::ostream& stream, std::string_view text) {
  // The board goes, the line takes its place (wrapped as long as it is), and the board is drawn
  // again below it.
  human_ << "\033[" << rows_.size() << "A\r\033[J" << std::flush;
  stream << text << '\n' << std::flush;
  drawn_width_ = Width();
  for (const Row& row : rows_) human_ << RowText(row, drawn_width_) << "\033[K\n";
  human_ << std::flush;
}

void StationOutput::FollowResize() {
  if (!board_) return;
  std::lock_guard lock(mutex_);
  if (Resized()) RedrawBoard();
}

bool StationOutput::HumanLine(std::size_t port, std::string_view text) {
  std::lock_guard lock(mutex_);
  const std::string line = Prefix(port) + std::string(text);
  if (drawn_) {
    LogAboveBoard(human_, line);
  } else {
    human_ << line << '\n' << std::flush;
  }
  return static_cast<bool>(human_);
}

bool StationOutput::ErrLine(std::size_t port, std::string_view text) {
  if (board_) return HumanLine(port, text);  // the terminal's other stream would tear the board
  std::lock_guard lock(mutex_);
  err_ << Prefix(port) << text << '\n' << std::flush;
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
  std::lock_guard lock(mutex_);
  human_ << text << '\n' << std::flush;
}

void StationOutput::FinalErrLine(std::string_view text) {
  std::lock_guard lock(mutex_);
  err_ << text << '\n' << std::flush;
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

void BoardPanel::PrintLine(std::string_view text) {
  output_.SetStatus(port_, text);
  output_.HumanLine(port_, text);
}

void BoardPanel::ReportError(std::string_view text) {
  // The error stays readable above the board after the line has moved on.
  output_.SetStatus(port_, text);
  output_.HumanLine(port_, text);
}

void BoardPanel::ShowNoLoader(std::string_view, std::string_view text) {
  output_.HumanLine(port_, text);
}

bool BoardPanel::CloseRequestedWithin(int limit_ms) {
  output_.FollowResize();  // the connect wait asks often: a resized window is followed soon
  return events_.Wait(limit_ms) != ConsoleEvents::Request::kNone;
}

}  // namespace trelvin2
