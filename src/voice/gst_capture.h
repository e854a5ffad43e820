#pragma once

#include <memory>

#include "core/voice/recorder.h"

namespace quillet::voice {

// The default input device through GStreamer (autoaudiosrc: PulseAudio or PipeWire), recorded
// as AAC in MP4 while a tap receives 32-bit float buffers. "no_mic" when no capture device is
// known. In test builds QUILLET_TEST_VOICE_SOURCE may name another source (a gst-launch
// description); release builds read no such setting.
Result<std::unique_ptr<Capture>> open_gst_capture();

}  // namespace quillet::voice
