/*
 * Parses a mode text of the form "name:baud,parity,data bits,stop bits" into LineSettings and
 * writes those settings into a termios for a raw, binary link. ParseLineSettings needs only the
 * baud rate; each later field is optional, but a field that is given must be valid.
 * ApplyLineSettings changes only the fields that were given, then always sets the raw mode, and
 * writes the result back only when every setting fits.
 */
#include "serial/posix/line_settings.h"

#include <cctype>
#include <charconv>
#include <utility>
#include <vector>

#include "serial/posix/termios_speeds.h"

namespace trelvin2 {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// Always returns at least one field. An empty text gives one empty field, and "9600,,8" gives an
// empty parity field that ParseParity then refuses.
std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t comma = text.find(',');
    fields.push_back(Trim(text.substr(0, comma)));
    if (comma == std::string_view::npos) return fields;
    text.remove_prefix(comma + 1);
  }
}

// The whole field must be digits, so "96a" and "" fail; a value beyond int fails with
// result_out_of_range. A leading '-' is accepted here and refused later by the baud check.
std::optional<int> ParseDecimal(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<Parity> ParseParity(std::string_view text) {
  if (text.size() != 1) return std::nullopt;
  switch (std::tolower(static_cast<unsigned char>(text.front()))) {
    case 'n':
      return Parity::kNone;
    case 'e':
      return Parity::kEven;
    case 'o':
      return Parity::kOdd;
    case 'm':
      return Parity::kMark;
    case 's':
      return Parity::kSpace;
    default:
      return std::nullopt;
  }
}

std::optional<StopBits> ParseStopBits(std::string_view text) {
  if (text == "1") return StopBits::kOne;
  if (text == "1.5") return StopBits::kOneAndHalf;
  if (text == "2") return StopBits::kTwo;
  return std::nullopt;
}

// ParseLineSettings admits only 5 to 8, so the default case serves 8.
tcflag_t DataBitsFlag(int bits) {
  switch (bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

}  // namespace

// Without a colon the whole text is the name.
std::string_view ModeDeviceName(std::string_view mode_text) {
  return mode_text.substr(0, mode_text.find(':'));
}

std::optional<LineSettings> ParseLineSettings(std::string_view mode_text) {
  const std::size_t colon = mode_text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // "COM1:9600,e,7,1" gives the fields 9600, e, 7 and 1; "COM1:" gives one empty field, which
  // fails as a baud rate below.
  const std::vector<std::string_view> fields = SplitFields(mode_text.substr(colon + 1));
  // baud, parity, data bits, stop bits; Windows' fifth field (retry) means nothing here
  constexpr std::size_t kMaxFields = 4;
  if (fields.size() > kMaxFields) return std::nullopt;

  LineSettings settings;
  const std::optional<int> baud = ParseDecimal(fields[0]);
  if (!baud || *baud <= 0) return std::nullopt;
  settings.baud = *baud;
  if (fields.size() > 1) {
    settings.parity = ParseParity(fields[1]);
    if (!settings.parity) return std::nullopt;
  }
  if (fields.size() > 2) {
    settings.data_bits = ParseDecimal(fields[2]);
    if (!settings.data_bits || *settings.data_bits < 5 || *settings.data_bits > 8) {
      return std::nullopt;
    }
  }
  if (fields.size() > 3) {
    settings.stop_bits = ParseStopBits(fields[3]);
    if (!settings.stop_bits) return std::nullopt;
  }
  return settings;
}

bool ApplyLineSettings(const LineSettings& settings, termios& tio) {
  const std::optional<speed_t> speed = SpeedConstant(settings.baud);
  if (!speed) return false;

  // Works on a copy, so tio is left untouched whenever this returns false.
  termios next = tio;
  if (settings.data_bits) {
    next.c_cflag = (next.c_cflag & ~CSIZE) | DataBitsFlag(*settings.data_bits);
  }
  // Read after the data bits are set, so the stop-bit rule checks the new size, or the size tio
  // already had when no data bits were given.
  const tcflag_t size = next.c_cflag & CSIZE;
  if (settings.stop_bits) {
    // A UART sends 1.5 stop bits only with 5 data bits and 2 only with more, as on Windows.
    const bool five_bits = size == CS5;
    // With 8 data bits, 1.5 stop bits is refused; with 5 data bits, 2 is refused. Both 1.5 and 2
    // map to CSTOPB.
    if (*settings.stop_bits == StopBits::kOneAndHalf && !five_bits) return false;
    if (*settings.stop_bits == StopBits::kTwo && five_bits) return false;
    if (*settings.stop_bits == StopBits::kOne) {
      next.c_cflag &= ~CSTOPB;
    } else {
      next.c_cflag |= CSTOPB;
    }
  }
  if (settings.parity) {
    next.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    switch (*settings.parity) {
      case Parity::kNone:
        break;
      case Parity::kEven:
        next.c_cflag |= PARENB;
        break;
      case Parity::kOdd:
        next.c_cflag |= PARENB | PARODD;
        break;
      case Parity::kMark:
        // On Linux, CMSPAR makes the parity bit fixed: 1 with PARODD (mark), 0 without it (space).
        next.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
      case Parity::kSpace:
        next.c_cflag |= PARENB | CMSPAR;
        break;
    }
  }
  cfsetispeed(&next, *speed);
  cfsetospeed(&next, *speed);

  // Raw bytes both ways: the loader's replies are binary and must arrive unchanged.
  next.c_iflag &=
      ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  next.c_oflag &= ~OPOST;
  next.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // CLOCAL: a device without modem lines must not block or hang up the port.
  next.c_cflag |= CLOCAL | CREAD;
  // No RTS/CTS flow control, so a device that leaves CTS low can still receive.
  next.c_cflag &= ~CRTSCTS;
  // With O_NONBLOCK, VMIN 1 makes an empty read EAGAIN, so a read of 0 means only a hang-up.
  next.c_cc[VMIN] = 1;
  next.c_cc[VTIME] = 0;
  // Reached only after every check has passed; the caller still has to apply tio to the port.
  tio = next;
  return true;
}

}  // namespace trelvin2
