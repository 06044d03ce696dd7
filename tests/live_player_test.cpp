// The page's live player, built for this machine: once a bank is open, notes,
// controls and blocks of sound take nothing from the heap, since the audio
// thread that calls them must never wait on it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "allocation_count.h"
#include "play/live_player.h"
#include "playback_fixture.h"

namespace testing_support {
namespace {

class LivePlayerTest : public PlaybackTest {};

// 32 voices held and retaken, silent notes of a program the bank lacks on
// fifteen channels (300 causes of silence, far past any room set aside for
// them), controls, and 2,000 blocks: no allocation, and the bank sounds.
TEST_F(LivePlayerTest, NotesControlsAndBlocksTakeNothingFromTheHeap) {
    writeXi("sine.xi", instrumentOf(looped16(sine16(512, 64, 20000))));
    convert("1 sine.xi\r\n");
    fenwaro::LivePlayer* player = fenwaro_live_open(at("bank.fff").c_str());
    ASSERT_EQ(fenwaro_live_ready(player), 1) << fenwaro_live_message(player);

    float peak = 0;
    int mostVoices = 0;
    const AllocationCount heap;
    for (int block = 0; block < 2000; ++block) {
        if (block % 100 == 0) {
            for (int key = 40; key < 72; ++key) fenwaro_live_note_on(player, 0, key, 100);
            // Channels 2 to 16 on programs 2 to 128, which the bank lacks: each pair is a cause of its own.
            for (int channel = 1; channel < 16; ++channel) {
                fenwaro_live_program_change(player, channel, 1 + (block / 100 * 15 + channel) % 127);
                fenwaro_live_note_on(player, channel, 60, 100);
            }
            fenwaro_live_control_change(player, 0, 10, block % 128);
        }
        if (block % 100 == 50)
            for (int key = 40; key < 72; ++key) fenwaro_live_note_off(player, 0, key);
        const float* out = fenwaro_live_render(player);
        for (int i = 0; i < 256; ++i) peak = std::max(peak, std::abs(out[i]));
        mostVoices = std::max(mostVoices, fenwaro_live_sounding_voices(player));
    }
    const std::size_t allocations = heap.count();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(mostVoices, 32);
    EXPECT_GT(peak, 0.1f);
    fenwaro_live_close(player);
}

}  // namespace
}  // namespace testing_support
