// The cloud transcription session against a TLS WebSocket fake (tests/fakes/stt_server.py) on
// 127.0.0.1, with a CA and a certificate made for the run by the openssl tool.
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "cloud_stt/cloud_stt.h"
#include "core/result.h"

namespace quillet::cloud_stt {
namespace {

using namespace std::chrono_literals;

// A file that does not exist or cannot be opened reads as an empty string, not as an error.
// record_of() depends on this while the fake has not yet created its log.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, and a
// session started on the next line finds the whole file. A file already at the path is replaced.
void write_text(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// True for a directory as well as for a regular file.
bool exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

// Takes the bytes by shifting, so the order is low byte first whatever the host's own order is:
// 16000 is 0x3E80 and gives 80 3E 00 00. The braces build a string of exactly four chars, zero
// bytes included.
std::string le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}
std::string le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }

// Builds a WAV file with a 44-byte header: 12 bytes of RIFF and WAVE, 24 of the fmt chunk, 8 of
// the data chunk's head. The data size is therefore at offset 40, which the cases that patch or
// cut a header count on. The defaults give 32000 bytes of audio a second. An odd data_bytes gets
// no pad byte after it.
std::string wav(std::size_t data_bytes, std::uint32_t rate = 16000, std::uint16_t channels = 1,
                std::uint16_t bits = 16, std::uint16_t tag = 1) {
  std::string pcm(data_bytes, '\0');
  // The cast keeps the low byte, so the samples run through a repeating pattern of 256 different
  // values instead of silence.
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<char>(i * 7);
  // After the sample rate come the bytes per second and the bytes per sample frame, both derived:
  // 16000 * 1 * 16 / 8 = 32000 and 1 * 16 / 8 = 2. The cases with another rate, width or channel
  // count thus have headers that agree with themselves, and fail only for the format.
  std::string fmt = "fmt " + le32(16) + le16(tag) + le16(channels) + le32(rate) +
                    le32(rate * channels * bits / 8) +
                    le16(static_cast<std::uint16_t>(channels * bits / 8)) + le16(bits);
  std::string body = "WAVE" + fmt + "data" + le32(static_cast<std::uint32_t>(data_bytes)) + pcm;
  // The RIFF size leaves out its own eight bytes of tag and length: wav(6400) declares 6436 and is
  // 6444 bytes long.
  return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

// A port on 127.0.0.1 that nothing listens on.
std::uint16_t closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which makes bind() pick a free one; getsockname()
  // then tells which.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  // The port is held in network byte order, while SttEndpoint takes it in the host's.
  return ntohs(a.sin_port);
}

// The certificates, the fake and its log are made once and shared by the whole suite; the cache
// and attachment folders are new for each test. As the log is shared, a test that reads its own
// record back needs a bearer token that no other logged connection used.
class CloudStt : public testing::Test {
 protected:
  static inline std::string dir_;
  // The PEM text itself, not paths: the endpoint's anchors are given as text.
  static inline std::string ca_, other_ca_;
  static inline std::uint16_t port_ = 0;
  // Zero until the fake has been spawned.
  static inline GPid server_ = 0;

