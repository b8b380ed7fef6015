// The Win32 platform layer, run under Wine.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace zorm {

TEST(Win32Platform, NamesItsBuildInTheBanner)
{
    EXPECT_STREQ(platform_build_line(), "Win32 build\n");
}

TEST(Win32Platform, TickCountNeverGoesBack)
{
    std::uint64_t previous = platform_tick_count();
    for (int reading = 0; reading < 100000; ++reading) {
        const std::uint64_t now = platform_tick_count();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

// The performance counter, read as nanoseconds: back-to-back readings that
// differ lie well under a microsecond apart (100 ns at Wine's 10 MHz), at
// least once in many readings, whatever else the machine is doing.
TEST(Win32Platform, FineTickCountNeverGoesBackAndStepsInUnderAMicrosecond)
{
    std::uint64_t smallest_step = UINT64_MAX;
    std::uint64_t previous = platform_fine_tick_count();
    for (int reading = 0; reading < 100000; ++reading) {
        const std::uint64_t now = platform_fine_tick_count();
        ASSERT_GE(now, previous);
        if (now != previous && now - previous < smallest_step)
            smallest_step = now - previous;
        previous = now;
    }
    EXPECT_LT(smallest_step, 1000u) << "nanoseconds";
}

TEST(Win32Platform, AllocatesWritableMemory)
{
    constexpr std::size_t bytes = 1 << 20;
    void* block = platform_allocate(bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % platform_block_alignment, 0u);
    std::memset(block, 0xA5, bytes);
    EXPECT_EQ(static_cast<unsigned char*>(block)[bytes - 1], 0xA5);
    platform_release(block, bytes);
}

TEST(Win32Platform, ReportsARequestItCannotGrant)
{
    // More than the 64-bit address space the system hands to a process.
    constexpr std::size_t bytes = std::size_t{1} << 62;
    EXPECT_EQ(platform_allocate(bytes), nullptr);
    platform_release(nullptr, bytes);
}

TEST(Win32Platform, GrantsAnEmptyRequest)
{
    void* block = platform_allocate(0);
    EXPECT_NE(block, nullptr);
    platform_release(block, 0);
}

} // namespace zorm
