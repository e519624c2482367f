/*
 * Asks Windows for the text of an error code and falls back to a text built from the number when
 * Windows gives none.
 */
#include "platform/win32/system_error.h"

#include <windows.h>

#include "platform/platform_messages.h"

std::string SystemErrorText(unsigned long errorCode) {
  char buffer[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, errorCode, 0,
                                buffer, sizeof buffer, nullptr);
  // On failure the length is 0, which leaves the text empty for the fallback below.
  std::string text(buffer, length);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (text.empty()) text = PlatformMessages::SystemErrorNumber(errorCode);
  return text;
}
