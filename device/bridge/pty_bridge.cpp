// A gpsim module that puts the Trelvin 2's serial pins on a pseudo-terminal.
//
// Pins: "tx" sees the chip's EUSART output (RB1), "rx" drives the chip's EUSART input (RB4),
// "reset" drives the chip's MCLR pin (the operator's reset button). Bytes cross in both
// directions bit by bit in simulated cycles, at the rate, character size and parity the host
// set on the pty (read from the master side before each byte; parity from a file, below), so the
// chip hears exactly what a UART at the host's settings would put on the line, and the host gets a
// byte only when the chip's frame fits its settings (a frame error or a parity error drops the
// byte, as a UART set to ignore such characters does).
//
// Simulated time is paced to the wall clock: whenever the simulation runs ahead it sleeps;
// after a stall it carries on from where it is instead of racing to catch up.
//
// Set up by environment variables that the launcher (trelvin2-chip) sets:
//   TRELVIN2_CHIP_STATUS    file that gets one line per event: "pty PATH", "reset", "app ...",
//                           "end"; the launcher reads it
//   TRELVIN2_CHIP_SETTLE_US simulated microseconds run at full speed, unpaced and without the
//                           pty, before the bridge opens (the device has been running for a
//                           while when the operator sits down); 0 for none
//   TRELVIN2_CHIP_RESET     "now", "after:US" (US microseconds after the first byte from the
//                           host), "signal" (SIGUSR1 to gpsim), "none"
//   TRELVIN2_CHIP_FLASH     file that gets the chip's program memory (8192 bytes) at the end
//   TRELVIN2_CHIP_TRACE     file that gets every byte on the wire: "T HH" towards the chip,
//                           "R HH" from it, with the simulated time in microseconds before and
//                           the wall clock's after (since the pty opened): when a byte towards
//                           the chip was read from the pty, when one from it was written there.
//                           The wall times set beside the host's own trace show which side
//                           was late when an answer missed its time. "S US" lines: the
//                           simulation was held up US microseconds behind the wall clock.
//   TRELVIN2_CHIP_RESET_AT_BYTE  N: a reset besides the plan, right after the Nth byte from the
//                           host has reached the chip (an update cut short)
//   TRELVIN2_CHIP_HOLD_AT_BYTE  "N:MS": right after the Nth byte from the host has reached the
//                           chip, the simulation stands still for MS ms of wall time, as when
//                           the machine does not run gpsim (the tests' stand-in for a stall)
//   TRELVIN2_CHIP_EDGES     file that gets every edge of the chip's TX pin: "CYCLE LEVEL"
//   TRELVIN2_CHIP_ONCE      "1": end once the application has been started after a reset
//   TRELVIN2_CHIP_HOST_FRAMING  file whose first line is the host's framing ("8N1", "8E1",
//                           "8O1"), read before each byte: a pty does not keep the host's parity
// SIGUSR1 resets the chip at once (besides the plan); SIGTERM, SIGINT and SIGHUP end the run
// cleanly: the flash is written and "end" is reported.

#include <fcntl.h>
#include <gpsim/breakpoints.h>
#include <gpsim/gpsim_time.h>
#include <gpsim/modules.h>
#include <gpsim/processor.h>
#include <gpsim/stimuli.h>
#include <gpsim/trigger.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

#include "host_framing.h"
#include "serial/posix/termios_speeds.h"

