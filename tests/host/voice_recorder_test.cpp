/*
 * Runs VoiceRecorder through whole sessions on a scripted system with a fake device, recogniser
 * and clock. FakeSystem hands out short-lived capture and recogniser objects, while what they do
 * is kept in Device and RecognizerScript, so a test can still look at it after a session has
 * ended. Audio flows from Device::feed through the tap the recorder left there, and text from
 * FakeTask::say through the recorder's handler. The effects are read back from the emitted events,
 * the files in the voice folder and the answers of start, stop and cancel.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <thread>

#include "core/voice/recorder.h"

namespace quillet::voice {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the test scripts: the tasks of the recogniser, kept after the session has gone.
struct FakeTask : RecognitionTask {
  ResultHandler handler;
  std::atomic<std::size_t> frames{0};
  // Atomic because a test may poll ended from one thread while stop sets it from another.
  std::atomic<bool> ended{false}, cancelled{false};
  // Given, the final result that follows the end of audio (from another thread, as a recogniser's
  // queue would deliver it).
  std::optional<std::string> final_after_end;
  std::vector<std::thread>* deliveries = nullptr;

  void append(const AudioBuffer& b) override { frames += b.frames; }
  void end_audio() override {
    ended = true;
    if (final_after_end) {
      // The thread uses this task after end_audio has returned. That works because the script
      // keeps the task alive and shut_down joins the thread.
      deliveries->emplace_back([this, text = *final_after_end] {
        std::this_thread::sleep_for(20ms);
        handler(RecognitionResult{text, true}, false);
      });
    }
  }
  void cancel() override { cancelled = true; }

  void say(const std::string& text, bool is_final = false) {
    handler(RecognitionResult{text, is_final}, false);
  }
  // No result and the failure flag set: the task ends without having said anything final.
  void fail() { handler(std::nullopt, true); }
};

struct RecognizerScript {
  std::mutex mutex;
  std::vector<std::shared_ptr<FakeTask>> tasks;
  bool no_task = false;
  std::optional<std::string> final_after_end;
  std::vector<std::thread> deliveries;
  std::atomic<int> shut_downs{0};

  // Answers null past the end, and hands out shared ownership so the task can be used after the
  // lock is released.
  std::shared_ptr<FakeTask> task(std::size_t k) {
    std::lock_guard lock(mutex);
    return k < tasks.size() ? tasks[k] : nullptr;
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return tasks.size();
  }
};

struct FakeRecognizer : Recognizer {
  explicit FakeRecognizer(RecognizerScript& s) : script(s) {}
  std::shared_ptr<RecognitionTask> start_task(ResultHandler handler) override {
    auto task = std::make_shared<FakeTask>();
    task->handler = std::move(handler);
    task->final_after_end = script.final_after_end;
    task->deliveries = &script.deliveries;
    std::lock_guard lock(script.mutex);
    // Listed before the no_task check, so the script also counts a task that the recorder never
    // gets.
    script.tasks.push_back(task);
    if (script.no_task) return nullptr;
    return task;
  }
  void shut_down() override {
    // Joining here means that no delivery is still running when shut_down returns. The list is not
    // cleared, so joinable lets a later shut_down pass over threads already joined.
    for (auto& t : script.deliveries)
      if (t.joinable()) t.join();
    ++script.shut_downs;
  }
  RecognizerScript& script;
};

// The device: a recording file with a few bytes, and a tap the test feeds.
struct Device {
  std::mutex mutex;
  Capture::Tap tap;
  // What start answers: a format for a working device, or an error word for one that fails.
  Result<InputFormat> start_answer = InputFormat{48000, 2};
  std::string open_failure;
  // When set, start waits for it (to let another start overtake).
  std::shared_future<void> hold_start;
  std::promise<void> start_reached;
  bool signal_start = false;
  int stops = 0;
  int finished_files = 0;

  void feed(const std::vector<float>& interleaved, unsigned channels = 2, double rate = 48000) {
    // Copies the tap under the lock and calls it outside, so the recorder's code never runs with
    // the device mutex held. Without a tap the buffer is dropped.
    Capture::Tap t;
    {
      std::lock_guard lock(mutex);
      t = tap;
    }
    // Frames count samples per channel: 8192 interleaved values in two channels are 4096 frames.
    if (t) t(AudioBuffer{interleaved.data(), interleaved.size() / channels, channels, rate});
  }
};

struct FakeCapture : Capture {
  explicit FakeCapture(Device& d) : device(d) {}
  Result<InputFormat> start(const std::string& path, Tap t) override {
    std::shared_future<void> hold;
    {
      std::lock_guard lock(device.mutex);
      // Takes the hold and clears it under the lock, so just the first start waits and one that
      // comes later runs straight through.
      hold = device.hold_start;
      device.hold_start = {};
      if (device.signal_start) {
        // A promise can be fulfilled only once, so the request is cleared before it is answered.
        device.signal_start = false;
        device.start_reached.set_value();
      }
    }
    // Waits without the lock; otherwise the other calls on the device would block until the
    // release.
    if (hold.valid()) hold.wait();
    // The file contains its own name, which lets a test prove which recording was handed back. It
    // is written even when the answer is an error, so a failed start leaves something the recorder
    // must clear away.
    std::ofstream(path, std::ios::binary) << "m4a:" << path.substr(path.rfind('/') + 1);
    std::lock_guard lock(device.mutex);
    if (device.start_answer) device.tap = std::move(t);
    return device.start_answer;
  }
  void stop(bool finish_file) override {
    std::lock_guard lock(device.mutex);
    // From here on, fed buffers go nowhere.
    device.tap = nullptr;
    ++device.stops;
    // Tells a stop that keeps the recording from one that throws it away.
    if (finish_file) ++device.finished_files;
  }
  Device& device;
};

class FakeSystem : public VoiceSystem {
 public:
  std::string cache;
  Device device;
  RecognizerScript script;
  std::atomic<std::int64_t> now_ns{1'000'000'000};
  std::atomic<std::int64_t> wall{1700000000000};
  std::mutex events_mutex;
  std::vector<std::pair<std::string, std::string>> events;

  std::optional<std::string> cache_dir() override { return cache; }
  Result<std::unique_ptr<Capture>> open_capture() override {
    if (!device.open_failure.empty()) return error_text(device.open_failure);
    return std::unique_ptr<Capture>(std::make_unique<FakeCapture>(device));
  }
  std::unique_ptr<Recognizer> recognizer_for(const std::string& locale) override {
    // The only locale with a recogniser. A session started with "en" gets one, while "ru" and
    // "de-DE" just record.
    if (locale != "en-US") return nullptr;
    return std::make_unique<FakeRecognizer>(script);
  }
  void emit(const std::string& event, std::string payload) override {
    std::lock_guard lock(events_mutex);
    events.emplace_back(event, std::move(payload));
  }
  std::chrono::nanoseconds monotonic() override { return std::chrono::nanoseconds(now_ns.load()); }
  // Moves on with each reading, so two sessions do not get the same file name; the first reading
  // is 1700000000000.
  std::int64_t wall_ms() override { return wall++; }
  // Each wait lets real time run a little and moves the test's clock on by 100 ms.
  void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                  std::chrono::nanoseconds deadline) override {
    cv.wait_for(lock, 2ms);
    // Capped at the deadline, so the clock lands on it exactly. A wait of 3 s takes 30 rounds of
    // 100 ms, well under a second of real time unless the machine is busy.
    now_ns = std::min<std::int64_t>(now_ns + 100'000'000, deadline.count());
  }

  void advance(std::chrono::nanoseconds by) { now_ns += by.count(); }
  std::vector<std::string> payloads(const std::string& name) {
    std::lock_guard lock(events_mutex);
    std::vector<std::string> out;
    for (const auto& [e, p] : events)
      if (e == name) out.push_back(p);
    return out;
  }
};

class VoiceSession : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quillet-voice-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base = pattern;
    // Only the base folder exists at this point; the cache and voice folders are left to the
    // recorder.
    sys.cache = (base / "cache").string();
    recorder = std::make_unique<VoiceRecorder>(sys);
  }
  void TearDown() override {
    // The recorder goes first, while the system it refers to and its files are still there.
    recorder.reset();
    fs::remove_all(base);
  }
  fs::path folder() const { return base / "cache/voice"; }
  std::set<std::string> files() const {
    std::set<std::string> out;
    // A folder not yet made counts as empty. Names of sub-folders are listed along with files.
    if (fs::exists(folder()))
      for (const auto& e : fs::directory_iterator(folder()))
        out.insert(e.path().filename().string());
    return out;
  }
  static json answer(const Outcome& o) { return json::parse(envelope_text(o))["value"]; }
  static std::string decoded(const std::string& b64) {
    gsize n = 0;
    // GLib allocates the bytes and reports their length separately; they must be given back with
    // g_free.
    guchar* bytes = g_base64_decode(b64.c_str(), &n);
    std::string out(reinterpret_cast<char*>(bytes), n);
    g_free(bytes);
    return out;
  }
  // 4096 stereo frames: channel 0 at `level`, channel 1 loud noise the copy must ignore.
  static std::vector<float> frames(float level, std::size_t n = 4096) {
    std::vector<float> x(2 * n);
    for (std::size_t k = 0; k < n; ++k) {
      x[2 * k] = level;
      x[2 * k + 1] = (k % 2) ? 0.9f : -0.9f;
    }
    return x;
  }

  fs::path base;
  FakeSystem sys;
  std::unique_ptr<VoiceRecorder> recorder;
};

TEST_F(VoiceSession, RecordsOnlyWithoutARecognizerAndHandsBackTheRecordingAndItsCopy) {
  const auto started = recorder->start("ru", true);
  ASSERT_TRUE(started) << started.error;
  EXPECT_EQ(answer(started), false);
  sys.device.feed(frames(0.25f));
  const auto stopped = recorder->stop();
  ASSERT_TRUE(stopped) << stopped.error;
  // Keys in their documented order.
  EXPECT_EQ(envelope_text(stopped).rfind(R"({"ok":true,"value":{"text":"","data":")", 0), 0u);
  const json value = answer(stopped);
  EXPECT_EQ(decoded(value["data"]), "m4a:1700000000000.m4a");
  EXPECT_EQ(value["pcm"], "1700000000000.wav");
  // The recording itself is deleted once its bytes are in the answer; the copy stays and is named
  // there.
  EXPECT_EQ(files(), std::set<std::string>{"1700000000000.wav"});
  // 1365 samples of channel 0 at 48 kHz, each 0.25 × 32767 rounded.
  EXPECT_EQ(fs::file_size(folder() / "1700000000000.wav"), 44u + 2 * 1365);
  std::ifstream wav(folder() / "1700000000000.wav", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(wav), {}};
  // 0.25 × 32767 = 8191.75 rounds to 8192 = 0x2000, stored as 00 20. The explicit length is needed
  // because the first byte is zero.
  for (std::size_t at = 44; at < bytes.size(); at += 2)  // channel 1's noise is left out
    ASSERT_EQ(bytes.substr(at, 2), std::string("\x00\x20", 2)) << at;
  EXPECT_TRUE(sys.payloads("voice-text").empty());
  EXPECT_EQ(sys.device.finished_files, 1);
  EXPECT_FALSE(recorder->recording());
}

TEST_F(VoiceSession, WithoutACopyAskedForStopAnswersNoPcm) {
  ASSERT_TRUE(recorder->start("de-DE", false));
  sys.device.feed(frames(0.1f));
  const json value = answer(recorder->stop());
  EXPECT_TRUE(value["pcm"].is_null());
  // With no copy made and the recording handed back, nothing stays in the folder.
  EXPECT_TRUE(files().empty());
}

TEST_F(VoiceSession, CommitsEndedTasksAndRestartsWhileActive) {
  ASSERT_EQ(answer(recorder->start("en", false)), true);
  auto first = sys.script.task(0);
  ASSERT_TRUE(first);
  sys.device.feed(frames(0.1f));
  EXPECT_EQ(first->frames, 4096u);

  first->say("hello");
  // A final result is trimmed and committed, and the next task is started before say returns, so
  // the count can be checked at once.
  first->say(" hello world ", true);
  ASSERT_EQ(sys.script.count(), 2u);
  auto second = sys.script.task(1);
  // An empty partial result still sends an event, with the committed text alone; hence "hello
  // world" appears twice below.
  second->say("");
  second->say("again");
  second->fail();  // commits "again" and says nothing itself
  ASSERT_EQ(sys.script.count(), 3u);
  sys.device.feed(frames(0.1f));
  // Audio goes to the current task only: the first stays at its 4096 frames while the third gets
  // the new buffer.
  EXPECT_EQ(first->frames, 4096u);
  EXPECT_EQ(sys.script.task(2)->frames, 4096u);
  EXPECT_EQ(sys.payloads("voice-text"),
            (std::vector<std::string>{R"("hello")", R"("hello world")", R"("hello world")",
                                      R"("hello world again")"}));
}

TEST_F(VoiceSession, StopWaitsForTheLastFinalResultWithoutStartingAnotherTask) {
  // Handed to each task as it is created, but sent only by a task whose end_audio is called.
  sys.script.final_after_end = "so far, the end";
  ASSERT_TRUE(recorder->start("en", false));
  sys.script.task(0)->say("first", true);
  sys.script.task(1)->say("so far");
  const auto before = sys.monotonic();
  const json value = answer(recorder->stop());
  // The final text replaces the partial "so far" instead of being added to it.
  EXPECT_EQ(value["text"], "first so far, the end") << value;
  // The delivery takes about 20 ms, roughly ten waits or 1 s on the test's clock, so stop returned
  // on the result and not on its deadline.
  EXPECT_LT(sys.monotonic() - before, 3s);
  EXPECT_EQ(sys.script.count(), 2u);
  EXPECT_TRUE(sys.script.task(1)->ended);
  EXPECT_TRUE(sys.script.task(1)->cancelled);
  EXPECT_EQ(sys.script.shut_downs, 1);
}

TEST_F(VoiceSession, StopGivesUpOnTheFinalResultAfterThreeSeconds) {
  ASSERT_TRUE(recorder->start("en", false));
  auto task = sys.script.task(0);
  task->say("first", true);
  // No final result follows this one, so stop has to run into its deadline and keep the partial
  // text.
  sys.script.task(1)->say("and the last words");
  const auto before = sys.monotonic();
  const json value = answer(recorder->stop());
  const auto waited = sys.monotonic() - before;
  // Together the two bounds ask for exactly 3 s, which the fake clock can deliver because it stops
  // at the deadline.
  EXPECT_GE(waited, 3s);
  EXPECT_LE(waited, 3s);  // the deadline is not overrun
  EXPECT_EQ(value["text"], "first and the last words");
  EXPECT_TRUE(sys.script.task(1)->cancelled);
}

TEST_F(VoiceSession, AFinalResultAfterTheEndOfAudioCommitsButStartsNoTask) {
  ASSERT_TRUE(recorder->start("en", false));
  auto task = sys.script.task(0);
  task->say("draft");
  // Spins until the audio has ended, so the final result cannot arrive before stop is under way.
  std::thread late([&] {
    while (!task->ended) std::this_thread::sleep_for(1ms);
    task->say("draft done", true);
  });
  const json value = answer(recorder->stop());
  late.join();
  EXPECT_EQ(value["text"], "draft done");
  EXPECT_EQ(sys.script.count(), 1u);
}

TEST_F(VoiceSession, WhenTheRecognizerStartsNoTaskItRecordsOnAndStopDoesNotWait) {
  sys.script.no_task = true;
  // The answer says that a recogniser exists for the language, even though it gave no task.
  ASSERT_EQ(answer(recorder->start("en", false)), true);
  sys.device.feed(frames(0.1f));
  const auto before = sys.monotonic();
  const json value = answer(recorder->stop());
  // The fake clock moves only through waits and advance, so an unchanged time proves that stop did
  // not wait.
  EXPECT_EQ(sys.monotonic(), before);
  EXPECT_EQ(value["text"], "");
  EXPECT_EQ(decoded(value["data"]), "m4a:1700000000000.m4a");
}

TEST_F(VoiceSession, CancelThrowsEverythingAwayAndLateResultsAreIgnored) {
  std::ofstream(base / "x") << "";
  ASSERT_TRUE(recorder->start("en", true));
  auto task = sys.script.task(0);
  task->say("abc");
  sys.device.feed(frames(0.3f));
  EXPECT_EQ(answer(recorder->cancel()), nullptr);
  EXPECT_TRUE(task->cancelled);
  EXPECT_EQ(sys.device.finished_files, 0);
  EXPECT_TRUE(files().empty());
  // Counted after the cancel, so an event sent by the late result would show as a difference.
  const auto texts = sys.payloads("voice-text").size();
  // The script still holds the task and its handler, so the call is possible; the handler must
  // find no session and do nothing.
  task->say("abc def", true);  // the session is gone
  EXPECT_EQ(sys.payloads("voice-text").size(), texts);
  EXPECT_EQ(sys.script.count(), 1u);
  // Nothing left to stop or cancel.
  EXPECT_EQ(recorder->stop().error, "failed");
  EXPECT_EQ(answer(recorder->cancel()), nullptr);
}

TEST_F(VoiceSession, ASecondStartIsBusyAndLeavesTheSessionRunning) {
  ASSERT_TRUE(recorder->start("ru", false));
  EXPECT_EQ(recorder->start("ru", false).error, "busy");
  EXPECT_TRUE(recorder->recording());
  // A start empties the folder, so the first session's file still being there shows that the
  // second was turned away before that step.
  EXPECT_EQ(files(), std::set<std::string>{"1700000000000.m4a"});
  sys.device.feed(frames(0.1f));
  EXPECT_TRUE(recorder->stop());
}

TEST_F(VoiceSession, AStartWhileAnotherSetsUpIsBusyAndTouchesNothing) {
  std::promise<void> release;
  {
    std::lock_guard lock(sys.device.mutex);
    sys.device.hold_start = release.get_future().share();
    sys.device.signal_start = true;
  }
  auto reached = sys.device.start_reached.get_future();
  auto slow = std::async(std::launch::async, [&] { return recorder->start("en", true); });
  // From here the slow start is inside the device's start, with its session claimed but not yet
  // recording.
  reached.wait();
  EXPECT_EQ(recorder->start("ru", false).error, "busy");  // the slow start's file is kept
  release.set_value();
  ASSERT_TRUE(slow.get());
  // The refused start must not stop a device that belongs to the other one.
  EXPECT_EQ(sys.device.stops, 0);
  EXPECT_EQ(files(), std::set<std::string>{"1700000000000.m4a"});
  sys.device.feed(frames(0.1f));
  const json value = answer(recorder->stop());
  EXPECT_EQ(decoded(value["data"]), "m4a:1700000000000.m4a");
}

// Two starts let go at the same moment: one records, the other is busy, and the winner's file is
// the one recording and the one handed back, whichever thread won.
TEST_F(VoiceSession, TwoStartsReleasedTogetherLeaveTheWinnersRecording) {
  // A race can come out right by luck, so it is run many times.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::promise<void> go;
    const std::shared_future<void> together = go.get_future().share();
    auto start = [&] {
      together.wait();
      return recorder->start("ru", false);
    };
    auto first = std::async(std::launch::async, start);
    auto second = std::async(std::launch::async, start);
    go.set_value();
    const Outcome a = first.get(), b = second.get();
    // Exactly one of the two succeeds.
    ASSERT_NE(a.ok, b.ok);
    EXPECT_EQ((a.ok ? b : a).error, "busy");
    const auto recorded = files();
    ASSERT_EQ(recorded.size(), 1u);
    const json value = answer(recorder->stop());
    // The name differs from round to round as the wall clock moves on, so the content is compared
    // with the file that was found.
    EXPECT_EQ(decoded(value["data"]), "m4a:" + *recorded.begin());
  }
}

TEST_F(VoiceSession, StartEmptiesTheFolderOfEarlierSessionsButKeepsSubFolders) {
  fs::create_directories(folder() / "kept");
  std::ofstream(folder() / "1.wav") << "old";
  std::ofstream(folder() / "2.m4a") << "old";
  ASSERT_TRUE(recorder->start("ru", true));
  // Old files go when a session starts, not when one stops, so a copy stays readable until the
  // next start.
  EXPECT_EQ(files(), (std::set<std::string>{"1700000000000.m4a", "kept"}));
  recorder->stop();
  EXPECT_EQ(files(), (std::set<std::string>{"1700000000000.wav", "kept"}));
}

TEST_F(VoiceSession, DeviceFailuresLeaveNoRecordingBehind) {
  std::ofstream(fs::path(sys.cache).parent_path() / "marker") << "";
  fs::create_directories(folder());
  std::ofstream(folder() / "1.wav") << "old";
  sys.device.open_failure = "no_mic";
  EXPECT_EQ(recorder->start("en", true).error, "no_mic");
  EXPECT_EQ(files(), std::set<std::string>{"1.wav"});  // nothing touched before the device check
  // The recogniser was obtained before the device failed, and it has to be shut down although no
  // session came about.
  EXPECT_EQ(sys.script.shut_downs, 1);

  sys.device.open_failure.clear();
  // These failures come later, after the folder was emptied and the new file written, so both the
  // old copy and the half-made recording must be gone.
  for (const char* word : {"no_mic", "mic_denied"}) {
    sys.device.start_answer = error_text(word);
    EXPECT_EQ(recorder->start("en", true).error, word);
    EXPECT_TRUE(files().empty()) << word;
    EXPECT_FALSE(recorder->recording());
  }
  // The device starts but reports a rate of zero, which counts as having no microphone.
  sys.device.start_answer = InputFormat{0, 2};
  EXPECT_EQ(recorder->start("ru", true).error, "no_mic");
  EXPECT_TRUE(files().empty());
}

TEST_F(VoiceSession, AnUncreatableFolderFails) {
  std::ofstream(base / "file") << "";
  // A regular file stands where the cache folder should be, so no folder can be made below it.
  sys.cache = (base / "file").string();
  EXPECT_EQ(recorder->start("ru", false).error, "failed");
  EXPECT_FALSE(recorder->recording());
}

TEST_F(VoiceSession, LevelsFollowBuffersAtMostEvery90Milliseconds) {
  ASSERT_TRUE(recorder->start("ru", false));
  // Each pair is the delay before a buffer and its level; the buffers arrive at 50, 90, 140, 180
  // and 180 ms.
  const std::pair<std::chrono::milliseconds, float> buffers[] = {
      {50ms, 0.0625f}, {40ms, 0.0625f}, {50ms, 0.01f}, {40ms, 0.2f}, {0ms, 0.0f}};
  for (const auto& [after, level] : buffers) {
    sys.advance(after);
    sys.device.feed(frames(level, 512));
  }
  // At 90 ms (RMS 0.0625 → 0.5) and at 180 ms (0.2 → 1); the rest fall inside the window.
  EXPECT_EQ(sys.payloads("voice-level"), (std::vector<std::string>{"0.5", "1"}));
  recorder->cancel();
}

TEST_F(VoiceSession, BuffersWithoutFramesAreSkipped) {
  ASSERT_TRUE(recorder->start("ru", true));
  // Opens the level gate, so a missing level can be due only to the empty buffer.
  sys.advance(1s);
  sys.device.feed({});
  EXPECT_TRUE(sys.payloads("voice-level").empty());
  const json value = answer(recorder->stop());
  // Just the header: the empty buffer added no sample to the copy.
  EXPECT_EQ(fs::file_size(folder() / value["pcm"].get<std::string>()), 44u);
}

}  // namespace
}  // namespace quillet::voice
