#include "loader/program_step.h"

#include <array>
#include <cmath>

#include "loader/loader_link.h"
#include "loader/progress_bar.h"

namespace trelvin2 {
namespace {

using Block = std::array<std::uint8_t, kBlockBytes>;

// Two plain blocks carry the first sixteen bytes of the divisor table.
constexpr int kPlainBlocks = 2;
// The device application's record ends with four line feeds after the two codes.
constexpr std::uint8_t kRecordFiller = 0x0A;

std::string Hex(std::int16_t value) {
  constexpr const char* kDigits = "0123456789ABCDEF";
  auto rest = static_cast<std::uint16_t>(value);
  std::string text;
  do {
    text.insert(text.begin(), kDigits[rest % 16]);
    rest /= 16;
  } while (rest != 0);
  return text;
}

// "B" with the data, "A" with the address, "W"; each only after the one before was
// acknowledged. A refusal is reported here, where it is known.
int WriteBlock(OpenPort& port, UpdatePanel& panel, std::int32_t address, const Block& data,
               std::optional<AnswerTime>* slowest) {
  SendCommand(port, kLoadCommand);
  for (const std::uint8_t byte : data) SendByte(port, byte);
  if (!ExpectAck(port, kLoadCommand, slowest)) {
    panel.ReportError("Fehler beim Übertragen des Programms");
    return 0;
  }
  SendCommand(port, kAddressCommand);
  SendAddress(port, static_cast<std::uint32_t>(address));
  if (!ExpectAck(port, kAddressCommand, slowest)) {
    panel.ReportError("Fehler während der Adressübertragung");
    return 0;
  }
  SendCommand(port, kWriteCommand);
  if (!ExpectAck(port, kWriteCommand, slowest)) {
    panel.ReportError("Fehler beim Programmieren");
    return 0;
  }
  return 1;
}

Block NextImageBlock(ImageCursor& cursor) {
  Block block{};
  for (std::uint8_t& byte : block) byte = cursor.NextByte();
  return block;
}

Block SettingsBlock(ImageCursor& cursor, const LinkSettings& settings) {
  const std::uint8_t divisor_high = cursor.NextByte();
  const std::uint8_t divisor_low = cursor.NextByte();
  return Block{divisor_high,  divisor_low,   settings.baud_code, settings.protocol_code,
               kRecordFiller, kRecordFiller, kRecordFiller,      kRecordFiller};
}

}  // namespace

std::int16_t ProgressStep(std::int16_t record_start, std::int16_t record_end) {
  const float blocks =
      std::round(static_cast<float>(record_end - record_start) / static_cast<float>(kBlockBytes));
  if (blocks == 0.0f) return 0;
  return static_cast<std::int16_t>(std::round(static_cast<float>(kProgressMaximum) / blocks));
}

std::string ProgramStatusText(std::int16_t record_start, std::int16_t record_end) {
  return "Schreibe Datenlock von " + Hex(record_start) + "  bis  " + Hex(record_end);
}

int ProgramStep(OpenPort& port, ImageCursor& cursor, const LinkSettings& settings,
                UpdatePanel& panel, std::int16_t record_start, std::int16_t record_end,
                AnswerTimes* answers) {
  std::optional<AnswerTime>* slowest = answers != nullptr ? &answers->block_max : nullptr;
  panel.ShowProgress(0);
  std::int16_t progress = 0;
  const std::int16_t step = ProgressStep(record_start, record_end);
  panel.ShowStatus(ProgramStatusText(record_start, record_end));
  cursor.Skip(record_start);

  std::int32_t address = record_start;
  for (int i = 0; i < kPlainBlocks; ++i) {
    // A refused plain block ends the step: a SettingsBlock after it would land where divisors
    // belong.
    if (WriteBlock(port, panel, address, NextImageBlock(cursor), slowest) == 0) return 0;
    progress = static_cast<std::int16_t>(progress + step);
    panel.ShowProgress(progress);
    address += kBlockBytes;
  }

  const int result = WriteBlock(port, panel, address, SettingsBlock(cursor, settings), slowest);
  progress = static_cast<std::int16_t>(progress + step);  // refused or not
  panel.ShowProgress(progress);
  return result;
}

}  // namespace trelvin2
