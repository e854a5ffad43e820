/*
 * Records the microphone through one GStreamer pipeline that splits at a tee: one branch hands
 * float buffers to the tap, the other encodes AAC into an MP4 file. Starting builds the pipeline,
 * sets it playing and blocks until the first buffer or an error arrives; stopping can first let
 * the file be completed, then shuts the pipeline down. GStreamer's threads report the format, the
 * first failure and the end of the stream through fields under one mutex, and a condition variable
 * wakes the waiting caller.
 */
#include "voice/gst_capture.h"

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

namespace quillet::voice {
namespace {

using namespace std::chrono_literals;

// How long a device may take to deliver its first buffer before it counts as missing.
constexpr auto kFirstBufferWait = 5s;
// How long the encoder and muxer get to write the file's index after the end of the stream.
// Without the index the MP4 is unreadable, so this is generous; it only runs out when the
// pipeline is broken.
constexpr auto kFinishWait = 5s;
// About 4096 frames at 48 kHz: the buffer size the tap asks the device for (it copes with any).
constexpr gint64 kLatencyMicroseconds = 85333;

// The static is set by the first call, and its result, a failure included, holds for the rest of
// the process.
bool gst_ready() {
  static const bool ready = [] {
    GError* error = nullptr;
    const bool ok = gst_init_check(nullptr, nullptr, &error);
    if (error) g_error_free(error);
    return ok;
  }();
  return ready;
}

struct GstDeleter {
  void operator()(GstElement* e) const { gst_object_unref(e); }
};
using ElementPtr = std::unique_ptr<GstElement, GstDeleter>;

std::optional<std::string> test_source() {
#ifdef QUILLET_TEST_HOOKS
  const char* source = std::getenv("QUILLET_TEST_VOICE_SOURCE");
  if (source && *source) return std::string(source);
#endif
  return std::nullopt;
}

// A monitor that cannot start counts as having no device. The list owns a reference to each
// device, so list and devices are released together.
bool has_capture_device() {
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
  bool found = false;
  if (gst_device_monitor_start(monitor)) {
    GList* devices = gst_device_monitor_get_devices(monitor);
    found = devices != nullptr;
    g_list_free_full(devices, gst_object_unref);
    gst_device_monitor_stop(monitor);
  }
  gst_object_unref(monitor);
  return found;
}

// One object serves one recording: format_, failure_ and eos_ are not reset by another start.
class GstCapture : public Capture {
 public:
  explicit GstCapture(std::string source) : source_(std::move(source)) {}
  // Sends no end of stream, so a recording still running at this point is left without its index.
  ~GstCapture() override { stop(false); }

  Result<InputFormat> start(const std::string& path, Tap tap) override {
    tap_ = std::move(tap);
    if (auto failed = build(path)) return error_text(*failed);
    GstBus* bus = gst_element_get_bus(pipeline_.get());
    // A sync handler runs on the thread that posts the message, so errors and the end of the
    // stream arrive without a main loop.
    gst_bus_set_sync_handler(bus, &GstCapture::on_message, this, nullptr);
    gst_object_unref(bus);

    const bool set =
        gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    // Taken only after the state change, because the callbacks may already need the mutex while it
    // runs. The predicate is tested before waiting, so a buffer that came earlier is not missed.
    std::unique_lock lock(mutex_);
    if (set) {
      wake_.wait_for(lock, kFirstBufferWait,
                     [&] { return format_.has_value() || failure_.has_value(); });
    }
    if (format_ && !failure_) return *format_;
    const std::string word = failure_.value_or(kNoMic);
    // stop() waits for the streaming threads, and one of them may be waiting for this mutex in a
    // callback; keeping it locked would deadlock.
    lock.unlock();
    stop(false);
    return error_text(word);
  }

  void stop(bool finish_file) override {
    if (!pipeline_) return;
    if (finish_file) {
      // The event travels through the encoder and muxer, which write out what they still hold. The
      // pipeline posts its own end message only once both sinks have reached the end, so eos_
      // covers the file too.
      gst_element_send_event(pipeline_.get(), gst_event_new_eos());
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, kFinishWait, [&] { return eos_ || failure_.has_value(); });
    }
    // NULL joins the streaming threads: no tap call comes after this.
    gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(pipeline_.get());
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    pipeline_.reset();
  }

