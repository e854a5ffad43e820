/*
 * Runs short-lived HTTP listeners on the loopback address that wait for a sign-in callback and
 * hand on its outcome. listen binds a port and sets up an Attempt, whose service passes accepted
 * clients to on_incoming; on_readable gathers the request line, on_line judges it, and send_answer
 * replies, resuming through on_writable when the socket is full. Shared owns the current attempt
 * and the open connections. GLib sources carry bare pointers to both, so sources must go before
 * their owners. Apart from the mutex-guarded counter, the state relies on staying on the listening
 * thread.
 */
#include "core/google/callback_listener.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "core/fd.h"
#include "core/os_error.h"

namespace quillet::google {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Only the request line is read; a longer one is no sign-in callback.
constexpr std::size_t kMaxLineBytes = 8192;

// Gives an empty Fd on failure. The early returns close the socket through Fd's destructor, so
// listen can simply try the next port.
Fd bind_loopback(std::uint16_t port) {
  Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return {};
  const int on = 1;
  // Lets the port be bound again while connections of an earlier listener linger in TIME_WAIT.
  setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  if (::listen(fd.get(), 128) != 0) return {};
  return fd;
}

// A deadline already passed gives a negative wait, which as an unsigned number would be a huge
// delay; 0 fires on the next turn of the loop.
guint millis(milliseconds time) { return static_cast<guint>(std::max<long long>(time.count(), 0)); }

}  // namespace

// One listening attempt: its service, its life timer and what it answers with.
struct CallbackListeners::Attempt {
  std::uint64_t id = 0;
  std::string title, text;
  Deliver deliver;
  ListenerTimes times;
  GMainContext* context = nullptr;
  GSocketService* service = nullptr;
  GSource* life = nullptr;
  Shared* shared = nullptr;

  // Closes the port and stops the timer; connections are the caller's business.
  void close() {
    if (life) {
      g_source_destroy(life);
      g_source_unref(life);
      life = nullptr;
    }
    if (service) {
      // The handler holds a bare pointer to this attempt, so it is disconnected before the service
      // is let go.
      g_signal_handlers_disconnect_by_data(service, this);
      g_socket_service_stop(service);
      // Closes the port now, even if something else still holds a reference to the service.
      g_socket_listener_close(G_SOCKET_LISTENER(service));
      g_object_unref(service);
      service = nullptr;
    }
  }
  ~Attempt() {
    close();
    if (context) g_main_context_unref(context);
  }
};

// One accepted connection: its request line read as it comes, then at most one short answer.
// Owned by the shared state and destroyed there, on the listening thread, with its sources.
struct CallbackListeners::Connection {
  Shared* shared = nullptr;
  std::uint64_t attempt = 0;
  GMainContext* context = nullptr;
  GSocketConnection* stream = nullptr;
  // Borrowed from stream, which keeps it alive, so it is not unreferenced on its own.
  GSocket* socket = nullptr;
  GSource* io = nullptr;
  GSource* timer = nullptr;
  Clock::time_point limit;
  milliseconds read_timeout{};
  std::string bytes;
  std::string answer;  // what is left to send once the request line is in
  bool answering = false;

  ~Connection() {
    // The sources' callbacks get this connection as their data, so they go first.
    drop_sources();
    if (stream) {
      (void)g_io_stream_close(G_IO_STREAM(stream), nullptr, nullptr);
      g_object_unref(stream);
    }
    if (context) g_main_context_unref(context);
  }
  void drop_sources() {
    for (GSource** s : {&io, &timer}) {
      if (*s) {
        g_source_destroy(*s);
        g_source_unref(*s);
        *s = nullptr;
      }
    }
  }
};

struct CallbackListeners::Shared {
  mutable std::mutex mutex;  // for is_current, which a payload's delivery may ask from anywhere
  // The id given out last; the first is 1. stop raises it too, which outdates every id handed out
  // before.
  std::uint64_t newest = 0;
  std::unique_ptr<Attempt> current;
  std::map<Connection*, std::unique_ptr<Connection>> connections;

