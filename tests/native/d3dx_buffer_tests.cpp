/*
 * Checks the size, alignment and reference count of buffers made by D3DXCreateBuffer, the count
 * also under two threads.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/d3dx_buffer.h"

namespace {

TEST(d3dx_buffer, holds_its_size_and_counts_references)
{
    ID3DXBuffer* buffer = nullptr;
    ASSERT_EQ(D3DXCreateBuffer(64, &buffer), S_OK);
    EXPECT_EQ(buffer->GetBufferSize(), 64u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->GetBufferPointer()) % 16, 0u);
    std::memset(buffer->GetBufferPointer(), 0x5A, 64);
    // Both calls return the new count, and creation itself counts as one reference.
    EXPECT_EQ(buffer->AddRef(), 2u);
    EXPECT_EQ(buffer->Release(), 1u);
    EXPECT_EQ(buffer->Release(), 0u);
}

TEST(d3dx_buffer, refuses_a_null_out_and_allows_an_empty_buffer)
{
    EXPECT_EQ(D3DXCreateBuffer(4, nullptr), D3DERR_INVALIDCALL);
    ID3DXBuffer* empty = nullptr;
    ASSERT_EQ(D3DXCreateBuffer(0, &empty), S_OK);
    EXPECT_EQ(empty->GetBufferSize(), 0u);
    empty->Release();
}

TEST(d3dx_buffer, references_from_two_threads)
{
    ID3DXBuffer* buffer = nullptr;
    ASSERT_EQ(D3DXCreateBuffer(8, &buffer), S_OK);
    // Each pass adds and drops one reference, so the count ends at 1 again; an update lost between
    // the threads would make the last Release return something else.
    auto churn = [buffer] {
        for (int i = 0; i < 100000; ++i) {
            buffer->AddRef();
            buffer->Release();
        }
    };
    std::thread other(churn);
    churn();
    // The other thread must be done before the last reference goes.
    other.join();
    EXPECT_EQ(buffer->Release(), 0u);
}

}  // namespace
