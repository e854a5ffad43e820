/*
 * Tests the local listener that takes the browser's answer to a Google sign-in, from text parsing
 * up to real sockets. The first tests hand queries, request lines and page texts to plain
 * functions. The others run CallbackListeners on a GLib main loop in a thread of its own, while
 * the test's thread connects and sends raw requests. Payloads handed to the recorder are collected
 * in events under a mutex, and events_after waits for them there.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "core/fd.h"
#include "core/google/callback_listener.h"
#include "core/google/callback_request.h"

namespace quillet::google {
namespace {

using namespace std::chrono_literals;

TEST(GoogleCallback, DecodesTheCodeOrTheReasonFromTheQuery) {
  struct Case {
    const char* query;
    const char* code;  // nullptr: null
    const char* error;
  };
  // Values are decoded but names are not, so %63ode is not taken for code. The first code wins,
  // and an empty one counts as none. An error_description beats error in either order, even when
  // it is empty. A percent sign without two hex digits after it stays as text: ab%4 comes out
  // unchanged.
  const Case cases[] = {
      {"code=4%2F0Ab+c", "4/0Ab c", nullptr},
      {"code=a&code=b", "a", nullptr},
      {"state=1&code=x%C3%A9y&scope=email", "x\xc3\xa9y", nullptr},
      {"error=access_denied", nullptr, "access_denied"},
      {"error=access_denied&error_description=Denied+by+user", nullptr, "Denied by user"},
      {"error_description=Denied+by+user&error=access_denied", nullptr, "Denied by user"},
      {"error_description=&error=x", nullptr, ""},
      {"code=&error=x", nullptr, "x"},
      {"", nullptr, "no code"},
      {"code", nullptr, "no code"},  // no "=": skipped
      {"%63ode=encoded-name", nullptr, "no code"},
      {"code=%zz", "%zz", nullptr},
      {"code=ab%4", "ab%4", nullptr},
      {"code=%4", "%4", nullptr},
      {"code=%2", "%2", nullptr},
      {"code=%ff%41",
       "\xef\xbf\xbd"
       "A",
       nullptr},  // not UTF-8: replaced
      {"code=a=b", "a=b", nullptr},
  };
  for (const auto& c : cases) {
    const GoogleCodePayload p = payload_from_query(c.query);
    // nullptr becomes nullopt here, which keeps a missing value apart from an empty one.
    EXPECT_EQ(p.code, c.code ? std::optional<std::string>(c.code) : std::nullopt) << c.query;
    EXPECT_EQ(p.error, c.error ? std::optional<std::string>(c.error) : std::nullopt) << c.query;
  }
  EXPECT_EQ(payload_json(payload_from_query("code=x")).dump(), R"({"code":"x","error":null})");
  EXPECT_EQ(payload_json(timeout_payload()).dump(), R"({"code":null,"error":"timeout"})");
}

TEST(GoogleCallback, OnlyTheCallbackPathIsServed) {
  using Kind = RequestLine::Kind;
  struct Case {
    std::string line;
    Kind kind;
    const char* query;
  };
  // The path has to be exactly /callback, while the method is not looked at, so POST passes. The
  // query starts after the first question mark, which leaves a?b whole. A byte that is not UTF-8
  // gives Drop, which is kept apart from NotFound because it gets no reply at all.
  const Case cases[] = {
      {"GET /callback?code=1 HTTP/1.1\r\n", Kind::Callback, "code=1"},
      {"POST /callback?code=1 HTTP/1.1\r\n", Kind::Callback, "code=1"},
      {"GET /callback HTTP/1.1\r\n", Kind::Callback, ""},
      {"GET /callback?a?b\n", Kind::Callback, "a?b"},
      {"GET\xc2\xa0/callback?code=2", Kind::Callback, "code=2"},  // no-break space separates
      {"GET /callback/?code=1 HTTP/1.1\r\n", Kind::NotFound, ""},
      {"GET /Callback?code=1 HTTP/1.1\r\n", Kind::NotFound, ""},
      {"GET /favicon.ico HTTP/1.1\r\n", Kind::NotFound, ""},
      {"GET\r\n", Kind::NotFound, ""},
      {"", Kind::NotFound, ""},
      {"GET /callback?code=\xff HTTP/1.1\r\n", Kind::Drop, ""},
  };
  for (const auto& c : cases) {
    const RequestLine r = read_request_line(c.line);
    EXPECT_EQ(r.kind, c.kind) << c.line;
    EXPECT_EQ(r.query, c.query) << c.line;
  }
}

TEST(GoogleCallback, TheRepliesAreExactToTheByte) {
  EXPECT_EQ(kNotFoundReply.size(), 64u);
  // Title and text are both escaped, so an ampersand that already begins an entity is escaped once
  // more, while double quotes stay as they are.
  const std::string page =
      "<!doctype html><meta charset=utf-8><title>&lt;b&gt;&amp;</title><body style=\"font:16px "
      "-apple-system,sans-serif;display:grid;place-items:center;height:90vh;color:#333\"><div "
      "style=\"text-align:center\"><h1 style=\"font-weight:500;font-size:22px\">&lt;b&gt;&amp;</h1>"
      "<p>Back to \"Quillet\" &amp;amp; more</p></div>";
  EXPECT_EQ(callback_page("<b>&", "Back to \"Quillet\" &amp; more"), page);
  EXPECT_EQ(ok_reply("<b>&", "Back to \"Quillet\" &amp; more"),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
}

// --- the listener, with the test as the browser over raw TCP -----------------------------------

// A port nobody holds right now.
std::uint16_t free_port() {
  // Binding with port 0 lets the system choose one, and getsockname reads back which it was.
  Fd fd(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &size);
  return ntohs(a.sin_port);
}

// Binds the port as the listener does (address reuse on, so closed connections do not count).
Fd hold(std::uint16_t port) {
  Fd fd(socket(AF_INET, SOCK_STREAM, 0));
  const int on = 1;
  setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // An empty Fd is how callers learn that the port could not be bound, which they read as taken.
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};
  listen(fd.get(), 1);
  return fd;
}

Fd connect_to(std::uint16_t port) {
  Fd fd(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // An empty Fd here becomes the "(refused)" that request returns once a listener is gone.
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};
  return fd;
}

// Everything the listener sends until it closes the connection ("" for a close without answer).
std::string answer_of(int fd) {
  std::string all;
  char buffer[4096];
  for (;;) {
    // Each wait is bounded to 5 seconds, so a connection that is never closed shows up as a wrong
    // answer instead of hanging the test.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return all + "(still open)";
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    // Zero is an orderly close and a negative value an error such as a reset; both end the answer
    // with what has come so far.
    if (got <= 0) return all;
    all.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string request(std::uint16_t port, std::string_view bytes) {
  Fd fd = connect_to(port);
  if (!fd.valid()) return "(refused)";
  // The listener may close while bytes are still being sent; without the flag, SIGPIPE could end
  // the whole test process.
  send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
  return answer_of(fd.get());
}

// The listeners on a main loop of their own, as the app's main thread runs them; the test's own
// thread plays the browser.
class LoopListeners {
 public:
  LoopListeners() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    std::promise<void> running;
    thread_ = std::thread([this, &running] {
      // Pushed before the listeners are made, so that code asking for the thread's default context
      // gets this one.
      g_main_context_push_thread_default(context_);
      listeners_ = std::make_unique<CallbackListeners>();
      running.set_value();
      g_main_loop_run(loop_);
      // The listeners go on the thread that ran them, while their context is still the thread's
      // default.
      listeners_.reset();
      g_main_context_pop_thread_default(context_);
    });
    // Waits until listeners_ is set, so that on_loop cannot meet a null pointer; it also keeps
    // running alive for the thread, which holds it by reference.
    running.get_future().wait();
  }
  // The thread uses loop_ and context_ until it ends, so it is joined before either is released.
  ~LoopListeners() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  // Runs f on the loop's thread and blocks until its result is there; an exception thrown by f
  // comes out of get() here. The task is handed over by pointer, and the wait keeps this frame,
  // and so the task, in place until it has run.
  template <typename F>
  auto on_loop(F f) -> decltype(f()) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    g_main_context_invoke(
        context_,
        [](gpointer data) {
          (*static_cast<decltype(task)*>(data))();
          // Makes it run once; otherwise the loop would call again with a pointer to a finished
          // task.
          return G_SOURCE_REMOVE;
        },
        &task);
    return result.get();
  }

  Result<std::uint16_t> listen(std::string title, std::string text,
                               CallbackListeners::Deliver deliver,
                               const std::vector<std::uint16_t>& ports, ListenerTimes times) {
    // Capturing by reference is enough, as on_loop does not return before the lambda has run.
    return on_loop([&] { return listeners_->listen(title, text, deliver, ports, times); });
  }
  bool is_current(std::uint64_t attempt) {
    return on_loop([&] { return listeners_->is_current(attempt); });
  }

 private:
  // Has to stay before loop_, which the constructor creates from it: members are initialized in
  // the order they are declared.
  GMainContext* context_;
  GMainLoop* loop_;
  std::unique_ptr<CallbackListeners> listeners_;
  std::thread thread_;
};

class ListenerTest : public ::testing::Test {
 protected:
  ListenerTest() : ports{free_port(), free_port()} {}

  CallbackListeners::Deliver recorder() {
    return [this](std::uint64_t attempt, const GoogleCodePayload& p) {
      // Deliveries can come in while the test's thread reads, so events is touched only under the
      // mutex.
      std::lock_guard lock(mutex);
      events.emplace_back(attempt, payload_json(p).dump());
      changed.notify_all();
    };
  }
  // Waits until `count` events came (or a while passed), then the events.
  std::vector<std::pair<std::uint64_t, std::string>> events_after(std::size_t count,
                                                                  std::chrono::milliseconds wait) {
    // Asking for one event more than expected waits out the full time, which is how the tests show
    // that nothing else arrives: events_after(2, 300ms) must still give one. The result is a copy
    // made under the lock.
    std::unique_lock lock(mutex);
    changed.wait_for(lock, wait, [&] { return events.size() >= count; });
    return events;
  }
  static bool port_free(std::uint16_t port) {
    // The port may be let go a moment after the answer, so this tries 40 times, 50 ms apart, about
    // 2 seconds in all.
    for (int i = 0; i < 40; ++i) {
      if (hold(port).valid()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  std::vector<std::uint16_t> ports;
  LoopListeners listeners;
  // A silent client is cut off after 300 ms and a trickling one after 800 ms, while the listener
  // itself lives for 10 seconds.
  ListenerTimes quick{10s, 300ms, 800ms};
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::uint64_t, std::string>> events;
};

TEST_F(ListenerTest, TakesTheNextPortWhenOneIsHeldAndFailsWhenAllAre) {
  Fd first = hold(ports[0]);
  ASSERT_TRUE(first.valid());
  auto port = listeners.listen("t", "x", recorder(), ports, quick);
  ASSERT_TRUE(port.ok) << port.error;
  EXPECT_EQ(*port, ports[1]);
  Fd second = hold(ports[1]);  // fails: the listener has it
  EXPECT_FALSE(second.valid());
  // The only port on this list is still held by first, so there is nothing to fall back on.
  auto busy = listeners.listen("t", "x", recorder(), {ports[0]}, quick);
  EXPECT_EQ(busy.error.message, "all sign-in ports are busy");
}

TEST_F(ListenerTest, AnswersOtherPathsWith404AndServesOneCallback) {
  auto port = listeners.listen("<b>&", "back", recorder(), ports, quick);
  ASSERT_TRUE(port.ok);
  const std::string not_found(kNotFoundReply);
  // Six bad requests in a row must neither end the listener nor deliver anything, so that the real
  // callback after them still gets through.
  EXPECT_EQ(request(*port, "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n"), not_found);
  EXPECT_EQ(request(*port, "GET /callback/ HTTP/1.1\r\n"), not_found);
  EXPECT_EQ(request(*port, "GET\r\n"), not_found);
  EXPECT_EQ(request(*port, std::string(9 * 1024, 'a') + "\r\n"), not_found);
  EXPECT_EQ(request(*port, "GET /" + std::string(9 * 1024, 'a')), not_found);  // no line feed yet
  EXPECT_EQ(request(*port, "GET /callback?code=\xff HTTP/1.1\r\n"), "");  // not UTF-8: no answer
  EXPECT_EQ(events_after(0, 0ms).size(), 0u);

  EXPECT_EQ(
      request(*port, "GET /callback?code=4%2F0Ab+c&scope=x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
      ok_reply("<b>&", "back"));
  auto got = events_after(1, 2s);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, R"({"code":"4/0Ab c","error":null})");
  // Serving the callback ends the listener but not the attempt, whose number still counts as
  // current.
  EXPECT_TRUE(listeners.is_current(got[0].first));
  EXPECT_TRUE(port_free(*port));
  EXPECT_EQ(request(*port, "GET /callback?code=again HTTP/1.1\r\n"), "(refused)");
  EXPECT_EQ(events_after(2, 300ms).size(), 1u);
}

TEST_F(ListenerTest, SilentAndTricklingClientsAreClosedAndTheListenerWaitsOn) {
  auto port = listeners.listen("t", "x", recorder(), ports, quick);
  ASSERT_TRUE(port.ok);
  {
    Fd silent = connect_to(*port);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(answer_of(silent.get()), "");  // closed after the read time-out, no answer
    // Leaves 50 ms of slack below the read time-out of 300 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - before, 250ms);
  }
  {
    Fd trickle = connect_to(*port);
    std::atomic<bool> done{false};
    // A byte every 100 ms keeps the 300 ms read time-out from running out, so only the 800 ms
    // connection limit can end this client.
    std::thread feeder([&] {
      while (!done) {
        send(trickle.get(), "G", 1, MSG_NOSIGNAL);
        std::this_thread::sleep_for(100ms);
      }
    });
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(answer_of(trickle.get()), "");
    EXPECT_LT(std::chrono::steady_clock::now() - before,
              2s);  // the connection limit, not the bytes
    // The feeder uses trickle's descriptor and has to end before trickle goes out of scope.
    done = true;
    feeder.join();
  }
  // The listener has outlived both clients. A refusal gets the same page as a code would; only the
  // payload tells them apart.
  EXPECT_EQ(request(*port, "GET /callback?error=access_denied HTTP/1.1\r\n"), ok_reply("t", "x"));
  auto got = events_after(1, 2s);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, R"({"code":null,"error":"access_denied"})");
}

TEST_F(ListenerTest, EndsWithOneTimeoutAndFreesThePort) {
  ListenerTimes short_life = quick;
  short_life.life = 300ms;
  auto port = listeners.listen("t", "x", recorder(), ports, short_life);
  ASSERT_TRUE(port.ok);
  // Nobody connects, so the 300 ms life runs out and is reported through the same callback as an
  // answer.
  auto got = events_after(1, 3s);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, R"({"code":null,"error":"timeout"})");
  EXPECT_TRUE(port_free(*port));
  EXPECT_EQ(events_after(2, 300ms).size(), 1u);
}

TEST_F(ListenerTest, ASecondListenSilencesTheFirst) {
  // Only the first listener gets the short life. The 800 ms wait below runs past its 500 ms, so a
  // time-out seen there would have to be its own.
  ListenerTimes short_life = quick;
  short_life.life = 500ms;
  auto first = listeners.listen("t", "x", recorder(), ports, short_life);
  ASSERT_TRUE(first.ok);
  auto second = listeners.listen("t", "x", recorder(), ports, quick);
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(*second, *first);  // the first let its port go, and the second took it
  EXPECT_FALSE(listeners.is_current(1));
  EXPECT_EQ(events_after(1, 800ms).size(), 0u);  // the first never timed out
  EXPECT_EQ(request(*second, "GET /callback?code=two HTTP/1.1\r\n"), ok_reply("t", "x"));
  auto got = events_after(1, 2s);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, R"({"code":"two","error":null})");
  EXPECT_TRUE(listeners.is_current(got[0].first));
}

// Five clients that trickle a byte a second each hold a connection of their own: the browser's
// callback beside them is answered at once, not after them.
TEST_F(ListenerTest, TheCallbackIsAnsweredWhileOtherClientsTrickle) {
  ListenerTimes patient = quick;
  // With limits this long the slow clients are not cut off before the callback comes. Were
  // connections served one after another, the callback would wait behind them and miss the
  // one-second bound.
  patient.read_timeout = 5s;
  patient.connection_limit = 10s;
  auto port = listeners.listen("t", "x", recorder(), ports, patient);
  ASSERT_TRUE(port.ok);
  std::vector<Fd> slow;
  for (int i = 0; i < 5; ++i) {
    slow.push_back(connect_to(*port));
    ASSERT_TRUE(slow.back().valid());
  }
  std::atomic<bool> done{false};
  std::thread feeder([&] {
    while (!done) {
      for (const Fd& fd : slow) send(fd.get(), "G", 1, MSG_NOSIGNAL);
      // The pause of one second is cut into ten parts so that the feeder notices done within about
      // 100 ms.
      for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(100ms);
    }
  });
  std::this_thread::sleep_for(300ms);  // the trickling clients are in first
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(request(*port, "GET /callback?code=fast HTTP/1.1\r\n"), ok_reply("t", "x"));
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  auto got = events_after(1, 2s);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, R"({"code":"fast","error":null})");
  // The feeder is stopped before the loop below reads from the same sockets and before slow is
  // destroyed.
  done = true;
  feeder.join();
  // With the callback served the listener is gone, and the trickling clients with it.
  for (const Fd& fd : slow) EXPECT_EQ(answer_of(fd.get()), "");
}

}  // namespace
}  // namespace quillet::google
