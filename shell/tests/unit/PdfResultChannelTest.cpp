#include <gtest/gtest.h>

#include <thread>

#include "pdf/PdfResultChannel.h"

namespace {

using namespace std::chrono_literals;

TEST(PdfResultChannel, FirstResultWinsAndLateOnesAreDropped)
{
    gx::PdfResultChannel channel;
    std::thread sender([&] {
        std::this_thread::sleep_for(20ms);
        channel.send(QString());
        channel.send("second");
    });
    EXPECT_EQ(channel.waitFor(5s), QString());
    sender.join();

    gx::PdfResultChannel slow;
    EXPECT_EQ(slow.waitFor(30ms), std::nullopt);
    slow.send("too late");
    EXPECT_EQ(slow.waitFor(1ms), std::nullopt) << "a result after the deadline is dropped";
}

} // namespace
