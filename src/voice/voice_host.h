#pragma once

#include "core/voice/recorder.h"

namespace quillet::voice {

// The app's recorder: GStreamer capture, pocketsphinx recognition, events to every window.
VoiceRecorder& app_recorder();

// At quit: a running session is thrown away (device released, recording deleted).
void cancel_recording_at_quit();

}  // namespace quillet::voice
