/*
 * Checks the byte-level codec against hand-written bytes: first the little-endian loads and
 * stores, then the XI instrument block and sample header decoded through them into typed fields,
 * so a wrong offset, width or signedness shows up as a wrong value.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "format/xi_layout.h"
#include "host/little_endian.h"

namespace {

using namespace fenwaro;

TEST(LittleEndian, LoadsAndStoresEveryWidth) {
    // The first bytes have their top bit set and the fourth does not, so one array tells signed
    // from unsigned: 0xFE reads as 254 or -2, while all four give a positive 0x7FFFFFFE.
    const std::array<std::uint8_t, 4> bytes{0xFE, 0xFF, 0xFF, 0x7F};
    EXPECT_EQ(loadLittleEndian<std::uint8_t>(bytes.data()), 0xFE);
    EXPECT_EQ(loadLittleEndian<std::int8_t>(bytes.data()), -2);
    EXPECT_EQ(loadLittleEndian<std::uint16_t>(bytes.data()), 0xFFFE);
    EXPECT_EQ(loadLittleEndian<std::int16_t>(bytes.data()), -2);
    EXPECT_EQ(loadLittleEndian<std::int32_t>(bytes.data()), 0x7FFFFFFE);

    std::array<std::uint8_t, 4> out{};
    storeLittleEndian(out.data(), std::int32_t{-2});
    EXPECT_EQ(out, (std::array<std::uint8_t, 4>{0xFE, 0xFF, 0xFF, 0xFF}));
    // A two-byte store into the same array, low byte first.
    storeLittleEndian(out.data(), std::uint16_t{0x1234});
    EXPECT_EQ(out[0], 0x34);
    EXPECT_EQ(out[1], 0x12);
}

// Bytes placed by hand at the offsets the XI format gives them.
TEST(XiLayout, InstrumentBlockFieldsLieWhereTheFormatPutsThem) {
    std::array<std::uint8_t, InstrumentHeader::byteSize> block{};
    block[0] = 3;                         // note 1
    block[95] = 7;                        // note 96
    // Envelope points take four bytes, a 16-bit tick then a 16-bit value, so point 1 starts at 96
    // + 4 and its value at 96 + 6.
    block[96 + 4] = 0x10;                 // volume point 1: tick 16
    block[96 + 6] = 0x40;                 // value 64
    // Point 11 starts at 144 + 44 and its value at 144 + 46; a 1 in the high byte alone must read
    // as 256.
    block[144 + 47] = 0x01;               // last panning point's value, high byte
    block[192] = 2;                       // volume points
    block[194] = 1;                       // sustain point
    block[200] = 3;                       // volume type
    block[206] = 0x00;
    // 0x8000 would come out as -32768 if the field were signed.
    block[207] = 0x80;                    // fadeout 32768
    const auto h = decodeRecord<InstrumentHeader>(block.data());
    // Notes count from 1, so note 1 reads byte 0 and note 96 byte 95.
    EXPECT_EQ(h.sampleOfNote(1), 3);
    EXPECT_EQ(h.sampleOfNote(96), 7);
    EXPECT_EQ(h.volumeEnvelope[1].tick, 16);
    EXPECT_EQ(h.volumeEnvelope[1].value, 64);
    EXPECT_EQ(h.panningEnvelope[11].value, 0x0100);
    EXPECT_EQ(h.volumePointCount, 2);
    EXPECT_EQ(h.volumeSustainPoint, 1);
    EXPECT_EQ(h.volumeType, 3);
    EXPECT_EQ(h.volumeFadeout, 32768);
    // Encoding must give back the whole block, including the bytes left zero above.
    EXPECT_EQ(encodeRecord(h), block);
}

TEST(XiLayout, SampleHeaderSignedFields) {
    // length 1000, loop 200 + 600, volume 40, finetune -128, type 0x12, panning 200, relative note -1
    const std::array<std::uint8_t, XiSampleHeader::byteSize> bytes{0xE8, 0x03, 0, 0, 0xC8, 0, 0, 0, 0x58, 0x02,
                                                                    0,    0,    40, 0x80, 0x12, 200, 0xFF};
    const auto s = decodeRecord<XiSampleHeader>(bytes.data());
    EXPECT_EQ(s.length, 1000);
    EXPECT_EQ(s.loopStart, 200);
    EXPECT_EQ(s.loopLength, 600);
    EXPECT_EQ(s.volume, 40);
    // 0x80 and 0xFF must turn negative here, while panning's 200, also above 127, must not become
    // -56.
    EXPECT_EQ(s.finetune, -128);
    EXPECT_EQ(s.sampleType, 0x12);
    EXPECT_EQ(s.panning, 200);
    EXPECT_EQ(s.relativeNote, -1);
}

}  // namespace