  // Frees c together with its sources, even the one being dispatched, which GLib keeps alive until
  // its callback returns. Callers must not touch c afterwards.
  void forget(Connection* c) { connections.erase(c); }

  // Ends the current attempt's listening; its connections close without an answer unless they
  // are answering already.
  void end_current() {
    if (!current) return;
    // Taken out of current first, so no attempt is current while the connections go; ending keeps
    // the id readable until the loop is done.
    std::unique_ptr<Attempt> ending = std::move(current);
    ending->close();
    for (auto it = connections.begin(); it != connections.end();) {
      if (it->second->attempt == ending->id && !it->second->answering)
        it = connections.erase(it);
      else
        ++it;
    }
  }

  static gboolean on_incoming(GSocketService*, GSocketConnection* stream, GObject*,
                              gpointer data);
  static gboolean on_life_end(gpointer data);
  static gboolean on_readable(GSocket*, GIOCondition, gpointer data);
  static gboolean on_writable(GSocket*, GIOCondition, gpointer data);
  static gboolean on_timer(gpointer data);

  // Replaces the earlier timer, so a connection has one deadline at a time.
  void arm_timer(Connection* c, milliseconds wait) {
    if (c->timer) {
      g_source_destroy(c->timer);
      g_source_unref(c->timer);
    }
    c->timer = g_timeout_source_new(millis(wait));
    g_source_set_callback(c->timer, &Shared::on_timer, c, nullptr);
    g_source_attach(c->timer, c->context);
  }
  // A connection waits either to read or to write: the new source takes the place of the old one.
  void watch(Connection* c, GIOCondition condition, GSourceFunc callback) {
    if (c->io) {
      g_source_destroy(c->io);
      g_source_unref(c->io);
    }
    c->io = g_socket_create_source(c->socket, condition, nullptr);
    g_source_set_callback(c->io, callback, c, nullptr);
    g_source_attach(c->io, c->context);
  }
  void on_line(Connection* c, std::string_view line, bool too_long);
  void send_answer(Connection* c);
};

gboolean CallbackListeners::Shared::on_incoming(GSocketService*, GSocketConnection* stream,
                                                GObject*, gpointer data) {
  auto* attempt = static_cast<Attempt*>(data);
  Shared* shared = attempt->shared;
  auto owned = std::make_unique<Connection>();
  Connection* c = owned.get();
  c->shared = shared;
  c->attempt = attempt->id;
  c->context = g_main_context_ref(attempt->context);
  // The signal only lends the stream, so a reference of our own keeps it open after the handler
  // returns.
  c->stream = G_SOCKET_CONNECTION(g_object_ref(stream));
  c->socket = g_socket_connection_get_socket(stream);
  // All clients share one thread; a blocking call on a slow one would hold up the rest and the
  // app's main loop.
  g_socket_set_blocking(c->socket, FALSE);
  c->limit = Clock::now() + attempt->times.connection_limit;
  c->read_timeout = attempt->times.read_timeout;
  shared->connections.emplace(c, std::move(owned));
  shared->watch(c, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                G_SOURCE_FUNC(&Shared::on_readable));
  shared->arm_timer(c, std::min(c->read_timeout, attempt->times.connection_limit));
  return TRUE;
}

gboolean CallbackListeners::Shared::on_life_end(gpointer data) {
  auto* attempt = static_cast<Attempt*>(data);
  Shared* shared = attempt->shared;
  const std::uint64_t id = attempt->id;
  // Copied, as the id above is, because end_current frees the attempt.
  Deliver deliver = attempt->deliver;
  g_source_unref(attempt->life);
  attempt->life = nullptr;  // ends with this dispatch
  shared->end_current();
  // Comes last and uses only copies, so the receiver may call listen again from here. The counter
  // has not moved, so is_current still holds for id unless a newer attempt began.
  deliver(id, timeout_payload());
  return G_SOURCE_REMOVE;
}

gboolean CallbackListeners::Shared::on_timer(gpointer data) {
  // Silence, or the connection's time is up: closed without an answer.
  auto* c = static_cast<Connection*>(data);
  c->shared->forget(c);
  return G_SOURCE_REMOVE;
}

