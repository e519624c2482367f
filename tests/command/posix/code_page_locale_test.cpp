// The process code page follows the locale on POSIX.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/code_page.h"

namespace {

TEST(CodePage, PlainCLocaleCountsAsUtf8) {
  std::string saved = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(AnsiCodePageName(), "UTF-8");
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  EXPECT_EQ(AnsiCodePageName(), "UTF-8");
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
