/*
 * Drives an index-linked list through inserting, moving, erasing and clearing, checking node
 * indices as well as values. Index 0 stands for no node: it ends a walk, is what first and last
 * give for an empty list, and as a position means the front.
 */
#include <gtest/gtest.h>

#include <vector>

#include "media/index_list.h"

namespace {

std::vector<int> values(const index_list<int>& list)
{
    std::vector<int> out;
    for (uint32_t n = list.first(); n != 0; n = list.nodes[n].next)
        out.push_back(list.nodes[n].value);
    return out;
}

TEST(index_list, insert_move_erase_and_reuse)
{
    index_list<int> list;
    EXPECT_EQ(list.first(), 0u);
    EXPECT_EQ(list.last(), 0u);
    list.insert_after(list.last(), 10);
    list.insert_after(list.last(), 20);
    list.insert_after(list.last(), 30);
    EXPECT_EQ(values(list), (std::vector<int>{10, 20, 30}));
    const uint32_t first = list.first();
    list.move_after(first, list.last());
    EXPECT_EQ(values(list), (std::vector<int>{20, 30, 10}));
    list.move_after(list.last(), list.last());
    EXPECT_EQ(values(list), (std::vector<int>{20, 30, 10})) << "moving a node after itself changes nothing";
    list.move_after(list.first(), 0);
    EXPECT_EQ(values(list), (std::vector<int>{20, 30, 10})) << "moving the first node to the front";

    const uint32_t a = list.first();
    const uint32_t b = list.nodes[a].next;
    // Freed indices are reused last in, first out: a goes first and b second, so the next insert
    // gets b and the one after it a.
    list.erase(a);
    list.erase(b);
    EXPECT_EQ(values(list), (std::vector<int>{10}));
    list.insert_after(0, 1);
    EXPECT_EQ(list.first(), b) << "the last erased index comes back first";
    list.insert_after(0, 2);
    EXPECT_EQ(list.first(), a);
    EXPECT_EQ(values(list), (std::vector<int>{2, 1, 10}));
    // Entry 0 plus three nodes make four.
    EXPECT_EQ(list.nodes.size(), 4u) << "no growth while erased nodes are free";

    list.clear();
    EXPECT_EQ(list.nodes.size(), 1u);
    EXPECT_EQ(list.first(), 0u);
    EXPECT_EQ(list.last(), 0u);
}

}  // namespace
