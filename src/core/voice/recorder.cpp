/*
 * Runs one voice recording at a time, from opening the capture to an answer with transcript, audio
 * and an optional WAV copy. Each audio buffer goes to the recogniser, into the 16 kHz copy and
 * into a level event; results come back through a handler that commits finished text and starts
 * the next task. The session sits in a slot that stop and cancel empty under its mutex, so just
 * one of them ends it. Transcript, copy and level gate each have their own mutex, because
 * callbacks and the caller's thread meet there.
 */
#include "core/voice/recorder.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/fd.h"

namespace quillet::voice {
namespace {

// Guarded by transcript_mutex. `committed` gathers the text of ended tasks and `pending` holds the
// latest text of the running one.
struct TranscriptState {
  std::string committed;
  std::string pending;
  // Where the tap appends audio; the task whose results are awaited. The same object while a
  // task runs, but stop takes the request away first (end of audio) and the task later.
  std::shared_ptr<RecognitionTask> request;
  std::shared_ptr<RecognitionTask> task;
  // Turns false when the audio ends, after which no further task is installed.
  bool active = true;
  // Set when the current task has given its last result or failed; installing a new task clears
  // it.
  bool final = false;
};

// The part of a session that the tap and the result handler reach, through weak references.
struct VoiceShared {
  // The 16000 is provisional and gives a step of 1.0 until the first buffer brings the real rate.
  VoiceShared(VoiceSystem& s, bool keep_pcm, std::unique_ptr<Recognizer> r)
      : system(s), capture(make_pcm_capture(keep_pcm, 16000.0)), recognizer(std::move(r)) {}

  // Held by reference, so the system must outlive every session.
  VoiceSystem& system;

  std::mutex transcript_mutex;
  // Signalled after every recognition callback.
  std::condition_variable transcript_changed;
  TranscriptState transcript;

  // Keeps a buffer being resampled apart from stop, which takes the samples out to write them.
  std::mutex capture_mutex;
  PcmCapture capture;
  // The device's rate is known from its first buffer; the copy's step is set then.
  bool capture_rate_known = false;