 private:
  std::optional<std::string> build(const std::string& path) {
    GError* error = nullptr;
    // TRUE exposes the description's unlinked pads on the bin, so a whole chain of elements can be
    // linked below like a single source.
    GstElement* source = gst_parse_bin_from_description(source_.c_str(), TRUE, &error);
    if (error) {
      g_error_free(error);
      if (source) gst_object_unref(source);
      return std::string(kNoMic);
    }
    pipeline_.reset(gst_pipeline_new("voice"));
    gst_bin_add(GST_BIN(pipeline_.get()), source);
    // autoaudiosrc creates the real device source only when its state changes, so the latency
    // cannot be set here directly; the signal catches that inner element as it is added.
    g_signal_connect(pipeline_.get(), "deep-element-added",
                     G_CALLBACK(&GstCapture::on_element_added), nullptr);

    auto make = [&](const char* factory, const char* name = nullptr) -> GstElement* {
      // The pipeline owns each element from here on, so the early returns below need no clean-up
      // of their own.
      GstElement* e = gst_element_factory_make(factory, name);
      if (e) gst_bin_add(GST_BIN(pipeline_.get()), e);
      return e;
    };
    GstElement* convert = make("audioconvert");
    GstElement* format = make("capsfilter");
    GstElement* tee = make("tee");
    GstElement* tap_queue = make("queue");
    GstElement* sink = make("appsink");
    GstElement* file_queue = make("queue");
    GstElement* file_convert = make("audioconvert");
    GstElement* encoder = make("avenc_aac");
    GstElement* muxer = make("mp4mux");
    GstElement* file = make("filesink", "file");
    if (!convert || !format || !tee || !tap_queue || !sink || !file_queue || !file_convert ||
        !encoder || !muxer || !file)
      return std::string(kFailed);

    // The fixed sample format and interleaved layout are what on_sample relies on to read the
    // bytes as floats; rate and channel count stay the device's, up to two channels.
    GstCaps* caps = gst_caps_from_string(
        "audio/x-raw,format=F32LE,layout=interleaved,channels=[1,2],rate=[1,2147483647]");
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // With async off, a sink does not hold up the state change until its first buffer arrives.
    g_object_set(file, "location", path.c_str(), "async", FALSE, nullptr);
    // The tap must not hold the device back, nor the file wait for the tap.
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &GstCapture::on_sample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);

    // Each branch begins with a queue, which gives it a thread of its own behind the tee.
    if (!gst_element_link_many(source, convert, format, tee, nullptr) ||
        !gst_element_link_many(tee, tap_queue, sink, nullptr) ||
        !gst_element_link_many(tee, file_queue, file_convert, encoder, muxer, file, nullptr))
      return std::string(kFailed);
    return std::nullopt;
  }

  static void on_element_added(GstBin*, GstBin*, GstElement* element, gpointer) {
    if (GST_IS_AUDIO_BASE_SRC(element))
      g_object_set(element, "latency-time", kLatencyMicroseconds, nullptr);
  }

  static GstFlowReturn on_sample(GstAppSink* sink, gpointer data) {
    auto* self = static_cast<GstCapture*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    GstAudioInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (gst_audio_info_from_caps(&info, gst_sample_get_caps(sample)) && buffer &&
        gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      const unsigned channels = static_cast<unsigned>(GST_AUDIO_INFO_CHANNELS(&info));
      const double rate = GST_AUDIO_INFO_RATE(&info);
      // A frame is one float per channel: 8192 bytes of stereo are 8192 / (4 * 2) = 1024 frames.
      const std::size_t frames = channels ? map.size / (sizeof(float) * channels) : 0;
      // Runs on a streaming thread, possibly before start() has returned. The data is valid only
      // until the unmap below, so the tap must copy what it keeps.
      self->tap_(AudioBuffer{reinterpret_cast<const float*>(map.data), frames, channels, rate});
      gst_buffer_unmap(buffer, &map);
      {
        std::lock_guard lock(self->mutex_);
        if (!self->format_) self->format_ = InputFormat{rate, channels};
      }
      self->wake_.notify_all();
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }

  static GstBusSyncReply on_message(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<GstCapture*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        std::string word = kNoMic;
        // A refused permission is told apart first; then the source's name decides, "file" being
        // the name build() gives the file sink. Everything else counts as a missing microphone.
        if (error && error->domain == GST_RESOURCE_ERROR &&
            error->code == GST_RESOURCE_ERROR_NOT_AUTHORIZED)
          word = kMicDenied;
        else if (GST_MESSAGE_SRC(message) &&
                 g_strcmp0(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)), "file") == 0)
          word = kFailed;
        if (error) g_error_free(error);
        {
          std::lock_guard lock(self->mutex_);
          // The first error is kept, since later ones are often its consequences. After start()
          // has returned, a failure only cuts short the wait in stop().
          if (!self->failure_) self->failure_ = word;
        }
        self->wake_.notify_all();
        break;
      }
      case GST_MESSAGE_EOS: {
        {
          std::lock_guard lock(self->mutex_);
          self->eos_ = true;
        }
        self->wake_.notify_all();
        break;
      }
      default:
        break;
    }
    return GST_BUS_DROP;
  }

  std::string source_;
  // Null before start() and after stop(), which makes a repeated stop do nothing.
  ElementPtr pipeline_;
  Tap tap_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // This and the next two fields are written by GStreamer's threads and read by the waiting
  // caller, under mutex_ on both sides.
  std::optional<InputFormat> format_;
  std::optional<std::string> failure_;
  bool eos_ = false;
};

}  // namespace

// A test source skips the device check, so it works on a machine without a microphone. Nothing is
// opened yet; the device is first used in start().
Result<std::unique_ptr<Capture>> open_gst_capture() {
  if (!gst_ready()) return error_text(kNoMic);
  auto source = test_source();
  if (!source) {
    if (!has_capture_device()) return error_text(kNoMic);
    source = "autoaudiosrc";
  }
  return std::unique_ptr<Capture>(std::make_unique<GstCapture>(*source));
}

}  // namespace quillet::voice
