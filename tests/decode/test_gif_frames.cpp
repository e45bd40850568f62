// The GIF frame table: delays and loop limit from the raw property values,
// and the order in which the viewer's timer walks the frames.
#include <gtest/gtest.h>

#include <vector>

#include "decode/gif_frames.h"

namespace {

std::vector<uint8_t> longs(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> b;
    for (uint32_t v : values) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v >> 16));
        b.push_back(static_cast<uint8_t>(v >> 24));
    }
    return b;
}

// Plays the table from frame 0 and records every frame shown, up to cap.
std::vector<uint32_t> play(AnimationFrameTable* table, size_t cap)
{
    std::vector<uint32_t> shown{0};
    uint32_t next = 0;
    while (shown.size() < cap && decode_gif_table_next(table, &next)) {
        decode_gif_table_shown(table, next);
        shown.push_back(next);
    }
    return shown;
}

}  // namespace

TEST(DecodeGifFrames, DelaysAndLoopCountThree)
{
    // Delays 1, 5, 0 hundredths; NETSCAPE loop count 3 = four plays.
    const std::vector<uint8_t> delays = longs({1, 5, 0});
    const uint8_t loop[2] = {3, 0};
    AnimationFrameTable* t = decode_gif_table_create(nullptr, 3, delays.data(), delays.size(), loop, 2);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->delays[0], 100u);  // 1/100 s is below what browsers honour: 100 ms
    EXPECT_EQ(t->delays[1], 50u);
    EXPECT_EQ(t->delays[2], 100u);
    EXPECT_EQ(t->loop_limit, 4u);
    const std::vector<uint32_t> shown = play(t, 100);
    EXPECT_EQ(shown.size(), 12u);
    EXPECT_EQ(shown.back(), 2u);  // stays on the last frame
    EXPECT_EQ(t->ended, 1u);
    uint32_t next = 0;
    EXPECT_EQ(decode_gif_table_next(t, &next), 0);
    decode_gif_table_free(t);
}

TEST(DecodeGifFrames, LoopRules)
{
    const uint8_t endless[2] = {0, 0};
    AnimationFrameTable* t = decode_gif_table_create(nullptr, 2, nullptr, 0, endless, 2);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->loop_limit, 0u);
    EXPECT_EQ(play(t, 1000).size(), 1000u);
    decode_gif_table_free(t);

    t = decode_gif_table_create(nullptr, 2, nullptr, 0, nullptr, 0);  // no loop property: one play
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->loop_limit, 1u);
    EXPECT_EQ(play(t, 100).size(), 2u);
    EXPECT_EQ(t->delays[0], 100u);
    decode_gif_table_free(t);

    const uint8_t max_loop[2] = {0xFF, 0xFF};
    t = decode_gif_table_create(nullptr, 2, nullptr, 0, max_loop, 2);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->loop_limit, 65536u);
    decode_gif_table_free(t);
}

TEST(DecodeGifFrames, MalformedValuesKeepDefaults)
{
    const std::vector<uint8_t> delays = longs({7, 65535, 65536, 0xFFFFFFFFu});
    AnimationFrameTable* t = decode_gif_table_create(nullptr, 4, delays.data(), delays.size(), nullptr, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->delays[0], 70u);
    EXPECT_EQ(t->delays[1], 655350u);
    EXPECT_EQ(t->delays[2], 100u);
    EXPECT_EQ(t->delays[3], 100u);
    decode_gif_table_free(t);

    // A delay list of the wrong length and a loop value of the wrong length are ignored.
    const uint8_t loop3[3] = {2, 0, 0};
    t = decode_gif_table_create(nullptr, 5, delays.data(), delays.size(), loop3, 3);
    ASSERT_NE(t, nullptr);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(t->delays[i], 100u);
    EXPECT_EQ(t->loop_limit, 1u);
    decode_gif_table_free(t);

    EXPECT_EQ(decode_gif_table_create(nullptr, 1, nullptr, 0, nullptr, 0), nullptr);
    EXPECT_EQ(decode_gif_table_create(nullptr, 100001, nullptr, 0, nullptr, 0), nullptr);
    t = decode_gif_table_create(nullptr, 100000, nullptr, 0, nullptr, 0);
    EXPECT_NE(t, nullptr);
    decode_gif_table_free(t);
    decode_gif_table_free(nullptr);
}
