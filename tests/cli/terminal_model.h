// What a terminal of a given width shows of the text written to it: characters (UTF-8, one column
// each) wrap into the next row at the last column, as xterm's auto-wrap does; \r, \n (the tty
// adds the carriage return), cursor up and down (ESC [ n A/B), erase to the end of the line
// (ESC [ K) and of the screen (ESC [ J). A resize cuts the rows to the new width, as xterm does.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trelvin2 {

class TerminalModel {
 public:
  explicit TerminalModel(std::size_t columns) : columns_(columns) {}

  void Resize(std::size_t columns) {
    last_cell_ = nullptr;
    columns_ = columns;
    for (Row& row : rows_) {
      if (row.cells.size() > columns_) row.cells.resize(columns_);
    }
    if (column_ >= columns_) column_ = columns_ - 1;
    pending_wrap_ = false;
  }

  // text may come in any pieces: a control sequence cut between two is finished by the next.
  void Feed(std::string_view piece) {
    escape_ += piece;
    const std::string text = std::move(escape_);
    escape_.clear();
    for (std::size_t i = 0; i < text.size();) {
      const char c = text[i];
      if (c == '\033') {
        std::size_t end = i + 2;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end >= text.size()) {
          escape_ = text.substr(i);  // the rest comes with the next piece
          return;
        }
        const std::size_t n = end > i + 2 ? std::stoul(text.substr(i + 2, end - i - 2)) : 1;
        Control(text[end], n);
        i = end + 1;
      } else if (c == '\r') {
        column_ = 0;
        pending_wrap_ = false;
        ++i;
      } else if (c == '\n') {
        MoveTo(row_ + 1);
        column_ = 0;
        ++i;
      } else if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && last_cell_ != nullptr) {
        *last_cell_ += c;  // the rest of a character whose start came in an earlier piece
        ++i;
      } else {
        std::size_t length = 1;
        while (i + length < text.size() &&
               (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) {
          ++length;
        }
        Put(text.substr(i, length));
        i += length;
      }
    }
  }

  // Each row as shown, trailing blanks dropped.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (const Row& row : rows_) rows.push_back(Text(row));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  // The rows with each wrapped one joined to the row it continues: the lines as written.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const Row& row : rows_) {
      if (row.wrapped && !lines.empty()) {
        lines.back() += Text(row);
      } else {
        lines.push_back(Text(row));
      }
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }
  // The columns a UTF-8 text takes, one for each character.
  static std::size_t ColumnsOf(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
  }

 private:
  struct Row {
    std::vector<std::string> cells;
    bool wrapped = false;  // continues the row above
  };

  static std::size_t Trimmed(const Row& row) {
    std::size_t size = row.cells.size();
    while (size > 0 && (row.cells[size - 1].empty() || row.cells[size - 1] == " ")) --size;
    return size;
  }
  static std::string Text(const Row& row) {
    std::string text;
    for (std::size_t i = 0; i < Trimmed(row); ++i) {
      text += row.cells[i].empty() ? " " : row.cells[i];
    }
    return text;
  }

  void MoveTo(std::size_t row) {
    last_cell_ = nullptr;
    row_ = row;
    if (rows_.size() <= row_) rows_.resize(row_ + 1);
    pending_wrap_ = false;
  }

  void Control(char command, std::size_t n) {
    switch (command) {
      case 'A':
        MoveTo(row_ >= n ? row_ - n : 0);
        break;
      case 'B':
        MoveTo(row_ + n);
        break;
      case 'K':
        last_cell_ = nullptr;
        if (rows_[row_].cells.size() > column_) rows_[row_].cells.resize(column_);
        break;
      case 'J':
        last_cell_ = nullptr;
        if (rows_[row_].cells.size() > column_) rows_[row_].cells.resize(column_);
        rows_.resize(row_ + 1);
        break;
      default:
        break;
    }
  }

  void Put(const std::string& cell) {
    if (rows_.empty()) rows_.resize(1);
    const bool wraps = pending_wrap_;
    if (wraps) {
      MoveTo(row_ + 1);
      column_ = 0;
    }
    Row& row = rows_[row_];
    if (column_ == 0) row.wrapped = wraps;
    if (row.cells.size() <= column_) row.cells.resize(column_ + 1);
    row.cells[column_] = cell;
    last_cell_ = &row.cells[column_];
    if (column_ + 1 == columns_) {
      pending_wrap_ = true;
    } else {
      ++column_;
    }
  }

  std::size_t columns_;
  std::vector<Row> rows_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  bool pending_wrap_ = false;
  std::string* last_cell_ = nullptr;
  std::string escape_;  // an unfinished control sequence
};

}  // namespace trelvin2