  static void SetUpTestSuite() {
    gchar* made = g_dir_make_tmp("quillet-stt-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    // The name is copied first because GLib allocated it and it has to be released with g_free().
    dir_ = made;
    g_free(made);
    // A CA, a certificate for 127.0.0.1 that it signs, and a CA that signs nothing here.
    const std::string script =
        "set -e; cd '" + dir_ +
        "'; "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=quillet-test-ca -addext basicConstraints=critical,CA:TRUE "
        "-addext keyUsage=critical,keyCertSign,cRLSign -keyout ca.key -out ca.pem 2>/dev/null; "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=quillet-other-ca -addext basicConstraints=critical,CA:TRUE "
        "-addext keyUsage=critical,keyCertSign,cRLSign -keyout other.key -out other.pem "
        "2>/dev/null; "
        "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "
        "/CN=127.0.0.1 "
        "-keyout server.key -out server.csr 2>/dev/null; "
        "printf "
        "'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\nextendedKeyUsage=serverAuth\\n'"
        " > ext; "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile ext "
        "-out server.pem 2>/dev/null";
    // The script is inside double quotes for the outer shell, so it must contain no double quote
    // or dollar sign of its own. The \n in the printf text passes through both shells unchanged
    // and becomes a line break only in printf. With set -e the first failing openssl command ends
    // the script with a nonzero status; its own message is discarded.
    ASSERT_EQ(std::system(("bash -c \"" + script + "\"").c_str()), 0) << "openssl failed";
    ca_ = read_text(dir_ + "/ca.pem");
    other_ca_ = read_text(dir_ + "/other.pem");

    const std::string fake = std::string(QUILLET_SOURCE_DIR) + "/tests/fakes/stt_server.py";
    // These strings are named because argv below only borrows their characters, and they have to
    // live until the spawn call has returned.
    const std::string cert = dir_ + "/server.pem", key = dir_ + "/server.key",
                      log = dir_ + "/log.jsonl";
    // Debian's interpreter, which has python3-websockets, ahead of any other on the PATH.
    const char* python =
        g_file_test("/usr/bin/python3", G_FILE_TEST_IS_EXECUTABLE) ? "/usr/bin/python3" : "python3";
    // The list must end in a null pointer, which is how the spawn call finds its length.
    const gchar* argv[] = {python,      fake.c_str(), "--cert",    cert.c_str(), "--key",
                           key.c_str(), "--log",      log.c_str(), nullptr};
    gint out = -1;
    // G_SPAWN_SEARCH_PATH is what lets the bare "python3" fallback be found. Only standard output
    // is piped; standard error stays the test's own, so a Python traceback appears in the test
    // output.
    ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                         G_SPAWN_SEARCH_PATH, nullptr, nullptr, &server_, nullptr,
                                         &out, nullptr, nullptr));
    // Reading blocks until the fake prints its first line, so no test connects before the port is
    // known. If the fake exits early, read() returns 0 and the loop ends with whatever came, which
    // the assertion below then shows.
    std::string line;
    char c;
    while (::read(out, &c, 1) == 1 && c != '\n') line += c;
    ::close(out);
    ASSERT_TRUE(line.starts_with("PORT ")) << "the fake did not start: " << line;
    // "PORT 40123" gives 40123: the prefix with its space is five characters.
    port_ = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
  }