namespace {

constexpr unsigned kProgramMemoryBytes = 0x2000;
constexpr unsigned kLoaderStart = 0x1E00;
constexpr unsigned kApplicationStart = 0x0020;  // the code behind the reset vector
constexpr double kTickUs = 200.0;       // how often the bridge looks at the pty and the clock
constexpr double kResetPulseUs = 20.0;  // MCLR held low this long
constexpr double kStallUs = 20000.0;    // further behind than this: re-anchor, do not race
constexpr unsigned kRegSpbrg = 0xFAF;
constexpr unsigned kRegSpbrgh = 0xFB0;
constexpr unsigned kRegBaudctl = 0xFAA;
constexpr unsigned kRegTxsta = 0xFAC;
constexpr unsigned kRegRcsta = 0xFAB;
constexpr unsigned kBaudctlBrg16 = 1u << 3;
constexpr unsigned kTxstaBrgh = 1u << 2;
constexpr unsigned kTxstaSync = 1u << 4;
constexpr unsigned kTxstaTx9 = 1u << 6;

volatile sig_atomic_t g_reset_requested = 0;
volatile sig_atomic_t g_end_requested = 0;

extern "C" void OnResetSignal(int) { g_reset_requested = 1; }
extern "C" void OnEndSignal(int) { g_end_requested = 1; }

// What the host set on the pty: bits a frame carries after the start bit, and their meaning.
struct HostFrame {
  double baud = 19200.0;
  int data_bits = 8;
  bool parity = false;
  bool odd = false;
};

// The rate the application's side of the pty was set to; 9600 for one beyond the table.
double BaudOf(speed_t speed) { return trelvin2::BaudOfSpeed(speed).value_or(9600); }

bool ParityBit(unsigned value, int bits, bool odd) {
  bool ones = false;
  for (int i = 0; i < bits; ++i) ones ^= ((value >> i) & 1u) != 0;
  return odd ? !ones : ones;  // the bit that makes the count of ones even (or odd)
}

class PtyBridge;

// A callback at a cycle of our choosing.
class Timer : public TriggerObject {
 public:
  Timer(PtyBridge* owner, void (PtyBridge::*handler)()) : owner_(owner), handler_(handler) {}
  void Arm(guint64 cycle) {
    if (armed_) get_cycles().clear_break(this);
    armed_ = true;
    get_cycles().set_break(std::max(cycle, get_cycles().get() + 1), this);
  }
  void callback() override {
    armed_ = false;
    (owner_->*handler_)();
  }
  void callback_print() override {}

 private:
  PtyBridge* owner_;
  void (PtyBridge::*handler_)();
  bool armed_ = false;
};

// The pin on the chip's TX line: it reports the line's edges.
class LinePin : public IO_bi_directional_pu {
 public:
  LinePin(PtyBridge* owner, const char* name) : IO_bi_directional_pu(name), owner_(owner) {}
  void setDrivenState(bool state) override;

 private:
  PtyBridge* owner_;
};

class PtyBridge : public Module {
 public:
  explicit PtyBridge(const char* name);
  ~PtyBridge() override;

  void TxEdge(bool level);

 private:
  void Tick();
  void SampleBit();
  void SendBit();
  void ReleaseReset();
  void OpenPty();
  void Pace();
  void ReadHost();
  void StartSending();
  void ResetChip(const char* why);
  void CheckApplication();
  void Finish();
  HostFrame ReadHostFrame() const;
  double CyclesPerUs() const { return get_cycles().instruction_cps() / 1e6; }
  double NowUs() const { return static_cast<double>(get_cycles().get()) / CyclesPerUs(); }
  guint64 CycleAt(double us) const { return static_cast<guint64>(us * CyclesPerUs()); }
  void Status(const std::string& line);
  void Trace(char direction, unsigned value, double wall_us);
  double WallUs() const;  // since the pty opened
  std::string DescribeUart();

  LinePin* tx_pin_;              // the chip's TX (RB1)
  IO_bi_directional* rx_pin_;    // the chip's RX (RB4)
  IO_bi_directional* mclr_pin_;  // the chip's MCLR
  Timer tick_{this, &PtyBridge::Tick};
  Timer sample_{this, &PtyBridge::SampleBit};
  Timer send_{this, &PtyBridge::SendBit};
  Timer release_{this, &PtyBridge::ReleaseReset};

