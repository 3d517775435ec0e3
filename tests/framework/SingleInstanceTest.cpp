// One instance per user: a later start hands the files on its command line to the first, trying
// again while the first holds the lock but does not listen yet, and taking the lock itself when
// the first ends meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/Gdi.h"
#include "framework/SingleInstance.h"
#include "support/ProcessWait.h"

namespace {

using Files = std::vector<std::string>;

TEST(InstanceRequestTest, FilesGoThroughARequestWhole) {
    const Files cases[] = {
        {},
        {"/home/user/song.zel"},
        {"/home/user/乐谱/第一首.zel", "/tmp/with space/a.mid", "/tmp/quote\"and'apostrophe.xml"},
    };
    for (const Files& files : cases) EXPECT_EQ(fw::DecodeInstanceRequest(fw::EncodeInstanceRequest(files)), files);
    // An empty name, and one with a zero byte (which would name another file), are left out.
    EXPECT_EQ(fw::DecodeInstanceRequest(fw::EncodeInstanceRequest({"", "/a.zel", std::string("/b\0c.zel", 8)})),
              Files{"/a.zel"});
    // A request cut off inside a name keeps the whole names before it.
    EXPECT_EQ(fw::DecodeInstanceRequest(std::string("/a.zel\0/b.z", 11)), Files{"/a.zel"});
}

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override { fw::EnsureGraphics(); }
};

TEST_F(InstanceLockTest, ALaterStartHandsItsFilesToTheFirstOnceItListens) {
    fw::InstanceLock first("handover-test");
    ASSERT_TRUE(first.Acquire());
    const Files named{"/home/user/乐谱/一.zel", "/home/user/b.mid"};
    std::atomic<int> laterWasFirst{-1};
    std::thread later([&] {
        fw::InstanceLock lock("handover-test");
        laterWasFirst = lock.AcquireOrHandOver(named, testsupport::kProcessDeadline) ? 1 : 0;
    });
    // The first listens only after its window exists; the later start tries until then.
    std::vector<Files> requests;
    first.Listen([&](const Files& files) { requests.push_back(files); });
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        first.ServePending();
        return !requests.empty();
    }));
    later.join();
    EXPECT_EQ(laterWasFirst, 0) << "the later start handed over and ends";
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], named);
}

TEST_F(InstanceLockTest, ALaterStartGivesUpOnAFirstThatNeverListens) {
    fw::InstanceLock first("handover-test");
    ASSERT_TRUE(first.Acquire());
    fw::InstanceLock later("handover-test");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(later.AcquireOrHandOver({"/a.zel"}, std::chrono::milliseconds(100)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100)) << "it tried for the whole wait";
    EXPECT_FALSE(later.Held());
}

TEST_F(InstanceLockTest, ALaterStartTakesTheLockWhenTheFirstEndsBeforeListening) {
    auto first = std::make_unique<fw::InstanceLock>("handover-test");
    ASSERT_TRUE(first->Acquire());
    std::atomic<int> laterWasFirst{-1};
    fw::InstanceLock later("handover-test");
    std::thread trying([&] { laterWasFirst = later.AcquireOrHandOver({"/a.zel"}, testsupport::kProcessDeadline) ? 1 : 0; });
    first.reset();
    trying.join();
    EXPECT_EQ(laterWasFirst, 1);
    EXPECT_TRUE(later.Held());
}

}  // namespace
