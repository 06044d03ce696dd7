/*
 * Checks how chunks are framed in the bank file: a four-byte id, a length field of the width given
 * on opening, then the content. Opening pushes onto a stack in the shared state and closing fills
 * in the length of the innermost open chunk, so every open needs its close. The tests write
 * through the fixture's file, then read the bytes back from disk.
 */
#include <gtest/gtest.h>

#include "bank/chunk_writer.h"
#include "test_support.h"

using namespace fenwaro;
using namespace testing_support;

namespace {

class ChunkWriterTest : public ::testing::Test {
protected:
    void SetUp() override { fixture.createOutputs(); }
    ByteFile& fff() { return fixture.state.fffFile; }
    void writeBytes(std::size_t count, std::uint8_t value = 0xAB) {
        const Bytes content(count, value);
        fff().writeAll(content.data(), content.size());
    }
    Bytes bank() { return readFile(fixture.dir / "bank.fff"); }

    StateFixture fixture;
};

TEST_F(ChunkWriterTest, EmptyChunkHasZeroLength) {
    openChunk(fixture.state, fff(), "CPRT", 4);
    closeChunk(fixture.state, fff());
    EXPECT_EQ(bank(), hexBytes("43 50 52 54 00 00 00 00"));
    EXPECT_TRUE(fixture.state.chunkStack.empty());
}

TEST_F(ChunkWriterTest, LengthIsLittleEndian) {
    openChunk(fixture.state, fff(), "DATA", 4);
    writeBytes(300);
    closeChunk(fixture.state, fff());
    // 300 is 0x012C, so the low byte 2C comes first.
    EXPECT_EQ(slice(bank(), 4, 4), hexBytes("2C 01 00 00"));
}

TEST_F(ChunkWriterTest, NestedChunksCountTheirChildrenInFull) {
    openChunk(fixture.state, fff(), "AAAA", 4);
    writeBytes(3);
    openChunk(fixture.state, fff(), "BBBB", 4);
    writeBytes(5);
    closeChunk(fixture.state, fff());
    writeBytes(2);
    closeChunk(fixture.state, fff());

    const Bytes b = bank();
    ASSERT_EQ(b.size(), 26u);
    // The outer length is 3 + (4 + 4 + 5) + 2 = 18: the inner chunk counts with its id and length
    // field.
    EXPECT_EQ(le32(b, 4), 18u);
    // The inner length field starts at 8 + 3 + 4 = 15.
    EXPECT_EQ(le32(b, 15), 5u);
    EXPECT_EQ(fff().position(), 26);
    EXPECT_TRUE(fixture.state.chunkStack.empty());

    // A chunk opened afterwards is outermost again and lands after the first.
    openChunk(fixture.state, fff(), "CCCC", 4);
    closeChunk(fixture.state, fff());
    EXPECT_TRUE(fixture.state.chunkStack.empty());
    // The file is read again because b was filled before this chunk existed.
    EXPECT_EQ(slice(bank(), 26, 8), hexBytes("43 43 43 43 00 00 00 00"));
}

TEST_F(ChunkWriterTest, WideFieldGetsZeroBytesAfterTheLength) {
    openChunk(fixture.state, fff(), "WIDE", 6);
    writeBytes(2);
    closeChunk(fixture.state, fff());
    EXPECT_EQ(slice(bank(), 4, 6), hexBytes("02 00 00 00 00 00"));
    EXPECT_EQ(bank().size(), 12u);
}

TEST_F(ChunkWriterTest, TooLongForItsFieldKeepsZerosAndMovesOn) {
    openChunk(fixture.state, fff(), "TINY", 1);
    // One byte holds at most 255, so 256 is the smallest length that cannot fit.
    writeBytes(256);
    closeChunk(fixture.state, fff());
    EXPECT_EQ(fixture.output(), "ERROR: One chunk in output file is too long\n");
    EXPECT_EQ(bank().at(4), 0);
    // The next byte goes after the chunk, not into its length field.
    EXPECT_EQ(fff().position(), 4 + 1 + 256);
    EXPECT_TRUE(fixture.state.chunkStack.empty());
}

TEST_F(ChunkWriterTest, CloseWithNothingOpenWritesNothing) {
    writeBytes(3);
    closeChunk(fixture.state, fff());
    EXPECT_EQ(bank().size(), 3u);
    EXPECT_EQ(fff().position(), 3);
    EXPECT_EQ(fixture.output(), "");
}

}  // namespace
