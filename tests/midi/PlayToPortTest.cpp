// A score reaches a real port: zelscript plays the mixed fixture through the device layer's own
// send, its redirects and its port list to a JACK input of this test (on a JACK dummy server of
// its own), and what arrives is, in order and in count, what `play log` lists.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/Midi.h"
#include "support/JackServer.h"
#include "support/RunTool.h"
#include "support/TempHome.h"
#include "support/TestData.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Arrived {
    std::mutex mutex;
    std::vector<Bytes> messages;
    static void Handler(void* user, fw::midi::PortId, const std::uint8_t* bytes, std::size_t count) {
        auto* a = static_cast<Arrived*>(user);
        std::lock_guard<std::mutex> lock(a->mutex);
        a->messages.emplace_back(bytes, bytes + count);
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return messages.size();
    }
};

// The channel messages of `play log`'s lines (millisecond, tick, port, bytes in hex), in order.
std::vector<Bytes> LoggedMessages(const std::string& log) {
    std::vector<Bytes> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        unsigned ms = 0;
        int tick = 0, port = 0, used = 0;
        if (std::sscanf(line.c_str(), "%u\t%d\t%d\t%n", &ms, &tick, &port, &used) != 3 || used == 0) continue;
        Bytes bytes;
        std::istringstream hex(line.substr(std::size_t(used)));
        unsigned b = 0;
        while (hex >> std::hex >> b) bytes.push_back(std::uint8_t(b));
        out.push_back(bytes);
    }
    return out;
}

TEST(PlayToPort, TheMixedScoreArrivesAtAJackPortAsThePlayLogListsIt) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    testsupport::TempDir dir;
    const std::string score = testsupport::TestDataPath("edit/mixed.zel");
    std::string log;
    {
        std::ofstream zs(dir.path() + "/log.zs");
        zs << "open " << score << "\nplay log\n";
    }
    ASSERT_EQ(testsupport::RunTool("zelscript", dir.path() + "/log.zs", &log), 0) << log;
    const std::vector<Bytes> expected = LoggedMessages(log);
    ASSERT_GT(expected.size(), 10u) << log;

    Arrived arrived;  // outlives the server, whose clients deliver to it until they close
    testsupport::JackServer server;
    const fw::midi::Config saved = fw::midi::CurrentConfig();
    server.closeClients = [saved] {
        fw::midi::SetInputHandler(nullptr, nullptr);
        fw::midi::Configure(saved);
    };
    ASSERT_TRUE(server.WaitUntilUp()) << "jackd (package jackd2) did not start its dummy server";
    fw::midi::Config c = saved;
    c.jack = true;
    fw::midi::Configure(c);
    fw::midi::SetInputHandler(Arrived::Handler, &arrived);
    const fw::midi::PortId in = fw::midi::OpenVirtualInput(fw::midi::Backend::Jack, "zel-play-in");
    ASSERT_NE(in, 0u);
    std::string played;
    {
        std::ofstream zs(dir.path() + "/port.zs");
        zs << "open " << score << "\nplay port zel-play-in\n";
    }
    // The script finds the server this test started through the environment it inherits.
    EXPECT_EQ(testsupport::RunTool("zelscript", dir.path() + "/port.zs", &played), 0) << played;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (arrived.Count() < expected.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server.closeClients();  // every JACK client closes before the server goes
    std::lock_guard<std::mutex> lock(arrived.mutex);
    ASSERT_EQ(arrived.messages.size(), expected.size()) << played;
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(arrived.messages[i], expected[i]) << "message " << i;
    EXPECT_NE(played.find(std::to_string(expected.size()) + " messages"), std::string::npos) << played;
}

}  // namespace
