#include "voice/sphinx_recognizer.h"

#include <pocketsphinx.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace quillet::voice {
namespace {

constexpr const char* kModelDir = "/usr/share/pocketsphinx/model/en-us";

// The process's decoder: loading the model takes a second and some 30 MB, so it is made once and
// lent to one session at a time.
struct Decoder {
  ps_decoder_t* ps = nullptr;
  std::atomic<bool> lent{false};
};

Decoder* english_decoder() {
  static Decoder* decoder = []() -> Decoder* {
    const std::string model = kModelDir;
    const std::string hmm = model + "/en-us", lm = model + "/en-us.lm.bin",
                      dict = model + "/cmudict-en-us.dict";
    // Live dictation must cost well under half a core: capping the active HMMs and word exits
    // per frame halves the decoder's CPU time on the English model, while the second pass
    // (fwdflat) that recovers most of the lost accuracy stays on.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(),
                                   "-dict", dict.c_str(), "-maxhmmpf", "3000", "-maxwpf", "10",
                                   "-logfn", "/dev/null", nullptr);
    if (config == nullptr) return nullptr;
    ps_decoder_t* ps = ps_init(config);
    cmd_ln_free_r(config);
    if (ps == nullptr) return nullptr;
    auto* d = new Decoder;
    d->ps = ps;
    return d;
  }();
  return decoder;
}

class SphinxSession;

class SphinxTask : public RecognitionTask, public std::enable_shared_from_this<SphinxTask> {
 public:
  SphinxTask(SphinxSession& session, ResultHandler handler)
      : session_(session), handler_(std::move(handler)) {}
  void append(const AudioBuffer& buffer) override;
  void end_audio() override;
  void cancel() override { cancelled_ = true; }

  bool cancelled() const { return cancelled_; }
  void deliver(const std::optional<RecognitionResult>& result, bool error) {
    handler_(result, error);
  }

  // The worker's own view of the task.
  bool ended = false;

 private:
  SphinxSession& session_;
  ResultHandler handler_;
  std::atomic<bool> cancelled_{false};
  // The tap's 16 kHz copy for the decoder; only the capture thread touches it.
  PcmCapture resampler_ = make_pcm_capture(false, 16000.0);
  bool rate_known_ = false;
  std::vector<float> channel0_;
};

// One session's recogniser: a worker thread that decodes the queued audio of its tasks in order
// and delivers their results. Each task is one utterance: it ends when speech stops or the audio
// ends.
class SphinxSession : public Recognizer {
 public:
  explicit SphinxSession(Decoder& decoder) : decoder_(decoder), worker_([this] { run(); }) {}
  ~SphinxSession() override { shut_down(); }

  std::shared_ptr<RecognitionTask> start_task(ResultHandler handler) override {
    return std::make_shared<SphinxTask>(*this, std::move(handler));
  }

  void shut_down() override {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ && !worker_.joinable()) return;
      stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) {
      if (worker_.get_id() == std::this_thread::get_id())
        worker_.detach();
      else
        worker_.join();
    }
    decoder_.lent = false;
  }

  void push(std::shared_ptr<SphinxTask> task, std::vector<std::int16_t> samples, bool end) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      queue_.push_back(Item{std::move(task), std::move(samples), end});
    }
    wake_.notify_one();
  }

 private:
  struct Item {
    std::shared_ptr<SphinxTask> task;
    std::vector<std::int16_t> samples;
    bool end = false;
  };

  void run() {
    for (;;) {
      Item item;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) break;
        item = std::move(queue_.front());
        queue_.pop_front();
      }
      handle(item);
    }
    close_utterance();
  }

  void close_utterance() {
    if (in_utterance_) ps_end_utt(decoder_.ps);
    in_utterance_ = false;
  }

  std::string hypothesis() {
    std::int32_t score = 0;
    const char* hyp = ps_get_hyp(decoder_.ps, &score);
    return hyp ? hyp : "";
  }

  void finish(SphinxTask& task) {
    close_utterance();
    task.ended = true;
    task.deliver(RecognitionResult{hypothesis(), true}, false);
  }

  void handle(Item& item) {
    SphinxTask& task = *item.task;
    if (task.cancelled()) {
      if (current_ == item.task) close_utterance();
      return;
    }
    // Audio appended to a task that has ended is not recognised.
    if (task.ended) return;
    if (current_ != item.task) {
      close_utterance();
      current_ = item.task;
      last_partial_.clear();
      was_in_speech_ = false;
    }
    if (item.end) {
      if (in_utterance_) {
        finish(task);
      } else {
        task.ended = true;
        task.deliver(RecognitionResult{"", true}, false);
      }
      return;
    }
    if (!in_utterance_) {
      if (ps_start_utt(decoder_.ps) < 0) {
        task.ended = true;
        task.deliver(std::nullopt, true);
        return;
      }
      in_utterance_ = true;
    }
    if (ps_process_raw(decoder_.ps, item.samples.data(), item.samples.size(), FALSE, FALSE) < 0) {
      close_utterance();
      task.ended = true;
      task.deliver(std::nullopt, true);
      return;
    }
    const bool in_speech = ps_get_in_speech(decoder_.ps) != 0;
    if (was_in_speech_ && !in_speech) {
      finish(task);
      return;
    }
    was_in_speech_ = in_speech;
    std::string partial = hypothesis();
    if (!partial.empty() && partial != last_partial_) {
      last_partial_ = partial;
      task.deliver(RecognitionResult{std::move(partial), false}, false);
    }
  }

  Decoder& decoder_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> queue_;
  bool stopping_ = false;
  // The worker's state.
  std::shared_ptr<SphinxTask> current_;
  bool in_utterance_ = false;
  bool was_in_speech_ = false;
  std::string last_partial_;
  std::thread worker_;
};

void SphinxTask::append(const AudioBuffer& buffer) {
  if (buffer.frames == 0 || buffer.data == nullptr || buffer.channels == 0 || cancelled_) return;
  if (!rate_known_) {
    resampler_.step = buffer.rate / 16000.0;
    rate_known_ = true;
  }
  channel0_.resize(buffer.frames);
  for (std::size_t k = 0; k < buffer.frames; ++k) channel0_[k] = buffer.data[k * buffer.channels];
  std::vector<std::int16_t> samples;
  samples.reserve(static_cast<std::size_t>(static_cast<double>(buffer.frames) / resampler_.step) +
                  2);
  resample_pcm16k(resampler_, channel0_, samples);
  if (!samples.empty()) session_.push(shared_from_this(), std::move(samples), false);
}

void SphinxTask::end_audio() { session_.push(shared_from_this(), {}, true); }

}  // namespace

std::unique_ptr<Recognizer> sphinx_recognizer_for(const std::string& locale) {
  if (locale != "en-US") return nullptr;
  Decoder* decoder = english_decoder();
  if (decoder == nullptr) return nullptr;
  bool expected = false;
  if (!decoder->lent.compare_exchange_strong(expected, true)) return nullptr;
  return std::make_unique<SphinxSession>(*decoder);
}

}  // namespace quillet::voice