  static void TearDownTestSuite() {
    // The check matters because kill() with a pid of 0 would signal the test's own process group.
    if (server_) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  void SetUp() override {
    // The increment has to come before the next line, which reuses the number: the first test gets
    // cache-1 and files-1.
    cache_ = dir_ + "/cache-" + std::to_string(++counter_);
    attachments_ = dir_ + "/files-" + std::to_string(counter_);
    g_mkdir_with_parents(cache_.c_str(), 0700);
    g_mkdir_with_parents(attachments_.c_str(), 0700);
  }

  // Port 0 means the fake's port, and null anchors mean the CA that signed the fake's certificate.
  // Host and port say where to connect, while url is the address that the caller's arguments must
  // name; "another endpoint" in FilesAndArguments shows a mismatch being rejected.
  SttEndpoint endpoint(std::uint16_t port = 0, const std::string* anchors = nullptr) const {
    SttEndpoint e;
    e.host = "127.0.0.1";
    e.port = port ? port : port_;
    e.path = "/transcribe-websocket";
    e.url = "wss://stt.test/transcribe-websocket";
    e.anchors = anchors ? *anchors : ca_;
    return e;
  }
  SttFolders folders() const { return {cache_, attachments_}; }
  static SttTimings fast() {
    SttTimings t;
    t.connect = 3000ms;
    t.io = 3000ms;
    // Sessions that finish end the wait at once; a busy machine may be slow to answer.
    t.final_wait = 5000ms;
    return t;
  }
  // For the service that never finishes.
  static SttTimings impatient() {
    // A session with a service that never finishes uses up the whole final wait, so this value is
    // the time such a test costs.
    SttTimings t = fast();
    t.final_wait = 300ms;
    return t;
  }
  // The key does double duty: it is sent as the bearer token, which selects the fake's behaviour,
  // and it is the name under which record_of() finds the connection.
  CloudSttArgs args(const std::string& name, const std::string& key,
                    std::uint32_t max_seconds = 60) const {
    return CloudSttArgs{"cache",
                        name,
                        "wss://stt.test/transcribe-websocket",
                        key,
                        "stt-rt-v3",
                        max_seconds,
                        {"ru", "en-US", "en"}};
  }

  // The fake's record of the connection with this bearer token, waiting for the fake to write it.
  static json record_of(const std::string& token) {
    // Up to 100 tries 50 ms apart, about five seconds; after that the result is a null json, which
    // callers can test with is_null().
    for (int i = 0; i < 100; ++i) {
      std::istringstream lines(read_text(dir_ + "/log.jsonl"));
      std::string line;
      json found;
      while (std::getline(lines, line)) {
        json r = json::parse(line);
        // A later line replaces an earlier match, so a token used twice yields its latest record.
        // The default "" covers records without a token.
        if (r.value("token", "") == token) found = r;
      }
      if (!found.is_null()) return found;
      std::this_thread::sleep_for(50ms);
    }
    return nullptr;
  }

  std::string cache_, attachments_;
  // Static because gtest builds a new fixture object for each test; an ordinary member would start
  // from 0 every time and hand all tests the same folders.
  static inline int counter_ = 0;
};

// Compared as text, so key order and spacing count too. args() passes ru, en-US and en, yet only
// ru and en are expected: the region is dropped and the duplicate that results is merged.
const std::string kConfig =
    R"({"audio_format":"pcm_s16le","language_hints":["ru","en"],"model":"stt-rt-v3","num_channels":1,"sample_rate":16000})";

TEST_F(CloudStt, StreamsTheRecordingAndKeepsOnlyFinalTokens) {
  write_text(cache_ + "/rec.wav", wav(32001));  // one second and a stray byte
  const auto outcome = run_cloud_stt(args("rec.wav", "normal"), folders(), endpoint(), fast());
  ASSERT_TRUE(outcome.ok) << outcome.error.message;
  // The envelope is compared character by character, so the order of the fields and the explicit
  // null for the error are part of what is tested.
  EXPECT_EQ(envelope_text(outcome),
            R"({"ok":true,"value":{"text":"Привет мир","seconds":1.0,"error":null}})");
  EXPECT_FALSE(exists(cache_ + "/rec.wav"));
  const json r = record_of("normal");
  EXPECT_EQ(r["authorization"], "Bearer normal");
  // The host is expected without a port, even though the session connects to the fake's own port.
  EXPECT_EQ(r["host"], "127.0.0.1");
  EXPECT_EQ(r["config"], kConfig);
  // A frame is 3200 bytes, a tenth of a second. 32001 bytes make ten frames, and the last byte,
  // half a sample, is not sent; that is also why seconds is exactly 1.0.
  EXPECT_EQ(r["frames"], json(std::vector<int>(10, 3200)));
  EXPECT_EQ(r["finalize"], true);
  EXPECT_EQ(r["after"], json::array({""}));
  EXPECT_EQ(r["close_code"], 1005);  // a close frame without a status code
}

TEST_F(CloudStt, Scenarios) {
  // A handshake answered with an HTTP error makes the whole call fail with a word: 401, 402 and
  // 403 give "refused", 400 and 500 "failed". Once the session is open, trouble is reported inside
  // an SttResult instead, together with the text received so far, as "close-early" shows.
  const struct {
    std::string scenario;
    std::string call_failure;  // empty: the call succeeds
    std::string text;
    std::optional<std::string> error;
  } cases[] = {
      {"finished", "", "готово", std::nullopt},
      {"ping", "", "готово", std::nullopt},
      {"close-early", "", "кусок", "failed"},
      {"no-finish", "", "", "failed"},
      {"garbage", "", "", "failed"},
      {"reset", "", "", "offline"},
      {"http-401", "refused", "", {}},
      {"http-402", "refused", "", {}},
      {"http-403", "refused", "", {}},
      {"http-500", "failed", "", {}},
      {"http-400", "failed", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    const std::string name = c.scenario + ".wav";
    write_text(cache_ + "/" + name, wav(16000));
    const auto outcome = cloud_stt_session(args(name, c.scenario), folders(), endpoint(),
                                           c.scenario == "no-finish" ? impatient() : fast());
    if (!c.call_failure.empty()) {
      ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
      EXPECT_EQ(std::get<std::string>(outcome), c.call_failure);
    } else {
      // The streamed std::get would throw on an SttResult, but gtest evaluates it only when the
      // assertion has failed, and then the variant holds the string.
      ASSERT_TRUE(std::holds_alternative<SttResult>(outcome)) << std::get<std::string>(outcome);
      const auto& result = std::get<SttResult>(outcome);
      EXPECT_EQ(result.text, c.text);
      EXPECT_EQ(result.error, c.error);
    }
    // The cached recording is gone after a failure as well as after a success.
    EXPECT_FALSE(exists(cache_ + "/" + name));
    // A record proves that the session reached the fake, so an expected failure cannot come from
    // something that went wrong before the connection.
    EXPECT_FALSE(record_of(c.scenario).is_null());
  }
  EXPECT_EQ(record_of("ping").value("pong", false), true) << "a ping is answered";
}

// A hostile service cannot hold a session past its time limit or grow its memory: interim tokens
// every 10 ms, pings every 5 ms, final tokens of 1 MB without end, a reply over the bound.
TEST_F(CloudStt, AHostileServiceEndsWithinTheDeadlineWithABoundedTranscript) {
  const struct {
    std::string scenario;
    std::string error;
  } cases[] = {
      {"flood-partial", "failed"},  // never finishes: the final wait runs out
      {"flood-ping", "failed"},
      {"flood-final", "failed"},  // the transcript's bound
      {"huge-reply", "failed"},   // the message's bound
  };
  SttTimings timings = fast();
  // Short, because "flood-partial" runs until this wait is over, and the time limit checked below
  // is counted from it.
  timings.final_wait = 1000ms;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    const std::string name = c.scenario + ".wav";
    write_text(cache_ + "/" + name, wav(64000));  // two seconds, 20 frames
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = cloud_stt_session(args(name, c.scenario), folders(), endpoint(), timings);
    const auto took = std::chrono::steady_clock::now() - start;
    // The floods begin after a successful handshake, so the error arrives in a result and not as a
    // failed call.
    ASSERT_TRUE(std::holds_alternative<SttResult>(outcome)) << std::get<std::string>(outcome);
    const auto& result = std::get<SttResult>(outcome);
    EXPECT_EQ(result.error, c.error);
    EXPECT_LE(result.text.size(), stt::kMaxTranscriptBytes);
    // The final wait and the handshake's own time, with room for a busy machine: a session
    // that loops on the flood never ends at all.
    EXPECT_LT(took, timings.final_wait + 4s);
    EXPECT_FALSE(exists(cache_ + "/" + name));
  }
}

TEST_F(CloudStt, ACancelledSessionEndsAtOnce) {
  write_text(cache_ + "/cancel.wav", wav(64000));
  GCancellable* cancel = g_cancellable_new();
  SttTimings timings = fast();
  timings.final_wait = 20s;  // the service never finishes: only the cancel ends the wait
  // Half a second is ample for sending the 20 frames, so the cancel normally arrives during the
  // final wait. The thread borrows the pointer and takes no reference of its own.
  std::thread quit([cancel] {
    std::this_thread::sleep_for(500ms);
    g_cancellable_cancel(cancel);
  });
  const auto start = std::chrono::steady_clock::now();
  const auto outcome =
      cloud_stt_session(args("cancel.wav", "no-finish#cancel"), folders(), endpoint(), timings,
                        cancel);
  const auto took = std::chrono::steady_clock::now() - start;
  // The join comes before the unref because the thread still uses the object, and before the
  // assertions because a failed ASSERT returns at once, and destroying a thread that was not
  // joined ends the process.
  quit.join();
  g_object_unref(cancel);
  ASSERT_TRUE(std::holds_alternative<SttResult>(outcome));
  // A cancel is reported with the same word as a lost connection.
  EXPECT_EQ(std::get<SttResult>(outcome).error, "offline");
  EXPECT_LT(took, 3s);
  EXPECT_FALSE(exists(cache_ + "/cancel.wav"));
}

TEST_F(CloudStt, AnErrorCodeStopsTheAudioAndKeepsTheText) {
  // A minute, 600 frames with a 1 ms poll after each: time enough to see the error even when
  // the fake is slow to send it.
  write_text(cache_ + "/long.wav", wav(1920000));
  const auto outcome =
      cloud_stt_session(args("long.wav", "error-mid"), folders(), endpoint(), fast());
  ASSERT_TRUE(std::holds_alternative<SttResult>(outcome));
  const auto& result = std::get<SttResult>(outcome);
  EXPECT_EQ(result.error, "refused");
  EXPECT_EQ(result.text, "часть");
  const json r = record_of("error-mid");
  const auto frames = r["frames"].size();
  EXPECT_LT(frames, 600u);
  // Once the service has reported an error, the session does not ask it to finalize.
  EXPECT_FALSE(r["finalize"].get<bool>());
  // The seconds count what was sent, not the length of the file: 250 frames would give 250 * 3200
  // / 32000 = 25.0.
  EXPECT_DOUBLE_EQ(result.seconds, static_cast<double>(frames) * 3200 / 32000);
}

TEST_F(CloudStt, SendsNoMoreThanTheLimit) {
  write_text(cache_ + "/ten.wav", wav(320000));
  // The part after # gives the connection its own token in the shared log. Ten seconds of audio
  // with a limit of two are cut to 2 * 32000 / 3200 = 20 frames.
  auto outcome =
      cloud_stt_session(args("ten.wav", "finished#limit", 2), folders(), endpoint(), fast());
  ASSERT_TRUE(std::holds_alternative<SttResult>(outcome));
  EXPECT_EQ(std::get<SttResult>(outcome).seconds, 2.0);
  EXPECT_EQ(record_of("finished#limit")["frames"], json(std::vector<int>(20, 3200)));

  write_text(cache_ + "/zero.wav", wav(32000));
  // A limit of 0 means no audio at all, not "no limit". The session still connects, sends its
  // configuration, finalizes and returns the text the service answers with.
  outcome = cloud_stt_session(args("zero.wav", "normal#zero", 0), folders(), endpoint(), fast());
  ASSERT_TRUE(std::holds_alternative<SttResult>(outcome));
  EXPECT_EQ(std::get<SttResult>(outcome).seconds, 0.0);
  EXPECT_EQ(std::get<SttResult>(outcome).text, "мир");
  const json r = record_of("normal#zero");
  EXPECT_EQ(r["frames"], json::array());
  EXPECT_EQ(r["config"], kConfig);
  EXPECT_EQ(r["finalize"], true);
}

TEST_F(CloudStt, TrustsOnlyTheGivenRootsAndReportsUnreachableServices) {
  write_text(cache_ + "/a.wav", wav(3200));
  // The fake's certificate is not signed by this CA, so the TLS handshake fails. The result is the
  // same word as for a port where nothing listens, and in both cases the recording is deleted. Had
  // the session succeeded, std::get would throw and fail the test.
  EXPECT_EQ(std::get<std::string>(cloud_stt_session(args("a.wav", "normal"), folders(),
                                                    endpoint(0, &other_ca_), fast())),
            "offline");
  EXPECT_FALSE(exists(cache_ + "/a.wav"));
  write_text(cache_ + "/b.wav", wav(3200));
  EXPECT_EQ(std::get<std::string>(cloud_stt_session(args("b.wav", "normal"), folders(),
                                                    endpoint(closed_port()), fast())),
            "offline");
  EXPECT_FALSE(exists(cache_ + "/b.wav"));
}

// Files and arguments, decided before any connection: the endpoint is a closed port, so a file
// that passes every check ends "offline".
TEST_F(CloudStt, FilesAndArguments) {
  // Overwrites bytes in place and keeps the length, so the other offsets stay valid. The file is
  // taken by value, which leaves the original intact for the next case.
  auto with_header = [](std::string file, std::size_t at, const std::string& bytes) {
    file.replace(at, bytes.size(), bytes);
    return file;
  };
  const std::string good = wav(6400);
  // A chunk of odd length is followed by a pad byte that its size does not count; a reader that
  // forgets it would look for "fmt " one byte too early. The pad is built with a count because
  // "\0" as a literal would append nothing. substr(12) drops the good file's own RIFF and WAVE.
  const std::string odd_chunk = "RIFF" + le32(0) + "WAVE" + "JUNK" + le32(3) + std::string("abc") +
                                std::string(1, '\0') + good.substr(12);
  const struct {
    const char* what;
    std::string source, name, file;
    std::string key = "sk";
    std::string url = "wss://stt.test/transcribe-websocket";
    std::string word;
    // A rejected name or source leaves the file alone. Once those are accepted, a file in the
    // cache is deleted whatever happens next, even for a bad key or address, while an attachment
    // stays in every case.
    bool file_stays;
  } cases[] = {
      {"usable", "cache", "ok.wav", good, "sk", "wss://stt.test/transcribe-websocket", "offline",
       false},
      {"odd chunk before fmt", "cache", "odd.wav", odd_chunk, "sk",
       "wss://stt.test/transcribe-websocket", "offline", false},
      {"data longer than the file", "cache", "cut.wav", with_header(good, 40, le32(1000000)), "sk",
       "wss://stt.test/transcribe-websocket", "offline", false},
      {"44.1 kHz", "cache", "cd.wav", wav(6400, 44100), "sk", "wss://stt.test/transcribe-websocket",
       "no_audio", false},
      {"stereo", "cache", "st.wav", wav(6400, 16000, 2), "sk",
       "wss://stt.test/transcribe-websocket", "no_audio", false},
      {"8-bit", "cache", "b8.wav", wav(6400, 16000, 1, 8), "sk",
       "wss://stt.test/transcribe-websocket", "no_audio", false},
      {"float", "cache", "fl.wav", wav(6400, 16000, 1, 32, 3), "sk",
       "wss://stt.test/transcribe-websocket", "no_audio", false},
      {"truncated header", "cache", "tr.wav", good.substr(0, 30), "sk",
       "wss://stt.test/transcribe-websocket", "no_audio", false},
      {"upper-case extension", "cache", "note.WAV", good, "sk",
       "wss://stt.test/transcribe-websocket", "bad_request", true},
      {"leading dot", "cache", ".x.wav", good, "sk", "wss://stt.test/transcribe-websocket",
       "bad_request", true},
      {"space", "cache", "a b.wav", good, "sk", "wss://stt.test/transcribe-websocket",
       "bad_request", true},
      {"other source", "documents", "src.wav", good, "sk", "wss://stt.test/transcribe-websocket",
       "bad_request", true},
      {"empty key", "cache", "nokey.wav", good, "", "wss://stt.test/transcribe-websocket",
       "bad_request", false},
      {"key with a line break", "cache", "crlf.wav", good, "sk\r\nX-Injected: 1",
       "wss://stt.test/transcribe-websocket", "bad_request", false},
      {"key too long", "cache", "long.wav", good, std::string(4097, 'k'),
       "wss://stt.test/transcribe-websocket", "bad_request", false},
      {"another endpoint", "cache", "url.wav", good, "sk", "wss://evil.test/transcribe-websocket",
       "bad_request", false},
      {"bad file wins over a bad key", "cache", "both.wav", wav(6400, 8000), "",
       "wss://stt.test/transcribe-websocket", "no_audio", false},
      {"attachment", "attachment", "att.wav", good, "sk", "wss://stt.test/transcribe-websocket",
       "offline", true},
      {"attachment, bad format", "attachment", "att2.wav", wav(6400, 22050), "sk",
       "wss://stt.test/transcribe-websocket", "no_audio", true},
  };
  const auto port = closed_port();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The unknown source "documents" also gets its file in the cache folder, so a file of that
    // name does exist and only the source can be the reason for the rejection.
    const std::string folder = c.source == "attachment" ? attachments_ : cache_;
    const std::string path = folder + "/" + c.name;
    write_text(path, c.file);
    CloudSttArgs a = args(c.name, c.key);
    a.source = c.source;
    a.url = c.url;
    const auto outcome = cloud_stt_session(a, folders(), endpoint(port), fast());
    // None of the cases may produce an SttResult, since even a usable file meets a closed port.
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
    EXPECT_EQ(std::get<std::string>(outcome), c.word);
    EXPECT_EQ(exists(path), c.file_stays);
  }
}

