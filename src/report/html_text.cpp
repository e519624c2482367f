/*
 * Prepares text and links for HTML pages. HtmlEscaped repairs and escapes text, while RelativeHref
 * cuts two paths into segments, drops the part they share and encodes the rest.
 */
#include "report/html_text.h"

#include <vector>

#include "platform/code_page.h"
#include "platform/file_system.h"

namespace {

// Empty segments and "." are dropped, so doubled or trailing delimiters do not matter. ".." is
// kept as an ordinary name, so paths should be normalized beforehand.
std::vector<std::string> Segments(const std::string& path) {
  std::vector<std::string> segments;
  std::string segment;
  for (char character : path) {
    if (IsPathDelimiter(character)) {
      if (!segment.empty() && segment != ".") segments.push_back(segment);
      segment.clear();
    } else {
      segment += character;
    }
  }
  if (!segment.empty() && segment != ".") segments.push_back(segment);
  return segments;
}

std::string PercentEncoded(const std::string& segment) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string encoded;
  // Unsigned, so that bytes above 127 give a valid index into Hex: a space becomes "%20", the byte
  // C3 "%C3".
  for (unsigned char byte : segment) {
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '_' || byte == '.' || byte == '~';
    if (plain) {
      encoded += char(byte);
    } else {
      encoded += '%';
      encoded += Hex[byte >> 4];
      encoded += Hex[byte & 15];
    }
  }
  return encoded;
}

}  // namespace

std::string HtmlEscaped(std::string_view text) {
  // The round trip through UTF-16 is what replaces invalid bytes.
  const std::string valid = Utf16ToUtf8(Utf8ToUtf16(text));
  std::string escaped;
  escaped.reserve(valid.size());
  for (char character : valid) {
    switch (character) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += character;
    }
  }
  return escaped;
}

std::string RelativeHref(const std::string& from, const std::string& to) {
  const std::vector<std::string> base = Segments(from);
  const std::vector<std::string> target = Segments(to);
  std::size_t shared = 0;
  while (shared < base.size() && shared < target.size() && base[shared] == target[shared]) ++shared;
  std::string href;
  // A Windows drive differs from the start: no relative way between them.
  if (shared == 0 && !target.empty() && target.front().size() == 2 && target.front()[1] == ':') {
    href = "file:///";
    for (std::size_t index = 0; index < target.size(); ++index)
      href += (index ? "/" : "") + (index ? PercentEncoded(target[index]) : target[index]);
    return href;
  }
  // From "C:\rep" to "C:\out\a b.dcm" one segment is shared, so one "../" is followed by
  // "out/a%20b.dcm".
  for (std::size_t index = shared; index < base.size(); ++index) href += "../";
  for (std::size_t index = shared; index < target.size(); ++index)
    href += PercentEncoded(target[index]) + (index + 1 < target.size() ? "/" : "");
  return href;
}
