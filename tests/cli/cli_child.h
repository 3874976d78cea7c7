// trelvin2-cli as a child process of a test: its standard output and error gathered apart, a
// signal sent to it as Ctrl-C would, its end awaited with a time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace trelvin2 {

class CliChild {
 public:
  CliChild(const std::string& program, const std::vector<std::string>& args);
  ~CliChild();
  CliChild(const CliChild&) = delete;
  CliChild& operator=(const CliChild&) = delete;

  // Gathers output until text appears on standard error (or limit passes); true when it did.
  bool WaitForErr(const std::string& text, std::chrono::milliseconds limit);
  // The same for standard output.
  bool WaitForOut(const std::string& text, std::chrono::milliseconds limit);
  void Signal(int number);
  // Stops reading standard output, as a reader that goes away (| head) does.
  void CloseOut();
  // The exit status, 128 + the signal's number for a child ended by one, or -1 when it did not
  // end within limit. Gathers the rest of the output.
  int Wait(std::chrono::milliseconds limit);

  // The processor time (user and system) the child used, once Wait has seen it end.
  double CpuMs() const { return cpu_ms_; }
  const std::string& Out() const { return out_text_; }
  const std::string& Err() const { return err_text_; }

 private:
  bool WaitFor(const std::string& gathered, const std::string& text,
               std::chrono::milliseconds limit);
  // Reads what is there, waiting at most limit for something to come.
  void Gather(std::chrono::milliseconds limit);

  pid_t pid_ = 0;
  int out_ = -1;
  int err_ = -1;
  std::string out_text_;
  std::string err_text_;
  double cpu_ms_ = 0;
};

// The whole lines of a child's output, without their ends; a last line still unended is left out.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

}  // namespace trelvin2
