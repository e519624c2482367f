// Any bytes as UTF-8 text put exactly into single-byte and double-byte code
// pages, and as the text of an install's number file: a text given back must
// read back as the same characters, and a number is always ten digits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "dicom/uid_install.h"
#include "platform/code_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::u16string wide = Utf8ToUtf16(text);
  for (const char* codePage : {"ISO-8859-1", "CP1252", "GBK"}) {
    const std::optional<std::string> exact = Utf8ToCodePageExactly(text, codePage);
    if (exact && WidenFromCodePage(*exact, codePage) != wide) std::abort();
  }
  if (IsValidUtf8(text) && Utf16ToUtf8(wide) != text) std::abort();
  if (const std::optional<std::string> number = ParseInstallNumber(text)) {
    if (number->size() != 10 || (*number)[0] < '1' || (*number)[0] > '9') std::abort();
  }
  return 0;
}
