#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/result.h"
#include "core/voice/live_text.h"
#include "core/voice/pcm16k.h"

namespace quillet::voice {

// The failure words of the voice commands.
inline constexpr const char* kBusy = "busy";
inline constexpr const char* kMicDenied = "mic_denied";
inline constexpr const char* kNoMic = "no_mic";
inline constexpr const char* kFailed = "failed";

// One buffer from the capture device: `frames` frames of `channels` interleaved 32-bit floats.
struct AudioBuffer {
  const float* data = nullptr;
  std::size_t frames = 0;
  unsigned channels = 0;
  double rate = 0;
};

struct InputFormat {
  double rate = 0;
  unsigned channels = 0;
};

struct RecognitionResult {
  std::string text;
  bool is_final = false;
};

// Called for every result of a task, partial or final, and once for an error (no result then).
// May run on any thread but never two at once for one session.
using ResultHandler =
    std::function<void(const std::optional<RecognitionResult>& result, bool error)>;

// One recognition task and the request that feeds it.
class RecognitionTask {
 public:
  virtual ~RecognitionTask() = default;
  // From the capture thread; must not wait for the recogniser.
  virtual void append(const AudioBuffer& buffer) = 0;
  // No more audio: the task gives its final result (or an error) soon.
  virtual void end_audio() = 0;
  // The task ends without a further result.
  virtual void cancel() = 0;
};

// The live recogniser of one session; its results arrive on a queue of its own.
class Recognizer {
 public:
  virtual ~Recognizer() = default;
  // A new task whose results go to `handler`; null when the recogniser cannot start one.
  virtual std::shared_ptr<RecognitionTask> start_task(ResultHandler handler) = 0;
  // Ends the session's queue: once this returns, no handler runs any more.
  virtual void shut_down() = 0;
};

// The device side of one session: the recording file and the tap.
class Capture {
 public:
  using Tap = std::function<void(const AudioBuffer&)>;
  virtual ~Capture() = default;
  // Starts recording AAC in MP4 to `path` and feeding `tap` from the capture thread. Answers once
  // the device delivers, with its format, or with "no_mic", "mic_denied" or "failed" (then
  // nothing is left running).
  virtual Result<InputFormat> start(const std::string& path, Tap tap) = 0;
  // Releases the device; the tap is not called any more once this returns. With `finish_file`
  // the recording is completed first (bounded in time), else it is abandoned.
  virtual void stop(bool finish_file) = 0;
};

// What the recorder needs from the system.
class VoiceSystem {
 public:
  virtual ~VoiceSystem() = default;
  // The app's cache folder; nothing when it cannot be resolved.
  virtual std::optional<std::string> cache_dir() = 0;
  // A capture for the default input device: "no_mic" without one.
  virtual Result<std::unique_ptr<Capture>> open_capture() = 0;
  // The recogniser for a locale; null when there is none.
  virtual std::unique_ptr<Recognizer> recognizer_for(const std::string& locale) = 0;
  // Sends an event with its JSON payload text to every window, without blocking.
  virtual void emit(const std::string& event, std::string payload_json) = 0;
  virtual std::chrono::nanoseconds monotonic() = 0;
  // Milliseconds since the Unix epoch.
  virtual std::int64_t wall_ms() = 0;
  // Waits on `cv` with `lock` held until woken or `monotonic()` reaches `deadline`.
  virtual void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                          std::chrono::nanoseconds deadline) = 0;
};

// The system's clock and waits, for the real app.
class SteadyClock {
 public:
  static std::chrono::nanoseconds monotonic();
  static std::int64_t wall_ms();
  static void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                         std::chrono::nanoseconds deadline);
};

inline constexpr auto kFinalResultWait = std::chrono::seconds(3);

// The process's one recording session and its three commands. Each command blocks (it runs on
// a worker) and is safe to call from any thread.
class VoiceRecorder {
 public:
  explicit VoiceRecorder(VoiceSystem& system);
  ~VoiceRecorder();

  // true when live recognition runs, false when the session records only.
  Outcome start(const std::string& language, bool keep_pcm);
  // {"text", "data", "pcm"} in that order.
  Outcome stop();
  Outcome cancel();

  bool recording();

  struct Session;

 private:
  VoiceSystem& system_;
  std::mutex slot_mutex_;
  std::unique_ptr<Session> slot_;
  // A start is setting up a session: other starts are busy until it is in the slot or gone.
  bool starting_ = false;
};

}  // namespace quillet::voice
