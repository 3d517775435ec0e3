// The 32-bit links records keep in place of pointers: the ids of owned arrays and the links to a
// score and its elements lead back to what they name while their tables grow, and the id of an
// array let go leads nowhere, even when its slot serves another array.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/PageLinks.h"
#include "platform/StdArray.h"

namespace {

constexpr std::uint32_t kSlotMask = 0xFFFFF;  // the low 20 bits of an id

TEST(PageLinks, IdsLeadBackToTheirArraysWhileTheTableGrows) {
    // Enough arrays that the table moves to larger blocks several times over.
    std::vector<std::unique_ptr<CStdArray>> arrays;
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 3000; ++i) {
        arrays.push_back(std::make_unique<CStdArray>());
        ids.push_back(reclink::ObjectId(arrays.back().get()));
        ASSERT_NE(ids.back(), 0u) << i;
    }
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        EXPECT_EQ(reclink::ObjectAt(ids[i]), arrays[i].get()) << i;
        EXPECT_EQ(reclink::ObjectId(arrays[i].get()), ids[i]) << "asked again " << i;
    }
    EXPECT_EQ(reclink::ObjectAt(0), nullptr);
    EXPECT_EQ(reclink::ObjectId(nullptr), 0u);

    // The array let go: its id is refused, also after its slot went to a new array.
    reclink::ForgetObject(arrays[5].get());
    EXPECT_EQ(reclink::ObjectAt(ids[5]), nullptr);
    auto newcomer = std::make_unique<CStdArray>();
    const std::uint32_t id = reclink::ObjectId(newcomer.get());
    EXPECT_EQ(id & kSlotMask, ids[5] & kSlotMask) << "the freed slot serves the next array";
    EXPECT_NE(id, ids[5]);
    EXPECT_EQ(reclink::ObjectAt(id), newcomer.get());
    EXPECT_EQ(reclink::ObjectAt(ids[5]), nullptr);
    EXPECT_EQ(reclink::ObjectAt(ids[6]), arrays[6].get());

    reclink::ForgetObject(newcomer.get());
    for (auto& a : arrays) reclink::ForgetObject(a.get());
    EXPECT_EQ(reclink::ObjectAt(ids[0]), nullptr);
    EXPECT_EQ(reclink::ObjectAt(id), nullptr);
}

TEST(PageLinks, LinksLeadBackToTheirScoreAndElementWhileTheTableGrows) {
    // The links never read the score: stand-in addresses serve, as many as make the table of
    // scores move to larger blocks several times over.
    alignas(8) static unsigned char places[200 * 8];
    const auto score = [](int i) { return reinterpret_cast<CScore*>(places + 8 * i); };
    std::vector<std::uint32_t> links;
    for (int i = 0; i < 200; ++i) links.push_back(reclink::ScoreLink(score(i), i));
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(reclink::LinkedScore(links[std::size_t(i)]), score(i)) << i;
        EXPECT_EQ(reclink::LinkedIndex(links[std::size_t(i)]), i) << i;
        // The link to the score itself names the same score at no element.
        const std::uint32_t whole = reclink::ScoreLink(score(i));
        EXPECT_EQ(whole >> 16, links[std::size_t(i)] >> 16) << i;
        EXPECT_EQ(reclink::LinkedScore(whole), score(i)) << i;
        EXPECT_EQ(reclink::LinkedIndex(whole), -1) << i;
    }
    EXPECT_EQ(reclink::ScoreLink(nullptr, 3), 0u);
    EXPECT_EQ(reclink::LinkedScore(0), nullptr);
    EXPECT_EQ(reclink::LinkedIndex(0), -1);
    // A slot past the table names no score.
    EXPECT_EQ(reclink::LinkedScore(0xFFFF0001u), nullptr);
}

}  // namespace
