#include "voice/voice_host.h"

#include "lib/events.h"
#include "shell/app_paths.h"
#include "voice/gst_capture.h"
#include "voice/sphinx_recognizer.h"

namespace quillet::voice {
namespace {

class AppVoiceSystem : public VoiceSystem {
 public:
  std::optional<std::string> cache_dir() override {
    std::string dir = shell::app_cache_dir();
    if (dir.empty()) return std::nullopt;
    return dir;
  }
  Result<std::unique_ptr<Capture>> open_capture() override { return open_gst_capture(); }
  std::unique_ptr<Recognizer> recognizer_for(const std::string& locale) override {
    return sphinx_recognizer_for(locale);
  }
  void emit(const std::string& event, std::string payload_json) override {
    // Posted to the main loop: the capture thread and the recogniser never wait for a window.
    emit_event(event, json::parse(payload_json));
  }
  std::chrono::nanoseconds monotonic() override { return SteadyClock::monotonic(); }
  std::int64_t wall_ms() override { return SteadyClock::wall_ms(); }
  void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                  std::chrono::nanoseconds deadline) override {
    SteadyClock::wait_until(cv, lock, deadline);
  }
};

}  // namespace

VoiceRecorder& app_recorder() {
  static AppVoiceSystem system;
  // Never destroyed: a worker may still be inside a command when the process exits.
  static VoiceRecorder* recorder = new VoiceRecorder(system);
  return *recorder;
}

void cancel_recording_at_quit() { app_recorder().cancel(); }

}  // namespace quillet::voice
