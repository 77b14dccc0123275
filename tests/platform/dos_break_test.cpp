#include <gtest/gtest.h>

#include <csignal>

#include "platform/dos.h"

namespace {

TEST(DosBreak, CtrlCRaisesTheFlagUntilTaken) {
  dos::InstallBreakHandler();
  dos::TakeBreak();
  EXPECT_FALSE(dos::BreakPending());
  ASSERT_EQ(std::raise(SIGINT), 0);  // the process lives on: the handler only notes it
  EXPECT_TRUE(dos::BreakPending());
  EXPECT_TRUE(dos::BreakPending());
  EXPECT_TRUE(dos::TakeBreak());
  EXPECT_FALSE(dos::TakeBreak());
  dos::RaiseBreak();
  EXPECT_TRUE(dos::TakeBreak());
}

}  // namespace
