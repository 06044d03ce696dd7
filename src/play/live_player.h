#pragma once

// The live player's C functions, as the studio page's AudioWorklet calls
// them from WebAssembly. A player comes from fenwaro_live_open and goes back
// to fenwaro_live_close.

namespace fenwaro {
struct LivePlayer;
}

extern "C" {

// Opens a bank that lies with its .dat files in the module's file system; a
// player that cannot play has a message (fenwaro_live_message) and no synth.
fenwaro::LivePlayer* fenwaro_live_open(const char* bankPath);
void fenwaro_live_close(fenwaro::LivePlayer* player);
const char* fenwaro_live_message(const fenwaro::LivePlayer* player);
int fenwaro_live_ready(const fenwaro::LivePlayer* player);

void fenwaro_live_note_on(fenwaro::LivePlayer* player, int channel, int key, int velocity);
void fenwaro_live_note_off(fenwaro::LivePlayer* player, int channel, int key);
// value: the MIDI program value 0..127.
void fenwaro_live_program_change(fenwaro::LivePlayer* player, int channel, int value);
void fenwaro_live_control_change(fenwaro::LivePlayer* player, int channel, int controller, int value);
int fenwaro_live_sounding_voices(const fenwaro::LivePlayer* player);

// One block of 128 frames as Web Audio wants it: the left channel's 128
// samples, then the right's; silence when no bank plays.
const float* fenwaro_live_render(fenwaro::LivePlayer* player);

}  // extern "C"
