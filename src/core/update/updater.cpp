#include "core/update/updater.h"

#include <fcntl.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/fd.h"
#include "core/os_error.h"
#include "core/update/install.h"
#include "core/update/minisign.h"

namespace quillet::update {
namespace {

// Removes the staging folder however the install ends; after a swap it holds the old tree.
class Staging {
 public:
  explicit Staging(std::string path) : path_(std::move(path)) {}
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging() { remove_tree(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

bool comment_names_version(std::string_view comment, std::string_view version) {
  while (!comment.empty()) {
    const std::size_t start = comment.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    comment.remove_prefix(start);
    const std::size_t end = std::min(comment.find_first_of(" \t"), comment.size());
    if (comment.substr(0, end) == version) return true;
    comment.remove_prefix(end);
  }
  return false;
}

Updater::Updater(UpdaterSetup setup, Fetcher& fetcher)
    : setup_(std::move(setup)), fetcher_(fetcher) {}

Outcome Updater::check() {
  if (!available()) return failure(kNotAvailable);
  auto text = fetcher_.fetch_text(setup_.endpoint, kMaxManifestBytes);
  if (!text) return failure(text.error);
  auto found = read_manifest(*text, setup_.current_version);
  if (!found) return failure(found.error);
  found_.with([&](std::optional<FoundUpdate>& f) { f = *found; });
  return success(*found ? (*found)->to_page() : json(nullptr));
}

Outcome Updater::install() {
  if (!available()) return failure(kNotAvailable);
  const auto found = found_.with([](std::optional<FoundUpdate>& f) { return f; });
  if (!found) return failure(coded_error("no_update", "no update was found to install"));
  if (installing_.exchange(true)) {
    return failure(coded_error("busy", "the update is already being installed"));
  }
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = false; }
  } done{installing_};

  // Both checks come before anything is downloaded: a bad key or signature text stops here.
  const auto key = read_public_key_setting(setup_.public_key);
  if (!key) return failure(key.error);
  const auto signature = read_signature(found->signature);
  if (!signature) return failure(signature.error);
  // The manifest is not signed: only the signed comment ties the archive to the version offered,
  // so an old signed archive cannot come back as a newer one.
  if (!comment_names_version(signature->trusted_comment, found->version)) {
    return failure(coded_error(
        "bad_signature", "update signature: the signed archive is not version " + found->version));
  }

  const std::string& install = setup_.install_folder;
  const std::size_t slash = install.rfind('/');
  const std::string parent = install.substr(0, slash);
  const std::string top = install.substr(slash + 1);
  // Beside the install, on the same file system, so the swap is one rename.
  std::string pattern = parent + "/." + top + ".update-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return failure(os_failure(errno));
  Staging staging(pattern);

  Fd archive(open((staging.path() + "/update.tar.gz").c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!archive.valid()) return failure(os_failure(errno));
  if (auto got = fetcher_.download(found->url, archive.get(), kMaxArchiveBytes); !got)
    return failure(got.error);
  if (auto verified = verify_file(archive.get(), *signature, *key); !verified)
    return failure(verified.error);
  if (lseek(archive.get(), 0, SEEK_SET) < 0) return failure(os_failure(errno));
  if (auto unpacked = unpack_archive(archive.get(), staging.path(), top); !unpacked)
    return failure(unpacked.error);
  const std::string staged = staging.path() + "/" + top;
  if (auto tree = check_install_tree(staged, setup_.identifier); !tree) return failure(tree.error);
  if (auto swapped = exchange_folders(staged, install); !swapped) return failure(swapped.error);
  // The old tree now lies in the staging folder, which goes with it.
  return success();
}

}  // namespace quillet::update