  int master_ = -1;
  std::string status_path_;
  std::string flash_path_;
  std::string framing_path_;
  FILE* trace_ = nullptr;
  FILE* edges_ = nullptr;  // every edge of the chip's TX pin: cycle and new level
  double settle_us_ = 0;
  std::string reset_plan_ = "now";
  double reset_after_us_ = 0;
  double reset_due_us_ = -1;
  bool once_ = false;
  bool open_ = false;
  bool first_byte_seen_ = false;
  long reset_at_byte_ = 0;  // reset once this many bytes from the host have reached the chip
  long hold_at_byte_ = 0;   // stand still once this many bytes have reached the chip
  long hold_ms_ = 0;        // for this long
  long bytes_to_chip_ = 0;
  bool in_loader_ = false;  // since the last reset the chip has not left its loader
  bool app_reported_ = false;

  // Pacing: the wall clock and the simulated time at the last anchor.
  std::chrono::steady_clock::time_point wall_anchor_;
  std::chrono::steady_clock::time_point opened_;  // when the pty opened: the trace's wall zero
  double sim_anchor_us_ = 0;

  // From the chip: the frame being received.
  bool rx_busy_ = false;
  int rx_bit_ = 0;
  unsigned rx_value_ = 0;
  double rx_start_us_ = 0;
  HostFrame rx_frame_;
  bool last_tx_level_ = true;

  // To the chip: the frame being sent and the bytes waiting.
  std::deque<unsigned char> to_chip_;
  std::deque<double> to_chip_read_us_;  // when each of them was read from the pty (WallUs)
  bool tx_busy_ = false;
  int tx_bit_ = 0;
  unsigned tx_value_ = 0;
  double tx_start_us_ = 0;
  HostFrame tx_frame_;
};

void LinePin::setDrivenState(bool state) {
  IO_bi_directional_pu::setDrivenState(state);
  owner_->TxEdge(state);
}

PtyBridge::PtyBridge(const char* name) : Module(name, "Trelvin 2 serial pins on a pty") {
  if (const char* v = getenv("TRELVIN2_CHIP_STATUS")) status_path_ = v;
  if (const char* v = getenv("TRELVIN2_CHIP_FLASH")) flash_path_ = v;
  if (const char* v = getenv("TRELVIN2_CHIP_HOST_FRAMING")) framing_path_ = v;
  if (const char* v = getenv("TRELVIN2_CHIP_RESET_AT_BYTE")) reset_at_byte_ = atol(v);
  if (const char* v = getenv("TRELVIN2_CHIP_HOLD_AT_BYTE")) {
    char* rest = nullptr;
    hold_at_byte_ = strtol(v, &rest, 10);
    if (rest && *rest == ':') hold_ms_ = strtol(rest + 1, nullptr, 10);
  }
  if (const char* v = getenv("TRELVIN2_CHIP_SETTLE_US")) settle_us_ = atof(v);
  if (const char* v = getenv("TRELVIN2_CHIP_RESET")) reset_plan_ = v;
  if (const char* v = getenv("TRELVIN2_CHIP_ONCE")) once_ = std::string(v) == "1";
  if (const char* v = getenv("TRELVIN2_CHIP_TRACE")) trace_ = fopen(v, "w");
  if (const char* v = getenv("TRELVIN2_CHIP_EDGES")) edges_ = fopen(v, "w");
  if (reset_plan_.rfind("after:", 0) == 0) reset_after_us_ = atof(reset_plan_.c_str() + 6);

  create_pkg(3);
  tx_pin_ = new LinePin(this, (std::string(name) + ".tx").c_str());
  rx_pin_ = new IO_bi_directional((std::string(name) + ".rx").c_str());
  mclr_pin_ = new IO_bi_directional((std::string(name) + ".reset").c_str());
  assign_pin(1, tx_pin_);
  assign_pin(2, rx_pin_);
  assign_pin(3, mclr_pin_);
  addSymbol(tx_pin_);
  addSymbol(rx_pin_);
  addSymbol(mclr_pin_);
  // The line idles at mark when the chip lets go of its TX pin (in reset, or with its EUSART
  // off), as a line driver's input does: no false start bit when a program sets up its UART.
  tx_pin_->update_pullup('1', true);
  rx_pin_->update_direction(1, true);
  rx_pin_->putState(true);  // an idle line
  mclr_pin_->update_direction(1, true);
  mclr_pin_->putState(true);

  struct sigaction action {};
  action.sa_handler = OnResetSignal;
  sigaction(SIGUSR1, &action, nullptr);
  action.sa_handler = OnEndSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  tick_.Arm(CycleAt(kTickUs));
}

PtyBridge::~PtyBridge() {
  if (trace_) fclose(trace_);
  if (master_ >= 0) close(master_);
}

void PtyBridge::Status(const std::string& line) {
  if (status_path_.empty()) return;
  if (FILE* f = fopen(status_path_.c_str(), "a")) {
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
  }
}

void PtyBridge::Trace(char direction, unsigned value, double wall_us) {
  if (!trace_) return;
  fprintf(trace_, "%.0f %c %02X %.0f\n", NowUs(), direction, value, wall_us);
  fflush(trace_);
}

double PtyBridge::WallUs() const {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - opened_)
      .count();
}

