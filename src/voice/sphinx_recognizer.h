#pragma once

#include <memory>
#include <string>

#include "core/voice/recorder.h"

namespace quillet::voice {

// Live recognition with pocketsphinx and Debian's English model. Only "en-US" has a model: every
// other locale, a model that does not load, or a decoder still held by another session gives
// nothing (the session then records only). The decoder is loaded once per process.
std::unique_ptr<Recognizer> sphinx_recognizer_for(const std::string& locale);

}  // namespace quillet::voice
