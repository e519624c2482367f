// A Windows exit code holds the whole ladder code.
#include <gtest/gtest.h>

#include "platform/process_services.h"

namespace {

TEST(ProcessExitStatus, IsTheWholeLadderCodeOnWindows) {
  for (int code : {1000, 1999, 9998, 9999, 9000, 8000, 7000, 6000, 2000}) EXPECT_EQ(ProcessExitStatus(code), code);
}

}  // namespace
