// The test helpers themselves: a peer tool that is not installed fails the
// test that needs it instead of letting it pass unchecked; the virtual displays
// are each their own.
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

TEST(TestSupport, MissingPeerToolFailsTheTest) {
    EXPECT_TRUE(mvtest::RequireTool("sh"));
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(mvtest::RequireTool("mv-no-such-peer-tool")),
                            "peer tool mv-no-such-peer-tool is not installed");
}

namespace {
// A test body that needs a peer which is not there.
void NeedsMissingPeer(bool& reachedTheEnd) {
    MV_REQUIRE_TOOL("mv-no-such-peer-tool");
    reachedTheEnd = true;
}
} // namespace

TEST(TestSupport, RequireToolMacroFailsAndStops) {
    bool reached = false;
    EXPECT_NONFATAL_FAILURE(NeedsMissingPeer(reached), "is not installed");
    EXPECT_FALSE(reached);
}

// The tests' virtual displays, started side by side (as parallel tests and runs
// start them): each has a number of its own, held by its server's lock, takes a
// client with its cookie and refuses one without, and ends with its owner.
TEST(VirtualDisplay, EachIsItsOwnAndTakesOnlyItsCookie) {
    if (!mvtest::HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    MV_REQUIRE_TOOL("xdpyinfo");
    mvtest::TempDir dir;
    constexpr int count = 6;
    std::vector<std::unique_ptr<mvtest::VirtualDisplay>> screens(count);
    {
        std::vector<std::thread> starting;
        for (int i = 0; i < count; ++i)
            starting.emplace_back([&, i] {
                screens[i] = std::make_unique<mvtest::VirtualDisplay>((dir / ("xvfb" + std::to_string(i) + ".log")).string());
            });
        for (std::thread& t : starting) t.join();
    }
    std::set<std::string> numbers;
    for (const auto& screen : screens) {
        ASSERT_TRUE(screen->Ready());
        numbers.insert(screen->Display());
        EXPECT_TRUE(mvtest::fs::exists("/tmp/.X" + screen->Display().substr(1) + "-lock")) << screen->Display();
    }
    EXPECT_EQ(numbers.size(), static_cast<size_t>(count));
    const mvtest::VirtualDisplay& screen = *screens.front();
    const auto with = mvtest::Run(screen.Shell() + "xdpyinfo");
    EXPECT_EQ(with.exitCode, 0) << with.output;
    const auto without = mvtest::Run("DISPLAY=" + screen.Display() + " XAUTHORITY=/dev/null xdpyinfo");
    EXPECT_NE(without.exitCode, 0) << without.output;
    const std::string socket = "/tmp/.X11-unix/X" + screen.Display().substr(1);
    EXPECT_TRUE(mvtest::fs::exists(socket));
    screens.front().reset();
    EXPECT_FALSE(mvtest::fs::exists(socket));
}