void PtyBridge::OpenPty() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    Status("error cannot open a pty");
    _exit(3);
  }
  // Raw at 19200 8N1 until the host says otherwise, and no echo from the line discipline.
  termios tio{};
  tcgetattr(master_, &tio);
  cfmakeraw(&tio);
  cfsetispeed(&tio, B19200);
  cfsetospeed(&tio, B19200);
  tcsetattr(master_, TCSANOW, &tio);
  open_ = true;
  wall_anchor_ = std::chrono::steady_clock::now();
  opened_ = wall_anchor_;
  sim_anchor_us_ = NowUs();
  Status(std::string("pty ") + ptsname(master_));
  if (reset_plan_ == "now") ResetChip("at once");
}

HostFrame PtyBridge::ReadHostFrame() const {
  HostFrame frame;
  termios tio{};
  if (master_ < 0 || tcgetattr(master_, &tio) != 0) return frame;
  frame.baud = BaudOf(cfgetospeed(&tio));
  switch (tio.c_cflag & CSIZE) {
    case CS5:
      frame.data_bits = 5;
      break;
    case CS6:
      frame.data_bits = 6;
      break;
    case CS7:
      frame.data_bits = 7;
      break;
    default:
      frame.data_bits = 8;
      break;
  }
  frame.parity = (tio.c_cflag & PARENB) != 0;
  frame.odd = (tio.c_cflag & PARODD) != 0;
  // Linux clears PARENB (and forces CS8) whenever the slave's settings change, so a host's
  // parity never shows on a pty. A host that wants parity says so in the framing file.
  if (!frame.parity && !framing_path_.empty()) {
    if (const auto host = trelvin2::chip::ReadHostFramingFile(framing_path_)) {
      frame.parity = host->parity;
      frame.odd = host->odd;
    }
  }
  return frame;
}

void PtyBridge::Pace() {
  const auto wall_now = std::chrono::steady_clock::now();
  const double wall_us = std::chrono::duration<double, std::micro>(wall_now - wall_anchor_).count();
  const double sim_us = NowUs() - sim_anchor_us_;
  const double ahead_us = sim_us - wall_us;
  if (ahead_us > 1000.0) {
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(ahead_us)));
  } else if (ahead_us < -kStallUs) {
    // The simulation was held up (the machine, not the chip): the trace says by how much.
    if (trace_) fprintf(trace_, "%.0f S %.0f %.0f\n", NowUs(), -ahead_us, WallUs());
    wall_anchor_ = wall_now;
    sim_anchor_us_ = NowUs();
  }
}

void PtyBridge::Tick() {
  tick_.Arm(get_cycles().get() + CycleAt(kTickUs));
  // Paced first: a stall that ends in an end request is still in the trace.
  if (open_) Pace();
  if (g_end_requested) Finish();
  if (!open_) {
    if (NowUs() >= settle_us_) OpenPty();
    return;
  }
  if (g_reset_requested) {
    g_reset_requested = 0;
    ResetChip("on request");
  }
  if (reset_due_us_ >= 0 && NowUs() >= reset_due_us_) {
    reset_due_us_ = -1;
    ResetChip("after the first byte");
  }
  ReadHost();
  if (!tx_busy_ && !to_chip_.empty()) StartSending();
  CheckApplication();
}

