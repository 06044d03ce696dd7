// The editor for the studio page: a few C functions over XiEdit, each edit
// checked there, so that the page holds no rules of the XI format of its own.

#include "edit/editor_entry.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "edit/xi_edit.h"
#include "midi/general_midi.h"

namespace fenwaro {

// What one handle owns. The edit is empty when the bytes were refused, and the message then says
// why. The description and written members keep the last results alive, because the C functions
// return bare pointers into them.
struct XiEditor {
    std::optional<XiEdit> edit;
    std::string message;
    std::string description;
    std::vector<std::uint8_t> written;
};

}  // namespace fenwaro

using fenwaro::XiEditor;

namespace {

// A kind outside 0 to 2 becomes 0, no loop, so the cast to LoopKind in fenwaro_edit_set_loop gets
// a number the page documents: 7 gives 0, 2 stays 2.
std::uint8_t clampedKind(int kind) { return static_cast<std::uint8_t>(kind < 0 || kind > 2 ? 0 : kind); }

// Programs from 128 up are drum keys counted from 0, so 163 asks for the name of drum key 35.
std::string_view generalMidiName(int program) {
    return program >= 128 ? fenwaro::generalMidiDrumName(program - 128) : fenwaro::generalMidiProgramName(program);
}

}  // namespace

extern "C" {

XiEditor* fenwaro_edit_open(const std::uint8_t* bytes, int size) {
    auto editor = std::make_unique<XiEditor>();
    // A negative size is read as no bytes; cast directly, it would become a huge length.
    editor->edit = fenwaro::XiEdit::read(std::span<const std::uint8_t>(bytes, size < 0 ? 0 : static_cast<std::size_t>(size)),
                                         editor->message);
    // Ownership passes to the caller even when the read failed, so a refused file also needs
    // fenwaro_edit_close.
    return editor.release();
}

// Takes back the editor that fenwaro_edit_open handed out, and ends it.
void fenwaro_edit_close(XiEditor* editor) { const std::unique_ptr<XiEditor> owned(editor); }

int fenwaro_edit_ready(const XiEditor* editor) { return editor->edit ? 1 : 0; }

const char* fenwaro_edit_message(const XiEditor* editor) { return editor->message.c_str(); }

const char* fenwaro_edit_describe(XiEditor* editor) {
    editor->description = editor->edit ? editor->edit->describe() : "null";
    return editor->description.c_str();
}

// Call this before fenwaro_edit_size, which reports the length of the bytes stored here: 0 before
// the first write, and the old length after edits until the next write.
const std::uint8_t* fenwaro_edit_write(XiEditor* editor) {
    editor->written = editor->edit ? editor->edit->bytes() : std::vector<std::uint8_t>{};
    return editor->written.data();
}

int fenwaro_edit_size(const XiEditor* editor) { return static_cast<int>(editor->written.size()); }

// The array's length is not returned: it is the "frames" number that fenwaro_edit_describe gives
// for the sample.
const float* fenwaro_edit_values(const XiEditor* editor, int sample) {
    if (!editor->edit || sample < 0 || sample >= editor->edit->sampleCount()) return nullptr;
    return editor->edit->values(sample).data();
}

// Without such a sample the frame comes back unchanged, as it does when the sample has no
// crossing.
int fenwaro_edit_zero_crossing(const XiEditor* editor, int sample, int frame) {
    if (!editor->edit || sample < 0 || sample >= editor->edit->sampleCount()) return frame;
    return editor->edit->zeroCrossingNear(sample, frame);
}

// The index is checked here because playedRate reads the sample with at(), which throws on a bad
// index.
double fenwaro_edit_rate(const XiEditor* editor, int sample, int key) {
    if (!editor->edit || sample < 0 || sample >= editor->edit->sampleCount()) return 0;
    return editor->edit->playedRate(sample, key);
}

// The sample index goes through unchecked, since XiEdit::setTuning refuses a bad one itself.
int fenwaro_edit_set_tuning(XiEditor* editor, int sample, int relativeNote, int finetune) {
    return editor->edit && editor->edit->setTuning(sample, relativeNote, finetune) ? 1 : 0;
}

int fenwaro_edit_set_loop(XiEditor* editor, int sample, int kind, int start, int length) {
    return editor->edit && editor->edit->setLoop(sample, static_cast<fenwaro::LoopKind>(clampedKind(kind)), start, length) ? 1 : 0;
}

int fenwaro_edit_set_envelope_point(XiEditor* editor, int point, int tick, int value) {
    return editor->edit && editor->edit->setEnvelopePoint(point, tick, value) ? 1 : 0;
}

void fenwaro_edit_set_envelope(XiEditor* editor, int on, int sustainOn, int sustainPoint) {
    if (editor->edit) editor->edit->setEnvelope(on != 0, sustainOn != 0, sustainPoint);
}

void fenwaro_edit_set_fadeout(XiEditor* editor, int fadeout) {
    if (editor->edit) editor->edit->setFadeout(fadeout);
}

int fenwaro_edit_set_sample_of_note(XiEditor* editor, int note, int sample) {
    return editor->edit && editor->edit->setSampleOfNote(note, sample) ? 1 : 0;
}

// Returned without a length, so pair it with fenwaro_general_midi_name_size for the same program
// instead of relying on a closing zero.
const char* fenwaro_general_midi_name(int program0to255) { return generalMidiName(program0to255).data(); }

int fenwaro_general_midi_name_size(int program0to255) { return static_cast<int>(generalMidiName(program0to255).size()); }

}  // extern "C"
