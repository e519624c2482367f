// Any bytes as a batch manifest or report: parsing must stay inside the text,
// and every row is either usable or names its problem.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "caller/batch_report.h"
#include "caller/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const TManifest manifest = ParseManifest(text);
  for (const TManifestRow& row : manifest.rows) {
    if (row.problem.empty() && row.source.empty()) std::abort();
    FirstDocument(row.firstDocument);
  }
  for (const auto& [number, line] : ReadReport(text)) {
    if (number <= 0 || ReadReport(ReportLineText(line)).at(number).messages != line.messages) std::abort();
  }
  return 0;
}
