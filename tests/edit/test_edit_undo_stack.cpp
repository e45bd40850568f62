// The bounded stacks under undo and redo: limits, order, and the path copy
// of a snapshot.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "edit/edit_undo_stack.h"

namespace {

// Limits from 1 to 20 pass through unchanged, and anything else, zero included, becomes 1. For
// example, 21 and 0xFFFFFFFF both give 1.
TEST(EditUndoStack, LimitsOutsideTheRangeBecomeOne)
{
    const uint32_t cases[][2] = {{0, 1}, {1, 1}, {3, 3}, {20, 20}, {21, 1}, {25, 1}, {0xFFFFFFFFu, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(edit_undo_normal_limit(c[0]), c[1]) << c[0];
}

// The stack only stores the entry pointers, while the unique_ptrs here own the entries. Placing
// fails once count reaches the limit, and a limit of 0 refuses the first entry.
TEST(EditUndoStack, PlacesUpToTheLimitAndTakesFromBothEnds)
{
    std::vector<std::unique_ptr<UndoEntry>> entries;
    for (int i = 0; i < 5; ++i)
        entries.emplace_back(new UndoEntry{});
    UndoStack stack{};
    EXPECT_FALSE(edit_undo_place(&stack, entries[0].get())) << "limit 0 holds nothing";
    stack.limit = 3;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(edit_undo_place(&stack, entries[i].get()));
    EXPECT_FALSE(edit_undo_place(&stack, entries[3].get())) << "full: the caller drops the oldest first";
    EXPECT_EQ(stack.count, 3u);

    // Taking the oldest shifts the rest down one slot and nulls the slot that became free. Taking
    // the newest nulls the top slot. Both return null on an empty stack.
    EXPECT_EQ(edit_undo_take_oldest(&stack), entries[0].get());
    EXPECT_EQ(stack.count, 2u);
    EXPECT_EQ(stack.entries[0], entries[1].get());
    EXPECT_EQ(stack.entries[1], entries[2].get());
    EXPECT_EQ(stack.entries[2], nullptr);
    ASSERT_TRUE(edit_undo_place(&stack, entries[3].get()));
    EXPECT_EQ(edit_undo_take_newest(&stack), entries[3].get());
    EXPECT_EQ(stack.entries[2], nullptr);
    EXPECT_EQ(edit_undo_take_newest(&stack), entries[2].get());
    EXPECT_EQ(edit_undo_take_oldest(&stack), entries[1].get());
    EXPECT_EQ(stack.count, 0u);
    EXPECT_EQ(edit_undo_take_oldest(&stack), nullptr);
    EXPECT_EQ(edit_undo_take_newest(&stack), nullptr);

    // Never beyond the twenty slots, whatever the limit says.
    stack.limit = 1000;
    // Placing checks only the count, so one pointer can be placed repeatedly. Even with limit 1000
    // the stack stops at UNDO_STACK_CAPACITY entries.
    for (int i = 0; i < UNDO_STACK_CAPACITY; ++i)
        ASSERT_TRUE(edit_undo_place(&stack, entries[4].get()));
    EXPECT_FALSE(edit_undo_place(&stack, entries[4].get()));
}

TEST(EditUndoStack, PathIsCutToTheEntryAndAlwaysTerminated)
{
    // A 39999-character path is cut to FILE_PATH_CAPACITY - 1 characters plus the terminator.
    // Setting a null path gives an empty string.
    std::unique_ptr<UndoEntry> entry(new UndoEntry{});
    std::vector<wchar_t> long_path(40000, L'a');
    long_path.back() = 0;
    edit_undo_set_path(entry.get(), long_path.data());
    EXPECT_EQ(entry->path[FILE_PATH_CAPACITY - 2], L'a');
    EXPECT_EQ(entry->path[FILE_PATH_CAPACITY - 1], 0);
    edit_undo_set_path(entry.get(), L"C:\\b.png");
    EXPECT_STREQ(entry->path, L"C:\\b.png");
    edit_undo_set_path(entry.get(), nullptr);
    EXPECT_STREQ(entry->path, L"");
}

}  // namespace
