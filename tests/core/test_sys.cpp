#include "core/sys.h"
#include "support/fatal.h"

#include <gtest/gtest.h>

TEST(Sys, FatalErrorFormatsAndExitsWithOne)
{
    EXPECT_EXIT(Sys_FatalError("broken %d", 7), testing::ExitedWithCode(1), "broken 7");
}

TEST(Sys, FatalTrapTurnsFatalErrorIntoException)
{
    EXPECT_FATAL(Sys_FatalError("Z_Malloc: failed on allocation of %i bytes", 12),
                 "Z_Malloc: failed on allocation of 12 bytes");
}
