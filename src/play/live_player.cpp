// The player for a page's AudioWorklet: a few C functions over Synth. The
// page writes the bank into the module's own files (MEMFS) and opens it once;
// after that, notes go in and blocks of 128 frames come out, with nothing
// allocated per block, so that the audio thread never waits on the heap.

#include <cstddef>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bankread/bank_reader.h"
#include "host/byte_file.h"
#include "host/native_file_system.h"
#include "host/paths.h"
#include "host/stop.h"
#include "play/live_player.h"
#include "playback/bank_loader.h"
#include "playback/synth.h"

namespace fenwaro {

inline constexpr std::size_t liveBlockFrames = 128;

// Everything the worklet plays; one at a time, owned by the caller through
// the handle that fenwaro_live_open gives.
struct LivePlayer {
    LoadedBank loaded;
    std::unique_ptr<Synth> synth;
    std::vector<float> interleaved = std::vector<float>(2 * liveBlockFrames);
    std::vector<float> planar = std::vector<float>(2 * liveBlockFrames);  // left block, then right block
    std::string message;
};

}  // namespace fenwaro

namespace {

int channelOf(int channel) { return channel < 0 ? 0 : channel > 15 ? 15 : channel; }
int sevenBits(int value) { return value < 0 ? 0 : value > 127 ? 127 : value; }

}  // namespace

using fenwaro::LivePlayer;
using fenwaro::liveBlockFrames;

extern "C" {

LivePlayer* fenwaro_live_open(const char* bankPath) {
    auto player = std::make_unique<LivePlayer>();
    try {
        using namespace fenwaro;
        NativeFileSystem files;
        const std::string path = bankPath;
        const BankContents contents = readBank(files, readWholeFile(files, path, path), directoryOf(path));
        if (const BankProblem* unreadable = contents.firstUnreadable()) {
            player->message = unreadable->failure;
            return player.release();
        }
        player->loaded = loadPlaybackBank(files, contents, directoryOf(path));
        // The page shows no notices of silent notes, so none are kept: their
        // list would grow in the audio thread.
        player->synth = std::make_unique<Synth>(player->loaded.bank, 0.0, Synth::Notices::dropped);
    } catch (const fenwaro::Stop& failure) {
        player->message = failure.message();
    } catch (const std::exception& error) {
        player->message = error.what();
    }
    return player.release();
}

// Takes back the player that fenwaro_live_open handed out, and ends it.
void fenwaro_live_close(LivePlayer* player) { const std::unique_ptr<LivePlayer> owned(player); }

const char* fenwaro_live_message(const LivePlayer* player) { return player->message.c_str(); }

int fenwaro_live_ready(const LivePlayer* player) { return player->synth ? 1 : 0; }

void fenwaro_live_note_on(LivePlayer* player, int channel, int key, int velocity) {
    if (player->synth) player->synth->noteOn(channelOf(channel), sevenBits(key), sevenBits(velocity));
}

void fenwaro_live_note_off(LivePlayer* player, int channel, int key) {
    if (player->synth) player->synth->noteOff(channelOf(channel), sevenBits(key));
}

void fenwaro_live_program_change(LivePlayer* player, int channel, int value) {
    if (player->synth) player->synth->programChange(channelOf(channel), sevenBits(value));
}

void fenwaro_live_control_change(LivePlayer* player, int channel, int controller, int value) {
    if (player->synth) player->synth->controlChange(channelOf(channel), sevenBits(controller), sevenBits(value));
}

int fenwaro_live_sounding_voices(const LivePlayer* player) { return player->synth ? player->synth->soundingVoices() : 0; }

const float* fenwaro_live_render(LivePlayer* player) {
    float* left = player->planar.data();
    float* right = left + liveBlockFrames;
    if (!player->synth) {
        for (std::size_t i = 0; i < 2 * liveBlockFrames; ++i) left[i] = 0;
        return left;
    }
    player->synth->render(player->interleaved.data(), liveBlockFrames);
    for (std::size_t i = 0; i < liveBlockFrames; ++i) {
        left[i] = player->interleaved[2 * i];
        right[i] = player->interleaved[2 * i + 1];
    }
    return left;
}

}  // extern "C"
