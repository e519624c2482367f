// The code pages of iconv: the process code page is the character set of the
// process locale.
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/code_page.h"

namespace {

constexpr char16_t ReplacementCharacter = u'\uFFFD';

// iconv's UTF-16 without a byte order mark, in the byte order of char16_t.
const char* NativeUtf16Name() { return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE"; }

bool IsUtf8Name(const std::string& name) {
  return strcasecmp(name.c_str(), "UTF-8") == 0 || strcasecmp(name.c_str(), "UTF8") == 0;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// One conversion descriptor, closed on every path.
class TConverter {
 public:
  TConverter(const char* toCode, const char* fromCode) : handle_(iconv_open(toCode, fromCode)) {}
  ~TConverter() {
    if (Valid()) iconv_close(handle_);
  }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;
  bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Handle() const { return handle_; }

 private:
  iconv_t handle_;
};

// Runs iconv over the whole input. When it stops at a bad spot, onBadInput appends
// a replacement and says how many input bytes to skip (0 ends the conversion).
// Every turn of the loop consumes input, produces output or skips, so it ends.
template <typename Output, typename BadInput>
void RunConverter(iconv_t handle, std::string_view input, Output& output, BadInput onBadInput) {
  using Unit = typename Output::value_type;
  Unit buffer[512];
  char* inputCursor = const_cast<char*>(input.data());
  std::size_t inputLeft = input.size();
  auto flushBuffer = [&](std::size_t outputLeft) {
    output.append(buffer, (sizeof buffer - outputLeft) / sizeof(Unit));
  };
  while (inputLeft > 0) {
    char* outputCursor = reinterpret_cast<char*>(buffer);
    std::size_t outputLeft = sizeof buffer;
    const char* before = inputCursor;
    std::size_t result = iconv(handle, &inputCursor, &inputLeft, &outputCursor, &outputLeft);
    int error = errno;
    flushBuffer(outputLeft);
    if (result != static_cast<std::size_t>(-1)) break;
    bool progressed = inputCursor != before || outputLeft < sizeof buffer;
    if (error == E2BIG && progressed) continue;
    if (error == EINVAL) {
      // A sequence cut off by the end of the text.
      onBadInput(inputCursor, inputLeft);
      break;
    }
    std::size_t skip = onBadInput(inputCursor, inputLeft);
    if (skip == 0 || skip > inputLeft) break;
    inputCursor += skip;
    inputLeft -= skip;
  }
  char* outputCursor = reinterpret_cast<char*>(buffer);
  std::size_t outputLeft = sizeof buffer;
  iconv(handle, nullptr, nullptr, &outputCursor, &outputLeft);
  flushBuffer(outputLeft);
}

}  // namespace

std::string AnsiCodePageName() {
  const char* name = nl_langinfo(CODESET);
  if (name == nullptr || *name == '\0') return "UTF-8";
  std::string codePage(name);
  // The C locale reports plain ASCII; its texts are taken as UTF-8.
  if (codePage == "ANSI_X3.4-1968" || strcasecmp(codePage.c_str(), "ASCII") == 0) return "UTF-8";
  return codePage;
}

std::u16string WidenFromCodePage(std::string_view text, const std::string& codePage) {
  if (IsUtf8Name(codePage)) return Utf8ToUtf16(text);
  TConverter converter(NativeUtf16Name(), codePage.c_str());
  if (!converter.Valid()) return Utf8ToUtf16(text);
  std::u16string result;
  result.reserve(text.size());
  RunConverter(converter.Handle(), text, result, [&](const char*, std::size_t) -> std::size_t {
    result.push_back(ReplacementCharacter);
    return 1;
  });
  return result;
}

std::string NarrowToCodePage(std::u16string_view text, const std::string& codePage) {
  if (IsUtf8Name(codePage)) return EncodeUtf8(text, "?");
  TConverter converter(codePage.c_str(), NativeUtf16Name());
  if (!converter.Valid()) return EncodeUtf8(text, "?");
  std::string result;
  result.reserve(text.size());
  std::string_view bytes(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
  RunConverter(converter.Handle(), bytes, result, [&](const char* at, std::size_t left) -> std::size_t {
    result.push_back('?');
    if (left < 2 * sizeof(char16_t)) return sizeof(char16_t);
    char16_t first, second;
    std::memcpy(&first, at, sizeof first);
    std::memcpy(&second, at + sizeof first, sizeof second);
    // A surrogate pair is one character: skip both halves.
    return IsHighSurrogate(first) && IsLowSurrogate(second) ? 2 * sizeof(char16_t) : sizeof(char16_t);
  });
  return result;
}