gboolean CallbackListeners::Shared::on_readable(GSocket*, GIOCondition, gpointer data) {
  auto* c = static_cast<Connection*>(data);
  Shared* shared = c->shared;
  char buffer[4096];
  GError* error = nullptr;
  const gssize got =
      g_socket_receive_with_blocking(c->socket, buffer, sizeof buffer, FALSE, nullptr, &error);
  if (got < 0) {
    const bool again = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
    g_error_free(error);
    // Nothing to read after all: keep waiting, with the timer left as it was.
    if (again) return G_SOURCE_CONTINUE;
    shared->forget(c);
    return G_SOURCE_REMOVE;
  }
  if (got == 0) {
    // The end of the stream ends the line.
    shared->on_line(c, c->bytes, false);
    return G_SOURCE_REMOVE;
  }
  c->bytes.append(buffer, static_cast<std::size_t>(got));
  const std::size_t feed = c->bytes.find('\n');
  if (feed != std::string::npos) {
    // The line feed counts towards the limit: at index 8191 the line is 8192 bytes and passes, at
    // 8192 it is too long.
    if (feed + 1 > kMaxLineBytes)
      shared->on_line(c, {}, true);
    else
      shared->on_line(c, std::string_view(c->bytes).substr(0, feed + 1), false);
    // on_line has already destroyed this source and may have freed c, so nothing of c is used
    // after it.
    return G_SOURCE_REMOVE;
  }
  // Bounds the memory of a client that sends no line feed: at most 8192 bytes kept plus one read
  // of 4096.
  if (c->bytes.size() > kMaxLineBytes) {
    shared->on_line(c, {}, true);
    return G_SOURCE_REMOVE;
  }
  // Each read renews the silence timeout but never moves the limit. With the default times, bytes
  // arriving at 8 s leave min(5 s, 2 s) = 2 s.
  const auto left = std::chrono::duration_cast<milliseconds>(c->limit - Clock::now());
  shared->arm_timer(c, std::min(c->read_timeout, left));
  return G_SOURCE_CONTINUE;
}

void CallbackListeners::Shared::on_line(Connection* c, std::string_view line, bool too_long) {
  // The io source that called is left to its return value; only the timer is ours to drop.
  if (c->io) {
    g_source_destroy(c->io);
    g_source_unref(c->io);
    c->io = nullptr;
  }
  // line may point into c->bytes; the request holds its own copy of the query, so it stays usable
  // once c is gone.
  const RequestLine request = too_long ? RequestLine{} : read_request_line(line);
  if (request.kind == RequestLine::Kind::Drop) {
    forget(c);
    return;
  }
  if (request.kind == RequestLine::Kind::NotFound) {
    c->answer = std::string(kNotFoundReply);
    send_answer(c);
    return;
  }
  // The callback: the page is the same whatever the outcome (the app shows that itself).
  const GoogleCodePayload payload = payload_from_query(request.query);
  const bool for_current = current && current->id == c->attempt;
  c->answer = for_current ? ok_reply(current->title, current->text) : std::string(kNotFoundReply);
  // Taken now because end_current below frees the attempt that holds it.
  Deliver deliver = for_current ? current->deliver : Deliver();
  // end_current spares connections marked so; a page sent only in part can then still be finished
  // by on_writable.
  c->answering = true;
  send_answer(c);  // may forget c
  if (!for_current) return;
  const std::uint64_t id = current->id;
  // The attempt ends before the delivery, so a second callback cannot deliver again, and the
  // receiver may start a new attempt at once.
  end_current();
  deliver(id, payload);
}

