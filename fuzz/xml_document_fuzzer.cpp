// Feeds arbitrary bytes to both command document readers as their decoded text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "command/convert_data.h"
#include "command/run_state.h"
#include "command/xml_p1_reader.h"
#include "command/xml_p2_reader.h"
#include "util/define_types.h"

namespace {

// Reading every byte of the results lets the sanitizers see uninitialised or stale data.
std::uint32_t Touch(const void* data, std::size_t size, std::uint32_t sum) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t index = 0; index < size; ++index) sum = sum * 31 + bytes[index];
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Command lines are far shorter; a cap keeps every run quick.
  if (size > (1u << 20)) return 0;
  LogLevel = -1;
  DebugOutput = true;
  DebugConvert = false;
  ESFileName.clear();
  ESFileType.clear();
  OutputFile.clear();
  DeleteESFile = false;
  InitConvertData(ConvertData);

  std::string text(reinterpret_cast<const char*>(data), size);
  bool firstRead = InitXMLP1Info(text);
  bool secondRead = InitXMLP2Info(text);

  std::uint32_t sum = Touch(&ConvertData, sizeof ConvertData, firstRead + 2 * secondRead + DebugConvert);
  sum = Touch(ESFileName.data(), ESFileName.size(), sum);
  sum = Touch(ESFileType.data(), ESFileType.size(), sum);
  sum = Touch(OutputFile.data(), OutputFile.size(), sum);
  sum = Touch(&DeleteESFile, sizeof DeleteESFile, sum);
  // The record's texts never exceed their capacity.
  if (ConvertData.PatientName.size() > 64 || ConvertData.StudyInstanceUID.size() > 128) __builtin_trap();
  volatile std::uint32_t sink = sum;
  (void)sink;
  return 0;
}