TEST_F(CloudStt, MissingFilesAndFolders) {
  EXPECT_EQ(std::get<std::string>(
                cloud_stt_session(args("gone.wav", "normal"), folders(), endpoint(), fast())),
            "no_audio");
  // A directory with a valid recording name counts as no audio, just like a missing file.
  g_mkdir((cache_ + "/dir.wav").c_str(), 0700);
  EXPECT_EQ(std::get<std::string>(
                cloud_stt_session(args("dir.wav", "normal"), folders(), endpoint(), fast())),
            "no_audio");
  write_text(cache_ + "/x.wav", wav(3200));
  // Without folders the answer is "failed" and not "no_audio", and the recording is left where it
  // was.
  EXPECT_EQ(std::get<std::string>(
                cloud_stt_session(args("x.wav", "normal"), SttFolders{}, endpoint(), fast())),
            "failed");
  EXPECT_TRUE(exists(cache_ + "/x.wav"));
  // The answer names no path and no key.
  const auto outcome = run_cloud_stt(args("gone.wav", "secret-key"), folders(), endpoint(), fast());
  // Both sides are parsed, so field order does not matter, but any additional field would make
  // them unequal.
  EXPECT_EQ(json::parse(envelope_text(outcome)), json::parse(R"({"ok":false,"error":"no_audio"})"));
}

}  // namespace
}  // namespace quillet::cloud_stt
