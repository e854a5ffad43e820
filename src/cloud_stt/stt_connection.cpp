#include "cloud_stt/stt_connection.h"

#include <arpa/inet.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <optional>

#include "core/stt/stt_replies.h"
#include "core/stt/stt_request.h"

namespace quillet::cloud_stt {

using namespace std::chrono;
using stt::Message;
using stt::Opcode;

struct SttConnection::Tls {
  gnutls_certificate_credentials_t credentials = nullptr;
  gnutls_session_t session = nullptr;
  ~Tls() {
    if (session) gnutls_deinit(session);
    if (credentials) gnutls_certificate_free_credentials(credentials);
  }
};

SttConnection::SttConnection() : tls_(std::make_unique<Tls>()), frames_(stt::kMaxReplyBytes) {}

SttConnection::~SttConnection() {
  // First the handler, so no cancel shuts a socket that is closing.
  if (cancel_handler_) g_cancellable_disconnect(cancel_, cancel_handler_);
  if (cancel_) g_object_unref(cancel_);
  tls_.reset();
  if (socket_) {
    (void)g_io_stream_close(G_IO_STREAM(socket_), nullptr, nullptr);
    g_object_unref(socket_);
  }
}

namespace {

bool is_ip_literal(const std::string& host) {
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

stt::MaskKey fresh_mask() {
  stt::MaskKey mask{};
  gnutls_rnd(GNUTLS_RND_NONCE, mask.data(), mask.size());
  return mask;
}

// Waits for `events` on `fd` until `deadline`: true when they came (or the socket was shut).
bool wait_for(int fd, short events, SttConnection::Clock::time_point deadline) {
  for (;;) {
    const auto left = deadline - SttConnection::Clock::now();
    if (left <= nanoseconds::zero()) return false;
    const auto ns = duration_cast<nanoseconds>(left).count();
    const timespec wait{static_cast<time_t>(ns / 1'000'000'000),
                        static_cast<long>(ns % 1'000'000'000)};
    pollfd p{fd, events, 0};
    const int ready = ::ppoll(&p, 1, &wait, nullptr);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the read or write that follows tells why
  }
}

void shut_socket(GCancellable*, gpointer fd) { (void)::shutdown(GPOINTER_TO_INT(fd), SHUT_RDWR); }

// The longest answer head we read to the upgrade; a real one is a few hundred bytes.
constexpr std::size_t kMaxHead = 16 * 1024;

}  // namespace

// The TLS layer's reads: what the socket has, else a wait on it until the current deadline.
ssize_t SttConnection::pull(void* self, void* data, std::size_t size) {
  auto* c = static_cast<SttConnection*>(self);
  for (;;) {
    const ssize_t n = ::recv(c->fd_, data, size, MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      gnutls_transport_set_errno(c->tls_->session, errno);
      return -1;
    }
    if (!wait_for(c->fd_, POLLIN, c->read_deadline_)) {
      gnutls_transport_set_errno(c->tls_->session, EAGAIN);
      return -1;
    }
  }
}

// The TLS layer's writes: each within the write limit from its start.
ssize_t SttConnection::push(void* self, const void* data, std::size_t size) {
  auto* c = static_cast<SttConnection*>(self);
  const auto deadline = Clock::now() + c->io_;
  for (;;) {
    const ssize_t n = ::send(c->fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      gnutls_transport_set_errno(c->tls_->session, errno);
      return -1;
    }
    if (!wait_for(c->fd_, POLLOUT, deadline)) {
      // A timed-out write fails the send; the session ends "offline".
      gnutls_transport_set_errno(c->tls_->session, ETIMEDOUT);
      return -1;
    }
  }
}

bool SttConnection::send_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = gnutls_record_send(tls_->session, bytes.data(), bytes.size());
    if (n == GNUTLS_E_INTERRUPTED) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::variant<std::string, std::unique_ptr<SttConnection>> SttConnection::open(
    const SttEndpoint& endpoint, const std::string& request, const std::string& key_base64,
    const SttTimings& timings, GCancellable* cancel) {
  const std::string offline = stt::connect_error_word(std::nullopt);
  std::unique_ptr<SttConnection> c(new SttConnection());
  c->io_ = timings.io;

  // Every address the resolver gives is tried, each connect within the limit (whole seconds).
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_enable_proxy(client, FALSE);
  g_socket_client_set_timeout(
      client, static_cast<guint>(std::max<long long>(1, (timings.connect.count() + 999) / 1000)));
  GSocketConnectable* address = g_network_address_new(endpoint.host.c_str(), endpoint.port);
  c->socket_ = g_socket_client_connect(client, address, cancel, nullptr);
  g_object_unref(address);
  g_object_unref(client);
  if (!c->socket_) return offline;
  GSocket* socket = g_socket_connection_get_socket(c->socket_);
  // Our own waits bound every read and write from here.
  g_socket_set_timeout(socket, 0);
  c->fd_ = g_socket_get_fd(socket);
  if (cancel) {
    c->cancel_ = G_CANCELLABLE(g_object_ref(cancel));
    c->cancel_handler_ = g_cancellable_connect(cancel, G_CALLBACK(shut_socket),
                                               GINT_TO_POINTER(c->fd_), nullptr);
    if (g_cancellable_is_cancelled(cancel)) return offline;
  }

  Tls& tls = *c->tls_;
  if (gnutls_certificate_allocate_credentials(&tls.credentials) != GNUTLS_E_SUCCESS) return offline;
  const gnutls_datum_t roots{
      reinterpret_cast<unsigned char*>(const_cast<char*>(endpoint.anchors.data())),
      static_cast<unsigned>(endpoint.anchors.size())};
  if (gnutls_certificate_set_x509_trust_mem(tls.credentials, &roots, GNUTLS_X509_FMT_PEM) <= 0)
    return offline;
  // No SIGPIPE from a connection the service dropped: the send fails instead.
  if (gnutls_init(&tls.session, GNUTLS_CLIENT | GNUTLS_NO_SIGNAL | GNUTLS_NONBLOCK) !=
      GNUTLS_E_SUCCESS)
    return offline;
  if (gnutls_set_default_priority(tls.session) != GNUTLS_E_SUCCESS ||
      gnutls_credentials_set(tls.session, GNUTLS_CRD_CERTIFICATE, tls.credentials) !=
          GNUTLS_E_SUCCESS)
    return offline;
  // Server names are sent for host names only; an address is checked against the certificate's
  // address entries all the same.
  if (!is_ip_literal(endpoint.host))
    gnutls_server_name_set(tls.session, GNUTLS_NAME_DNS, endpoint.host.data(),
                           endpoint.host.size());
  gnutls_session_set_verify_cert(tls.session, endpoint.host.c_str(), 0);
  gnutls_transport_set_ptr(tls.session, c.get());
  gnutls_transport_set_pull_function(tls.session, &SttConnection::pull);
  gnutls_transport_set_push_function(tls.session, &SttConnection::push);

  c->read_deadline_ = Clock::now() + timings.io;
  int done;
  do {
    done = gnutls_handshake(tls.session);
  } while ((done == GNUTLS_E_INTERRUPTED || done == GNUTLS_E_AGAIN) &&
           Clock::now() < c->read_deadline_);
  if (done != GNUTLS_E_SUCCESS) return offline;

  if (!c->send_all(request)) return offline;
  std::string head;
  char buf[4096];
  std::size_t end;
  c->read_deadline_ = Clock::now() + timings.io;
  while ((end = head.find("\r\n\r\n")) == std::string::npos) {
    if (head.size() > kMaxHead) return offline;
    const ssize_t n = gnutls_record_recv(tls.session, buf, sizeof buf);
    // A record that carried no data (a session ticket) may end a read early.
    if ((n == GNUTLS_E_INTERRUPTED || n == GNUTLS_E_AGAIN) && Clock::now() < c->read_deadline_)
      continue;
    if (n <= 0) return offline;
    head.append(buf, static_cast<std::size_t>(n));
  }
  const auto answer = stt::parse_upgrade_answer(std::string_view(head).substr(0, end + 4));
  if (!answer) return offline;
  switch (stt::check_upgrade(*answer, key_base64)) {
    case stt::UpgradeCheck::Upgraded:
      break;
    case stt::UpgradeCheck::Refused:
    case stt::UpgradeCheck::Failed:
      return std::string(stt::connect_error_word(answer->status));
    case stt::UpgradeCheck::Broken:
      return offline;
  }
  // Frames the server sent right behind its answer.
  c->frames_.feed(std::string_view(head).substr(end + 4));
  return c;
}

bool SttConnection::send(Opcode opcode, std::string_view payload) {
  if (shut_) return false;
  if (!send_all(stt::client_frame(opcode, payload, fresh_mask()))) {
    shut_ = true;
    return false;
  }
  return true;
}

SttConnection::Read SttConnection::read(Message& out, Clock::time_point deadline) {
  if (shut_) return Read::Error;
  read_deadline_ = deadline;
  char buf[16 * 1024];
  for (;;) {
    switch (frames_.next(out)) {
      case stt::FrameReader::Step::Broken:
        shut_ = true;
        return frames_.too_large() ? Read::TooLarge : Read::Error;
      case stt::FrameReader::Step::Message:
        if (out.opcode == Opcode::Ping || out.opcode == Opcode::Pong) {
          if (out.opcode == Opcode::Ping)
            (void)send_all(stt::client_frame(Opcode::Pong, out.payload, fresh_mask()));
          // A service that only pings still runs out the caller's time.
          if (Clock::now() >= deadline) return Read::TimedOut;
          continue;
        }
        if (out.opcode == Opcode::Close) {
          // Answer the close; after it nothing more goes either way.
          (void)send_all(stt::client_frame(Opcode::Close, out.payload.substr(0, 2), fresh_mask()));
          shut_ = true;
        }
        return Read::Message;
      case stt::FrameReader::Step::NeedMore:
        break;
    }
    // A message that trickles in keeps the socket busy; the deadline holds all the same.
    if (Clock::now() >= deadline) return Read::TimedOut;
    const ssize_t n = gnutls_record_recv(tls_->session, buf, sizeof buf);
    if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) {
      // A record without data (a session ticket) ends a read early; only the deadline ends it.
      if (Clock::now() < deadline) continue;
      return Read::TimedOut;
    }
    if (n <= 0) {
      // An end of stream without a close frame, a reset, a TLS alert, a cancelled session.
      shut_ = true;
      return Read::Error;
    }
    frames_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
}

}  // namespace quillet::cloud_stt
