// The font configuration is loaded beside the caller, and never left running.
#include "FontConfigLoad.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

using pinpost::ui::FontConfigLoad;
using namespace std::chrono_literals;

// A load that records where it ran, waits for the caller's go (when given one) and takes a
// moment more, so that a caller that did not wait for it would find it unfinished.
struct RecordedLoad {
    std::shared_future<void> go;
    std::atomic<bool> sawGo{false};
    std::atomic<bool> ended{false};
    std::thread::id ranOn;

    std::function<void()> Body() {
        return [this] {
            ranOn = std::this_thread::get_id();
            if (go.valid())
                sawGo = go.wait_for(5s) == std::future_status::ready;
            std::this_thread::sleep_for(50ms);
            ended = true;
        };
    }
};

TEST(FontConfigLoad, RunsOnAThreadOfItsOwnWhileTheCallerGoesOn) {
    std::promise<void> go;
    RecordedLoad load;
    load.go = go.get_future().share();
    FontConfigLoad fonts(load.Body());
    // Reached only if the constructor returned with the load still waiting for this.
    go.set_value();
    fonts.Wait();
    EXPECT_TRUE(load.sawGo);
    EXPECT_NE(load.ranOn, std::this_thread::get_id());
}

TEST(FontConfigLoad, WaitAndDestructionReturnOnlyOnceTheLoadHasEnded) {
    {
        RecordedLoad load;
        FontConfigLoad fonts(load.Body());
        fonts.Wait();
        EXPECT_TRUE(load.ended);
        fonts.Wait(); // a second wait returns at once
    }
    RecordedLoad load;
    { FontConfigLoad fonts(load.Body()); }
    EXPECT_TRUE(load.ended);
}

} // namespace