// Sends what the socket takes, then either waits for on_writable or forgets c. Callers must treat
// c as gone in both cases.
void CallbackListeners::Shared::send_answer(Connection* c) {
  c->answering = true;
  while (!c->answer.empty()) {
    GError* error = nullptr;
    const gssize sent = g_socket_send_with_blocking(c->socket, c->answer.data(), c->answer.size(),
                                                    FALSE, nullptr, &error);
    if (sent < 0) {
      const bool again = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
      g_error_free(error);
      if (!again) break;  // the browser went away: nothing to do about it
      watch(c, static_cast<GIOCondition>(G_IO_OUT | G_IO_HUP | G_IO_ERR),
            G_SOURCE_FUNC(&Shared::on_writable));
      // A reader that never takes the answer cannot keep the connection.
      arm_timer(c, c->read_timeout);
      return;
    }
    // Keeps only the unsent rest: if 120 of 300 bytes went out, the next round starts with the
    // other 180.
    c->answer.erase(0, static_cast<std::size_t>(sent));
  }
  forget(c);
}

gboolean CallbackListeners::Shared::on_writable(GSocket*, GIOCondition, gpointer data) {
  auto* c = static_cast<Connection*>(data);
  // Dropped here so that watch does not destroy a source that is just being dispatched.
  g_source_unref(c->io);
  c->io = nullptr;  // ends with this dispatch; send_answer may watch again
  c->shared->send_answer(c);
  return G_SOURCE_REMOVE;
}

CallbackListeners::CallbackListeners() : shared_(std::make_unique<Shared>()) {}

CallbackListeners::~CallbackListeners() { stop(); }

void CallbackListeners::stop() {
  {
    std::lock_guard lock(shared_->mutex);
    // Outdates the attempt's id, so a payload still on its way elsewhere fails is_current.
    ++shared_->newest;
  }
  shared_->end_current();
  // end_current leaves the connections that are answering; these are cut off here.
  shared_->connections.clear();
}

bool CallbackListeners::is_current(std::uint64_t attempt) const {
  std::lock_guard lock(shared_->mutex);
  return shared_->newest == attempt;
}

Result<std::uint16_t> CallbackListeners::listen(std::string title, std::string text,
                                                Deliver deliver,
                                                const std::vector<std::uint16_t>& ports,
                                                ListenerTimes times) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(shared_->mutex);
    // Raised before any port is tried, so a listen that fails has still ended the earlier attempt.
    id = ++shared_->newest;
  }
  // A new attempt silences the earlier one, whose port is free again at once.
  shared_->end_current();

  Fd listener;
  for (std::uint16_t port : ports) {
    listener = bind_loopback(port);
    if (listener.valid()) break;
  }
  if (!listener.valid()) return error_text("all sign-in ports are busy");
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  // Asks for the port really bound, which differs from the one requested when that was 0.
  if (getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
    return error_text(os_error(errno));
  }
  GError* error = nullptr;
  GSocket* socket = g_socket_new_from_fd(listener.get(), &error);
  if (!socket) {
    std::string why = error->message;
    g_error_free(error);
    return error_text(why);
  }
  (void)listener.release();  // the GSocket owns it now

  auto attempt = std::make_unique<Attempt>();
  attempt->id = id;
  attempt->title = std::move(title);
  attempt->text = std::move(text);
  attempt->deliver = std::move(deliver);
  attempt->times = times;
  attempt->shared = shared_.get();
  // The life timer and the connections' sources attach to this context, so their callbacks run on
  // the thread that called listen.
  attempt->context = g_main_context_ref_thread_default();
  attempt->service = g_socket_service_new();
  const gboolean added =
      g_socket_listener_add_socket(G_SOCKET_LISTENER(attempt->service), socket, nullptr, &error);
  // The service took its own reference when the socket was added; ours goes whether that worked or
  // not.
  g_object_unref(socket);
  if (!added) {
    std::string why = error->message;
    g_error_free(error);
    return error_text(why);
  }
  g_signal_connect(attempt->service, "incoming", G_CALLBACK(&Shared::on_incoming), attempt.get());
  g_socket_service_start(attempt->service);
  attempt->life = g_timeout_source_new(millis(times.life));
  g_source_set_callback(attempt->life, &Shared::on_life_end, attempt.get(), nullptr);
  g_source_attach(attempt->life, attempt->context);
  // Moving the pointer leaves the attempt at the same address, which the signal handler and the
  // life timer were given.
  shared_->current = std::move(attempt);
  return ntohs(bound.sin_port);
}

}  // namespace quillet::google
