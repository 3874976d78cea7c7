#include "app/cli/gang_output.h"

#include <algorithm>

#include "loader/progress_bar.h"

namespace trelvin2 {
namespace {

// The board's line fits an 80-column terminal: name, status text, a bar and the percentage.
constexpr std::size_t kBoardColumns = 79;   // one short of 80: no terminal wraps early
constexpr std::size_t kBarWidth = 16;       // 100 % / 16: a step for every 6 %
constexpr std::size_t kPercentColumns = 5;  // "100 %", " 34 %"
constexpr std::size_t kMaxNameWidth = 16;   // a long device path keeps its end
constexpr std::size_t kMinStatusWidth = 20;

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

// text in exactly `columns` columns: cut with "…" or filled with blanks.
std::string Fit(std::string_view text, std::size_t columns) {
  if (Columns(text) <= columns) {
    return std::string(text) + std::string(columns - Columns(text), ' ');
  }
  return std::string(Head(text, columns - 1)) + "…";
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

int Percent(int value) {
  if (value <= 0) return 0;
  if (value >= kProgressMaximum) return 100;
  return value * 100 / kProgressMaximum;
}

}  // namespace

GangOutput::GangOutput(std::vector<std::string> ports, std::ostream& human, std::ostream& err,
                       std::ostream& json, bool board)
    : human_(human), err_(err), json_(json), board_(board) {
  for (auto& port : ports) {
    rows_.push_back(Row{std::move(port), {}, 0});
    name_width_ = std::max(name_width_, Columns(ShortName(rows_.back().name)));
  }
}

void GangOutput::Begin() {
  if (!board_) return;
  std::lock_guard lock(mutex_);
  for (const Row& row : rows_) human_ << RowText(row) << '\n';
  human_ << std::flush;
  drawn_ = true;
}

std::string GangOutput::RowText(const Row& row) const {
  // "name  status [bar] 100 %"
  const std::size_t fixed = name_width_ + 2 + 2 + kBarWidth + 2 + kPercentColumns;
  const std::size_t status_width =
      std::max(kMinStatusWidth, kBoardColumns > fixed ? kBoardColumns - fixed : 0);
  const std::size_t filled = static_cast<std::size_t>(row.percent) * kBarWidth / 100;
  std::string percent = std::to_string(row.percent) + " %";
  percent.insert(0, kPercentColumns - percent.size(), ' ');
  return Fit(ShortName(row.name), name_width_) + "  " + Fit(row.status, status_width) + " [" +
         std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] " + percent;
}

void GangOutput::RedrawRow(std::size_t port) {
  if (!drawn_) return;
  // The cursor stands at the start of the line below the board: up to the port's line, redraw
  // it, and back down.
  const std::size_t up = rows_.size() - port;
  human_ << "\033[" << up << "A\r" << RowText(rows_[port]) << "\033[K\r\033[" << up << "B"
         << std::flush;
}

void GangOutput::LogAboveBoard(std::string_view text) {
  // The line takes the board's first line; the board is drawn again one line lower.
  human_ << "\033[" << rows_.size() << "A\r" << text << "\033[K\n";
  for (const Row& row : rows_) human_ << RowText(row) << "\033[K\n";
  human_ << std::flush;
}

bool GangOutput::HumanLine(std::size_t port, std::string_view text) {
  std::lock_guard lock(mutex_);
  const std::string line = rows_[port].name + ": " + std::string(text);
  if (drawn_) {
    LogAboveBoard(line);
  } else {
    human_ << line << '\n' << std::flush;
  }
  return static_cast<bool>(human_);
}

bool GangOutput::ErrLine(std::size_t port, std::string_view text) {
  if (board_) return HumanLine(port, text);  // the terminal's other stream would tear the board
  std::lock_guard lock(mutex_);
  err_ << rows_[port].name << ": " << text << '\n' << std::flush;
  return static_cast<bool>(err_);
}

bool GangOutput::JsonLine(std::string_view line) {
  std::lock_guard lock(mutex_);
  json_ << line << '\n' << std::flush;
  return static_cast<bool>(json_);
}

void GangOutput::FinalLine(std::string_view text) {
  std::lock_guard lock(mutex_);
  human_ << text << '\n' << std::flush;
}

void GangOutput::FinalErrLine(std::string_view text) {
  std::lock_guard lock(mutex_);
  err_ << text << '\n' << std::flush;
}

void GangOutput::SetStatus(std::size_t port, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (rows_[port].status == text) return;
  rows_[port].status = text;
  RedrawRow(port);
}

void GangOutput::SetProgress(std::size_t port, int value) {
  std::lock_guard lock(mutex_);
  const int percent = Percent(value);
  if (rows_[port].percent == percent) return;
  rows_[port].percent = percent;
  RedrawRow(port);
}

LineStream::LineStream(Sink sink) : std::ostream(nullptr), buffer_(std::move(sink)) {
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
  return events_.Wait(limit_ms) != ConsoleEvents::Request::kNone;
}

}  // namespace trelvin2