  // Set once, before any callback can run.
  const std::unique_ptr<Recognizer> recognizer;
};

// What the capture callback owns. The session is reached weakly, so a buffer that arrives after
// its end finds nothing and is dropped.
struct TapContext {
  TapContext(std::weak_ptr<VoiceShared> s, std::chrono::nanoseconds installed_at)
      : shared(std::move(s)), gate(installed_at) {}
  std::weak_ptr<VoiceShared> shared;
  std::mutex level_mutex;
  LevelGate gate;
  // Channel 0 of the current buffer; the capture thread's own.
  std::vector<float> channel0;
};

void start_recognition_task(const std::shared_ptr<VoiceShared>& shared);

// A result replaces the pending text. When the task ends, by a final result or an error, that text
// joins the committed part: "hello" and "world" become "hello world". A new task then follows if
// audio still runs, so dictation can outlast a single task.
void on_recognition_result(const std::weak_ptr<VoiceShared>& weak,
                           const std::optional<RecognitionResult>& result, bool error) {
  const auto shared = weak.lock();
  if (!shared) return;
  std::unique_lock lock(shared->transcript_mutex);
  auto& t = shared->transcript;
  if (result) {
    t.pending = result->text;
    // Emitted under the lock, so events leave in the order in which the texts were stored.
    shared->system.emit("voice-text", dump_json(json(join_transcript(t.committed, t.pending))));
    if (result->is_final) t.final = true;
  }
  if (error) t.final = true;
  if (!t.final) {
    lock.unlock();
    shared->transcript_changed.notify_all();
    return;
  }
  const std::string ended = std::move(t.pending);
  t.pending.clear();
  t.committed = join_transcript(t.committed, ended);
  const bool active = t.active;
  // Released before the next task starts, because start_recognition_task locks the same mutex and
  // would deadlock.
  lock.unlock();
  shared->transcript_changed.notify_all();
  if (active) start_recognition_task(shared);
}

// The task is made without holding the lock, since its handler needs it; `active` is therefore
// checked afterwards. The handler holds a weak reference, as a strong one would tie the recogniser
// and its owner into a cycle.
void start_recognition_task(const std::shared_ptr<VoiceShared>& shared) {
  if (!shared->recognizer) return;
  std::weak_ptr<VoiceShared> weak = shared;
  auto task = shared->recognizer->start_task(
      [weak](const std::optional<RecognitionResult>& result, bool error) {
        on_recognition_result(weak, result, error);
      });
  std::unique_lock lock(shared->transcript_mutex);
  auto& t = shared->transcript;
  if (!t.active) {
    // Stop ended the audio while this task was being made: it would never hear an end of
    // audio, and stop would wait for it in vain.
    if (task) task->cancel();
    return;
  }
  t.final = false;
  // Without a task there is nothing to feed or to wait for: the session records on.
  t.request = task;
  t.task = std::move(task);
}

void on_audio_buffer(TapContext& ctx, const AudioBuffer& buffer) {
  const auto shared = ctx.shared.lock();
  if (!shared) return;
  std::shared_ptr<RecognitionTask> request;
  {
    // Only the pointer is copied under the lock. The copy keeps the task alive during append even
    // if stop drops the request meanwhile.
    std::lock_guard lock(shared->transcript_mutex);
    request = shared->transcript.request;
  }
  if (request) request->append(buffer);

  // The level divides by the number of samples, so an empty buffer must not go further.
  if (buffer.frames == 0 || buffer.data == nullptr || buffer.channels == 0) return;
  ctx.channel0.resize(buffer.frames);
  // Samples are interleaved by frame: with two channels, frame 3 of channel 0 is data[6].
  for (std::size_t k = 0; k < buffer.frames; ++k)
    ctx.channel0[k] = buffer.data[k * buffer.channels];

  {
    std::lock_guard lock(shared->capture_mutex);
    if (!shared->capture_rate_known) {
      shared->capture.step = buffer.rate / 16000.0;
      shared->capture_rate_known = true;
    }
    capture_pcm16k(shared->capture, ctx.channel0);
  }
  std::lock_guard lock(ctx.level_mutex);
  if (!ctx.gate.due(shared->system.monotonic())) return;
  shared->system.emit("voice-level", level_json(voice_level(ctx.channel0)));
}

// Ends recognition for good: no task is left and no handler runs once this returns.
void discard(VoiceShared& shared) {
  {
    std::lock_guard lock(shared.transcript_mutex);
    shared.transcript.active = false;
    shared.transcript.request.reset();
    if (auto task = std::move(shared.transcript.task)) task->cancel();
  }
  // Called after the lock is released, because a handler still under way may be waiting for it.
  if (shared.recognizer) shared.recognizer->shut_down();
}

// The names are collected first, so the folder does not change while it is being read. A folder
// that cannot be opened, such as one not made yet, is passed over.
void empty_folder(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  // Files only: a sub-folder someone put there stays.
  for (const auto& name : names) ::unlink((folder + "/" + name).c_str());
}

// Creates each prefix in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the leading
// slash. EEXIST also comes up for a plain file, hence the final check that the path is a folder.
bool make_folders(const std::string& folder) {
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty file gives an empty string; nothing is returned only when opening or reading fails.
std::optional<std::string> read_whole(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return std::nullopt;
  std::string bytes;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = text;
  g_free(text);
  return out;
}

}  // namespace

// Holds the lasting strong reference to the shared part; once the session goes, the weak
// references in tap and handlers run out.
struct VoiceRecorder::Session {
  std::string path;
  std::unique_ptr<Capture> capture;
  std::shared_ptr<VoiceShared> shared;
  std::shared_ptr<TapContext> tap;
};

namespace {

// The request stays in place until the capture has stopped, so buffers delivered up to then still
// reach the recogniser. The task itself is left, for stop to await its last result or cancel to
// drop it.
void stop_audio_capture(VoiceRecorder::Session& session, bool finish_file) {
  session.capture->stop(finish_file);
  std::lock_guard lock(session.shared->transcript_mutex);
  session.shared->transcript.active = false;
  if (auto request = std::move(session.shared->transcript.request)) request->end_audio();
}

}  // namespace

std::chrono::nanoseconds SteadyClock::monotonic() {
  return std::chrono::steady_clock::now().time_since_epoch();
}

std::int64_t SteadyClock::wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The deadline must come from monotonic(), which counts on the same clock. The wait can end early,
// so callers check their condition again.
void SteadyClock::wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                             std::chrono::nanoseconds deadline) {
  cv.wait_until(lock, std::chrono::steady_clock::time_point(deadline));
}

VoiceRecorder::VoiceRecorder(VoiceSystem& system) : system_(system) {}

// Ends a running session as a cancel does, so its recording file is removed too.
VoiceRecorder::~VoiceRecorder() { cancel(); }

// Still false while start is setting up, since the slot is filled at its very end.
bool VoiceRecorder::recording() {
  std::lock_guard lock(slot_mutex_);
  return slot_ != nullptr;
}

Outcome VoiceRecorder::start(const std::string& language, bool keep_pcm) {
  {
    // The start holds the slot from here on: a second start while this one sets up would empty
    // the recording folder under it (and could pick the same file name).
    std::lock_guard lock(slot_mutex_);
    if (slot_ || starting_) return failure(kBusy);
    starting_ = true;
  }
  struct Release {
    VoiceRecorder& recorder;
    ~Release() {
      std::lock_guard lock(recorder.slot_mutex_);
      recorder.starting_ = false;
    }
  } release{*this};
  // The desktop has no permission prompts: access is the sound server's business, and a
  // refusal shows up when the capture starts.
  std::unique_ptr<Recognizer> recognizer = system_.recognizer_for(recognition_locale(language));
  // Early returns must shut the recogniser down by hand until VoiceShared takes it over; from then
  // on discard does it.
  auto closing = [&] {
    if (recognizer) recognizer->shut_down();
  };

  auto opened = system_.open_capture();
  if (!opened) {
    closing();
    return failure(opened.error);
  }
  std::unique_ptr<Capture> capture = std::move(opened.value);

  const auto cache = system_.cache_dir();
  if (!cache) {
    closing();
    return failure(kFailed);
  }
  const std::string folder = *cache + "/voice";
  empty_folder(folder);
  if (!make_folders(folder)) {
    closing();
    return failure(kFailed);
  }

  // A clock set before 1970 counts as 0, which keeps a minus sign out of the file name.
  const std::int64_t ms = std::max<std::int64_t>(system_.wall_ms(), 0);
  const std::string path = folder + "/" + std::to_string(ms) + ".m4a";
  {
    // Creates the file empty, so a folder that cannot be written to is noticed before the capture
    // starts.
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!file.valid()) {
      closing();
      return failure(kFailed);
    }
  }

