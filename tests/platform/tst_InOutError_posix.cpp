#include "platform/InOutError.h"

#include <gtest/gtest.h>

#include <cerrno>

using platform::EInOutError;

namespace {

// An errno the Windows C runtime does not know; unmapped, it keeps its number.
TEST(FromErrnoPosix, StaleHandleKeepsItsNumber)
{
    const EInOutError e = EInOutError::fromErrno(ESTALE);
    EXPECT_EQ(e.code(), ESTALE);
    EXPECT_EQ(e.message(), "E/A-Fehler 116");
}

} // namespace
