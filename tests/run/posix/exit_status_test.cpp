// A POSIX status keeps the low 8 bits of the ladder code.
#include <gtest/gtest.h>

#include "platform/process_services.h"

namespace {

TEST(ProcessExitStatus, KeepsTheLowEightBitsOnPosix) {
  const int table[][2] = {{1000, 232}, {1999, 207}, {9998, 14}, {9999, 15}, {2000, 208}};
  for (const auto& row : table) EXPECT_EQ(ProcessExitStatus(row[0]), row[1]) << row[0];
}

}  // namespace