  auto shared = std::make_shared<VoiceShared>(system_, keep_pcm, std::move(recognizer));
  // Started before the capture, so the first buffer already finds a request to feed.
  start_recognition_task(shared);

  auto tap = std::make_shared<TapContext>(shared, system_.monotonic());
  auto started = capture->start(path, [tap](const AudioBuffer& b) { on_audio_buffer(*tap, b); });
  // Undoes what is set up by now. The capture is stopped only if it did start, and its file is not
  // finished because it is deleted next.
  auto give_up = [&](const std::string& word, bool capture_running) {
    if (capture_running) capture->stop(false);
    ::unlink(path.c_str());
    discard(*shared);
    return failure(word);
  };
  if (!started) return give_up(started.error.message, false);
  if (!(started->rate > 0) || started->channels == 0) return give_up(kNoMic, true);

  const bool live = shared->recognizer != nullptr;
  auto session = std::make_unique<Session>(Session{path, std::move(capture), shared, tap});
  // Declared after `release`, so it is unlocked first on return; otherwise clearing starting_
  // would lock the same mutex twice.
  std::lock_guard lock(slot_mutex_);
  slot_ = std::move(session);
  return success(live);
}

Outcome VoiceRecorder::stop() {
  std::unique_ptr<Session> session;
  {
    std::lock_guard lock(slot_mutex_);
    // Moving the session out empties the slot, so a second stop fails at once and the long wait
    // below runs without slot_mutex_.
    session = std::move(slot_);
  }
  if (!session) return failure(kFailed);
  stop_audio_capture(*session, true);

  VoiceShared& shared = *session->shared;
  std::string text;
  {
    std::unique_lock lock(shared.transcript_mutex);
    auto& t = shared.transcript;
    if (t.task) {
      // The wait gives up transcript_mutex, which lets the handler store the last result and set
      // `final`. Past the deadline the text received so far is used.
      const auto deadline = system_.monotonic() + kFinalResultWait;
      while (!t.final && system_.monotonic() < deadline)
        system_.wait_until(shared.transcript_changed, lock, deadline);
      auto task = std::move(t.task);
      task->cancel();
    }
    // After a final result the pending part is empty and already committed; after a timeout it
    // still holds the last partial text, so joining both covers either case.
    text = join_transcript(t.committed, t.pending);
  }

  const auto bytes = read_whole(session->path);
  if (!bytes) {
    discard(shared);
    return failure(kFailed);
  }
  ::unlink(session->path.c_str());

  std::optional<std::string> pcm;
  {
    // Taken in case a buffer is still being added to the copy.
    std::lock_guard lock(shared.capture_mutex);
    pcm = write_pcm_wav(shared.capture, session->path);
  }
  // Base64 has no characters that JSON must escape, so it goes in directly, unlike the text and
  // the file name.
  std::string answer = "{\"text\":" + dump_json(json(text)) + ",\"data\":\"" + base64(*bytes) +
                       "\",\"pcm\":" + (pcm ? dump_json(json(*pcm)) : std::string("null")) + "}";
  discard(shared);
  return success_text(std::move(answer));
}

// Succeeds even when nothing is being recorded. Unlike stop, it drops the task without waiting for
// a last result and deletes the recording unread.
Outcome VoiceRecorder::cancel() {
  std::unique_ptr<Session> session;
  {
    std::lock_guard lock(slot_mutex_);
    session = std::move(slot_);
  }
  if (!session) return success(nullptr);
  stop_audio_capture(*session, false);
  {
    std::lock_guard lock(session->shared->transcript_mutex);
    if (auto task = std::move(session->shared->transcript.task)) task->cancel();
  }
  ::unlink(session->path.c_str());
  discard(*session->shared);
  return success(nullptr);
}

}  // namespace quillet::voice