void PtyBridge::ReadHost() {
  unsigned char bytes[256];
  const ssize_t n = read(master_, bytes, sizeof bytes);
  if (n <= 0) return;  // nothing, or no slave open (EIO)
  const double read_us = WallUs();
  for (ssize_t i = 0; i < n; ++i) {
    to_chip_.push_back(bytes[i]);
    to_chip_read_us_.push_back(read_us);
  }
  if (!first_byte_seen_) {
    first_byte_seen_ = true;
    if (reset_plan_.rfind("after:", 0) == 0) reset_due_us_ = NowUs() + reset_after_us_;
  }
}

void PtyBridge::StartSending() {
  tx_frame_ = ReadHostFrame();
  tx_value_ = to_chip_.front();
  to_chip_.pop_front();
  Trace('T', tx_value_, to_chip_read_us_.front());
  to_chip_read_us_.pop_front();
  tx_busy_ = true;
  tx_bit_ = 0;
  tx_start_us_ = NowUs();
  rx_pin_->putState(false);  // start bit
  send_.Arm(get_cycles().get() + CycleAt(1e6 / tx_frame_.baud));
}

void PtyBridge::SendBit() {
  ++tx_bit_;
  const int data = tx_frame_.data_bits;
  const int last = data + (tx_frame_.parity ? 1 : 0) + 1;  // the stop bit's index
  if (tx_bit_ > last) {
    tx_busy_ = false;
    if (++bytes_to_chip_ == reset_at_byte_) ResetChip("after a byte from the host");
    if (bytes_to_chip_ == hold_at_byte_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms_));
    }
    if (!to_chip_.empty()) StartSending();
    return;
  }
  bool level = true;
  if (tx_bit_ <= data) {
    level = ((tx_value_ >> (tx_bit_ - 1)) & 1u) != 0;
  } else if (tx_frame_.parity && tx_bit_ == data + 1) {
    level = ParityBit(tx_value_, data, tx_frame_.odd);
  }
  rx_pin_->putState(level);
  const double next_us = tx_start_us_ + (tx_bit_ + 1) * 1e6 / tx_frame_.baud;
  send_.Arm(CycleAt(next_us));
}

void PtyBridge::TxEdge(bool level) {
  if (level == last_tx_level_) return;
  last_tx_level_ = level;
  if (edges_)
    fprintf(edges_, "%llu %d\n", static_cast<unsigned long long>(get_cycles().get()),
            level ? 1 : 0);
  if (level || rx_busy_ || !open_) return;
  // A falling edge on an idle line: a start bit. Sample each bit in its middle.
  rx_frame_ = ReadHostFrame();
  rx_busy_ = true;
  rx_bit_ = 0;
  rx_value_ = 0;
  rx_start_us_ = NowUs();
  sample_.Arm(CycleAt(rx_start_us_ + 0.5e6 / rx_frame_.baud));
}

void PtyBridge::SampleBit() {
  const bool level = tx_pin_->getDrivenState();
  const int data = rx_frame_.data_bits;
  const int stop = data + (rx_frame_.parity ? 1 : 0) + 1;
  bool good = true;
  if (rx_bit_ == 0) {
    good = !level;  // still low in the middle of the start bit, else it was a glitch
  } else if (rx_bit_ <= data) {
    if (level) rx_value_ |= 1u << (rx_bit_ - 1);
  } else if (rx_frame_.parity && rx_bit_ == data + 1) {
    good = level == ParityBit(rx_value_, data, rx_frame_.odd);
  } else if (rx_bit_ == stop) {
    good = level;
    if (good) {
      const unsigned char byte = static_cast<unsigned char>(rx_value_);
      if (master_ >= 0) {
        if (write(master_, &byte, 1) != 1) {
          // no reader: the byte is lost, as on a line with nobody listening
        }
      }
      Trace('R', byte, WallUs());
    }
    rx_busy_ = false;
    return;
  }
  if (!good) {
    rx_busy_ = false;  // the frame does not fit the host's settings: dropped
    return;
  }
  ++rx_bit_;
  sample_.Arm(CycleAt(rx_start_us_ + (rx_bit_ + 0.5) * 1e6 / rx_frame_.baud));
}

