// Game-login threads: how many logins may be pending per address and in all, that a login in the
// world no longer counts as pending, and that the wait for all of them ends only after the last.
#include "server/GameSessions.h"

#include <atomic>
#include <future>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr uint32_t ADDRESS_A = 0x0100007F;
constexpr uint32_t ADDRESS_B = 0x0200007F;
constexpr uint32_t ADDRESS_C = 0x0300007F;

// A session that holds its thread until released, optionally telling that it entered the world
// first; it marks its end as its last step.
struct HeldSession {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    std::atomic<bool> ended{false};

    std::function<void()> body(GameSessions& sessions, bool enters)
    {
        return [this, &sessions, enters] {
            if (enters) sessions.entered();
            started.set_value();
            released.wait();
            ended = true;
        };
    }
};

}  // namespace

TEST(GameSessionsConcurrency, PendingLoginsAreBoundedPerAddressAndInAllUntilTheyEnterOrEnd)
{
    GameSessions sessions({2, 3});
    std::vector<std::unique_ptr<HeldSession>> held;
    // Each step: who logs in, whether its session enters the world at once, and whether it may.
    struct Step {
        uint32_t address;
        bool enters;
        bool admitted;
    };
    const Step steps[] = {
        {ADDRESS_A, false, true},
        {ADDRESS_A, false, true},
        {ADDRESS_A, false, false},  // the address holds its two
        {ADDRESS_B, false, true},
        {ADDRESS_C, false, false},  // three pending in all
    };
    for (const Step& step : steps) {
        auto session = std::make_unique<HeldSession>();
        const bool admitted = sessions.start(step.address, session->body(sessions, step.enters));
        EXPECT_EQ(admitted, step.admitted) << std::hex << step.address;
        if (admitted) {
            session->started.get_future().wait();
            held.push_back(std::move(session));
        }
    }
    EXPECT_EQ(sessions.pendingCount(), 3u);
    EXPECT_EQ(sessions.runningCount(), 3u);

    // A session that ends frees its place; one in the world holds its thread but no place.
    held[0]->release.set_value();
    auto entering = std::make_unique<HeldSession>();
    // The ended session leaves its count as its last step; wait for that place to be free.
    while (sessions.runningCount() != 2u) std::this_thread::yield();
    ASSERT_TRUE(sessions.start(ADDRESS_C, entering->body(sessions, true)));
    entering->started.get_future().wait();
    EXPECT_EQ(sessions.pendingCount(), 2u);
    EXPECT_EQ(sessions.runningCount(), 3u);
    EXPECT_TRUE(sessions.start(ADDRESS_A, held.emplace_back(std::make_unique<HeldSession>())->body(sessions, false)));
    held.back()->started.get_future().wait();
    EXPECT_EQ(sessions.pendingCount(), 3u);

    for (size_t i = 1; i < held.size(); ++i) held[i]->release.set_value();
    entering->release.set_value();
    sessions.waitForAll();
    EXPECT_EQ(sessions.runningCount(), 0u);
    EXPECT_EQ(sessions.pendingCount(), 0u);
}

TEST(GameSessionsConcurrency, ClosingRefusesNewLoginsAndTheWaitEndsOnlyAfterTheLastSession)
{
    GameSessions sessions({4, 4});
    HeldSession inWorld, waiting;
    ASSERT_TRUE(sessions.start(ADDRESS_A, inWorld.body(sessions, true)));
    ASSERT_TRUE(sessions.start(ADDRESS_B, waiting.body(sessions, false)));
    inWorld.started.get_future().wait();
    waiting.started.get_future().wait();

    sessions.refuseNew();
    EXPECT_TRUE(sessions.closing());
    HeldSession late;
    EXPECT_FALSE(sessions.start(ADDRESS_C, late.body(sessions, false)));

    // Released from another thread while the wait is under way: whenever the wait returns, both
    // sessions must have run to their end.
    std::thread releaser([&] {
        inWorld.release.set_value();
        waiting.release.set_value();
    });
    sessions.waitForAll();
    EXPECT_TRUE(inWorld.ended);
    EXPECT_TRUE(waiting.ended);
    releaser.join();
}
