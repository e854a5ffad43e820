#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/shared_state.h"
#include "core/update/manifest.h"

namespace quillet::update {

// No update archive of ours comes near this; a larger download is stopped.
inline constexpr std::uint64_t kMaxArchiveBytes = 512ull << 20;

// Whether the signature's trusted comment names `version` as one of its blank-separated words,
// as the packaging writes it ("quillet <version> <target>").
bool comment_names_version(std::string_view comment, std::string_view version);

// How the updater reaches the update host; implemented with libsoup, faked in tests. Both run
// on a worker thread and block until done.
class Fetcher {
 public:
  virtual ~Fetcher() = default;
  // The body of a GET answered 200, at most `max_bytes` long.
  virtual Result<std::string> fetch_text(const std::string& url, std::uint64_t max_bytes) = 0;
  // Writes the body of a GET answered 200 into `fd`, at most `max_bytes`.
  virtual Result<Unit> download(const std::string& url, int fd, std::uint64_t max_bytes) = 0;
};

struct UpdaterSetup {
  std::string endpoint;    // the manifest's URL
  std::string public_key;  // the build setting: base64 of the minisign public key file
  std::string current_version;
  std::string identifier;
  // The user's own install folder, or empty when this executable may not update itself.
  std::string install_folder;
};

// "updater|check" and "updater|install": the manifest read, the archive downloaded beside the
// install, its signature checked, unpacked into a staging folder there and swapped in.
class Updater {
 public:
  Updater(UpdaterSetup setup, Fetcher& fetcher);

  // Null when nothing newer is offered, else {version, notes, notesEn}. "not available" when
  // this executable may not update itself (not the user's own install, or no key).
  Outcome check();
  // Installs what the last check found. On any failure the install folder is left as it was.
  Outcome install();

  bool available() const { return !setup_.install_folder.empty() && !setup_.public_key.empty(); }

 private:
  UpdaterSetup setup_;
  Fetcher& fetcher_;
  Shared<std::optional<FoundUpdate>> found_;
  std::atomic<bool> installing_{false};
};

}  // namespace quillet::update