void PtyBridge::ResetChip(const char* why) {
  mclr_pin_->putState(false);
  get_bp().clear_halt();  // gpsim stops the simulation on a reset; the device does not
  release_.Arm(get_cycles().get() + CycleAt(kResetPulseUs));
  in_loader_ = true;
  app_reported_ = false;
  Status(std::string("reset ") + why);
}

void PtyBridge::ReleaseReset() {
  mclr_pin_->putState(true);
  get_bp().clear_halt();
}

std::string PtyBridge::DescribeUart() {
  Processor* cpu = get_active_cpu();
  const auto reg = [&](unsigned address) { return cpu->registers[address]->get_value(); };
  const unsigned divisor = reg(kRegSpbrgh) << 8 | reg(kRegSpbrg);
  const bool brg16 = (reg(kRegBaudctl) & kBaudctlBrg16) != 0;
  const bool brgh = (reg(kRegTxsta) & kTxstaBrgh) != 0;
  const bool sync = (reg(kRegTxsta) & kTxstaSync) != 0;
  const bool nine = (reg(kRegTxsta) & kTxstaTx9) != 0;
  const double clock = get_cycles().instruction_cps() * 4;
  const int scale = sync ? 4 : (brg16 ? (brgh ? 4 : 16) : (brgh ? 16 : 64));
  const double baud = clock / (scale * (divisor + 1.0));
  char text[200];
  snprintf(text, sizeof text, "uart %.1f baud, %s, divisor %u%s%s (RCSTA 0x%02X)", baud,
           nine ? "9 bits" : "8 bits", divisor, brg16 ? " BRG16" : "", brgh ? " BRGH" : "",
           reg(kRegRcsta));
  return text;
}

void PtyBridge::CheckApplication() {
  if (!in_loader_ || app_reported_) return;
  Processor* cpu = get_active_cpu();
  const unsigned pc = cpu->map_pm_index2address(cpu->pc->get_value());
  if (pc >= kLoaderStart || pc < kApplicationStart) return;
  // The application runs: wait until it has set up its UART (it does at once), then report.
  app_reported_ = true;
  in_loader_ = false;
  Status("app " + DescribeUart());
  if (once_) Finish();
}

void PtyBridge::Finish() {
  Processor* cpu = get_active_cpu();
  if (!flash_path_.empty()) {
    std::string bytes(kProgramMemoryBytes, '\0');
    for (unsigned address = 0; address < kProgramMemoryBytes; address += 2) {
      const unsigned word = cpu->get_program_memory_at_address(address);
      bytes[address] = static_cast<char>(word & 0xFF);
      bytes[address + 1] = static_cast<char>((word >> 8) & 0xFF);
    }
    const std::string temp = flash_path_ + ".new";
    if (FILE* f = fopen(temp.c_str(), "wb")) {
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
      rename(temp.c_str(), flash_path_.c_str());
    }
  }
  Status("final " + DescribeUart());
  Status("end");
  if (trace_) fflush(trace_);
  if (edges_) fflush(edges_);
  fflush(stdout);
  _exit(0);
}

Module* Construct(const char* name) { return new PtyBridge(name); }

Module_Types kTypes[] = {{{"trelvin2_pty_bridge", "trelvin2_pty_bridge"}, Construct},
                         {{nullptr, nullptr}, nullptr}};

}  // namespace

extern "C" Module_Types* get_mod_list() { return kTypes; }
