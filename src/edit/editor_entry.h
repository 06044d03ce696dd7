#pragma once

// The studio editor's C functions, as the page calls them from WebAssembly:
// an XI file opened from its bytes, changed field by field, and written back
// through the project's XI writer. An editor comes from fenwaro_edit_open and
// goes back to fenwaro_edit_close.

#include <cstdint>

namespace fenwaro {
struct XiEditor;
}

extern "C" {

// An editor of the `size` bytes at `bytes` (copied); one that cannot edit
// them has a message (fenwaro_edit_message) and fenwaro_edit_ready 0.
fenwaro::XiEditor* fenwaro_edit_open(const std::uint8_t* bytes, int size);
void fenwaro_edit_close(fenwaro::XiEditor* editor);
int fenwaro_edit_ready(const fenwaro::XiEditor* editor);
const char* fenwaro_edit_message(const fenwaro::XiEditor* editor);

// The fields the page shows, as JSON text, valid until the next call.
const char* fenwaro_edit_describe(fenwaro::XiEditor* editor);
// The XI file as it stands, fenwaro_edit_size bytes, valid until the next call.
const std::uint8_t* fenwaro_edit_write(fenwaro::XiEditor* editor);
int fenwaro_edit_size(const fenwaro::XiEditor* editor);

// A sample's values (-1 to 1), one a frame, and the zero crossing nearest a frame.
const float* fenwaro_edit_values(const fenwaro::XiEditor* editor, int sample);
int fenwaro_edit_zero_crossing(const fenwaro::XiEditor* editor, int sample, int frame);

// Frames a second at which `key` plays the sample in the bank made of the file (0: no pitch).
double fenwaro_edit_rate(const fenwaro::XiEditor* editor, int sample, int key);

// Edits in the tracker's units, kept in its ranges; 0 when there is no such sample, point or note.
int fenwaro_edit_set_tuning(fenwaro::XiEditor* editor, int sample, int relativeNote, int finetune);
// kind: 0 none, 1 forward, 2 ping-pong; start and length in frames.
int fenwaro_edit_set_loop(fenwaro::XiEditor* editor, int sample, int kind, int start, int length);
int fenwaro_edit_set_envelope_point(fenwaro::XiEditor* editor, int point, int tick, int value);
void fenwaro_edit_set_envelope(fenwaro::XiEditor* editor, int on, int sustainOn, int sustainPoint);
void fenwaro_edit_set_fadeout(fenwaro::XiEditor* editor, int fadeout);
// note 1 to 96 (the map's C-0 to B-7), sample from 0.
int fenwaro_edit_set_sample_of_note(fenwaro::XiEditor* editor, int note, int sample);

// The General MIDI name of a bank's program 0 to 255 (128 + k: drum key k), from the table the inspector
// uses: fenwaro_general_midi_name_size bytes of ASCII at the pointer (none for a program without a name).
const char* fenwaro_general_midi_name(int program0to255);
int fenwaro_general_midi_name_size(int program0to255);

}  // extern "C"
