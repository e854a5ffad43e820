#include "cloud_stt/stt_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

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

SttConnection::SttConnection() : tls_(std::make_unique<Tls>()) {}

SttConnection::~SttConnection() {
  tls_.reset();
  if (fd_ >= 0) ::close(fd_);
}

void set_stream_read_timeout(int fd, nanoseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1'000'000'000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1'000'000'000) / 1000);
  (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

bool set_stream_write_timeout(int fd, milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

void SttConnection::set_read_timeout(nanoseconds timeout) { set_stream_read_timeout(fd_, timeout); }

namespace {

// The first address of the host, connected within the time limit; -1 on any failure.
int connect_first_address(const SttEndpoint& endpoint, milliseconds limit) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(endpoint.port);
  if (getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return -1;
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, &freeaddrinfo);
  const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                          found->ai_protocol);
  if (fd < 0) return -1;
  const auto deadline = steady_clock::now() + limit;
  if (::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      ::close(fd);
      return -1;
    }
    for (;;) {
      const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 1)));
      if (ready > 0) break;
      if ((ready < 0 && errno != EINTR) || (ready == 0 && steady_clock::now() >= deadline)) {
        ::close(fd);
        return -1;
      }
    }
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
      ::close(fd);
      return -1;
    }
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool is_ip_literal(const std::string& host) {
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

bool send_all(gnutls_session_t session, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = gnutls_record_send(session, bytes.data(), bytes.size());
    if (n == GNUTLS_E_INTERRUPTED) continue;
    if (n <= 0) return false;  // a timed-out send (GNUTLS_E_AGAIN) fails as well
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

stt::MaskKey fresh_mask() {
  stt::MaskKey mask{};
  gnutls_rnd(GNUTLS_RND_NONCE, mask.data(), mask.size());
  return mask;
}

// The longest answer head we read to the upgrade; a real one is a few hundred bytes.
constexpr std::size_t kMaxHead = 16 * 1024;

}  // namespace

std::variant<std::string, std::unique_ptr<SttConnection>> SttConnection::open(
    const SttEndpoint& endpoint, const std::string& request, const std::string& key_base64,
    const SttTimings& timings) {
  std::unique_ptr<SttConnection> c(new SttConnection());
  c->fd_ = connect_first_address(endpoint, timings.connect);
  if (c->fd_ < 0) return std::string(stt::kOffline);
  timeval io{};
  io.tv_sec = static_cast<time_t>(timings.io.count() / 1000);
  io.tv_usec = static_cast<suseconds_t>((timings.io.count() % 1000) * 1000);
  if (setsockopt(c->fd_, SOL_SOCKET, SO_RCVTIMEO, &io, sizeof io) != 0 ||
      !set_stream_write_timeout(c->fd_, timings.io))
    return std::string(stt::kOffline);

  const std::string offline = stt::connect_error_word(std::nullopt);
  Tls& tls = *c->tls_;
  if (gnutls_certificate_allocate_credentials(&tls.credentials) != GNUTLS_E_SUCCESS) return offline;
  const gnutls_datum_t roots{
      reinterpret_cast<unsigned char*>(const_cast<char*>(endpoint.anchors.data())),
      static_cast<unsigned>(endpoint.anchors.size())};
  if (gnutls_certificate_set_x509_trust_mem(tls.credentials, &roots, GNUTLS_X509_FMT_PEM) <= 0)
    return offline;
  // No SIGPIPE from a connection the service dropped: the send fails instead.
  if (gnutls_init(&tls.session, GNUTLS_CLIENT | GNUTLS_NO_SIGNAL) != GNUTLS_E_SUCCESS)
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
  gnutls_transport_set_int(tls.session, c->fd_);
  int done;
  do {
    done = gnutls_handshake(tls.session);
  } while (done == GNUTLS_E_INTERRUPTED);
  if (done != GNUTLS_E_SUCCESS) return offline;

  if (!send_all(tls.session, request)) return offline;
  std::string head;
  char buf[4096];
  std::size_t end;
  const auto deadline = steady_clock::now() + timings.io;
  while ((end = head.find("\r\n\r\n")) == std::string::npos) {
    if (head.size() > kMaxHead) return offline;
    const ssize_t n = gnutls_record_recv(tls.session, buf, sizeof buf);
    // A record that carried no data (a session ticket) may end a read early.
    if (n == GNUTLS_E_INTERRUPTED || (n == GNUTLS_E_AGAIN && steady_clock::now() < deadline))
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
  if (!send_all(tls_->session, stt::client_frame(opcode, payload, fresh_mask()))) {
    shut_ = true;
    return false;
  }
  return true;
}

SttConnection::Read SttConnection::read(Message& out) {
  if (shut_) return Read::Error;
  char buf[16 * 1024];
  for (;;) {
    switch (frames_.next(out)) {
      case stt::FrameReader::Step::Broken:
        shut_ = true;
        return Read::Error;
      case stt::FrameReader::Step::Message:
        if (out.opcode == Opcode::Ping) {
          (void)send_all(tls_->session, stt::client_frame(Opcode::Pong, out.payload, fresh_mask()));
          continue;
        }
        if (out.opcode == Opcode::Pong) continue;
        if (out.opcode == Opcode::Close) {
          // Answer the close; after it nothing more goes either way.
          (void)send_all(tls_->session,
                         stt::client_frame(Opcode::Close, out.payload.substr(0, 2), fresh_mask()));
          shut_ = true;
        }
        return Read::Message;
      case stt::FrameReader::Step::NeedMore:
        break;
    }
    const ssize_t n = gnutls_record_recv(tls_->session, buf, sizeof buf);
    if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) return Read::TimedOut;
    if (n <= 0) {
      // An end of stream without a close frame, a reset, a TLS alert.
      shut_ = true;
      return Read::Error;
    }
    frames_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
}

}  // namespace quillet::cloud_stt
