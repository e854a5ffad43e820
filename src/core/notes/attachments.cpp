#include "core/notes/attachments.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include "core/os_error.h"

namespace quillet::notes {
namespace {

constexpr const char* kNotAnAttachment = "not an attachment path";
// Enough of the file's head for content sniffing (the MIME database looks at most this far for
// the common kinds).
constexpr std::size_t kSniffBytes = 4096;

bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

Error os_refusal(int e) {
  return e == ENOENT ? coded_error("not_found", os_error(e)) : error_text(os_error(e));
}

// The attachments folder, opened without following a symbolic link in its place. Creating, the
// notes root is made first when missing, parents included: the notes folder may have been removed
// while the app runs.
Result<Fd> open_folder(const std::string& notes_root, bool create) {
  if (create && g_mkdir_with_parents(notes_root.c_str(), 0777) != 0) return os_refusal(errno);
  Fd root(open(notes_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) return os_refusal(errno);
  const std::string folder(kAttachmentsFolder);
  if (create && mkdirat(root.get(), folder.c_str(), 0755) != 0 && errno != EEXIST)
    return error_text(os_error(errno));
  Fd dir(openat(root.get(), folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid())
    return errno == ELOOP || errno == ENOTDIR ? error_text(kNotAnAttachment) : os_refusal(errno);
  return dir;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

Result<std::string> attachment_name(std::string_view path) {
  const std::string prefix = std::string(kAttachmentsFolder) + "/";
  if (!starts_with(path, prefix)) return error_text(kNotAnAttachment);
  const std::string_view name = path.substr(prefix.size());
  if (!is_plain_name(name)) return error_text(kNotAnAttachment);
  return std::string(name);
}

Result<OpenedAttachment> open_attachment(const std::string& notes_root, std::string_view path) {
  auto name = attachment_name(path);
  if (!name) return name.error;
  auto dir = open_folder(notes_root, false);
  if (!dir) return dir.error;
  // O_NOFOLLOW: a link in the folder is refused, wherever it points. O_NONBLOCK: a named pipe
  // must not hang the host; it is refused below.
  Fd file(openat(dir->get(), name->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) {
    if (errno == ELOOP) return error_text("symbolic links are not attachments");
    return os_refusal(errno);
  }
  struct stat info {};
  if (fstat(file.get(), &info) != 0) return error_text(os_error(errno));
  if (!S_ISREG(info.st_mode)) return error_text("not a regular file");
  OpenedAttachment opened;
  opened.fd = std::move(file);
  opened.size = static_cast<std::uint64_t>(info.st_size);
  opened.mode = info.st_mode;
  return opened;
}

Result<std::string> read_attachment(const std::string& notes_root, std::string_view path) {
  auto opened = open_attachment(notes_root, path);
  if (!opened) return opened.error;
  const Error too_large = coded_error("too_large", kAttachmentTooLarge);
  if (opened->size > kMaxShownAttachmentBytes) return too_large;
  std::string out;
  out.reserve(static_cast<std::size_t>(opened->size));
  std::array<char, 1 << 16> buffer{};
  for (;;) {
    const ssize_t n = read(opened->fd.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return error_text(os_error(errno));
    if (n == 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(n));
    // A file that grows while it is read is held to the same bound.
    if (out.size() > kMaxShownAttachmentBytes) return too_large;
  }
  return out;
}

Outcome create_attachment(const std::string& notes_root, std::string_view path,
                          std::string_view bytes) {
  auto name = attachment_name(path);
  if (!name) return name.error;
  auto dir = open_folder(notes_root, true);
  if (!dir) return dir.error;
  // O_EXCL with O_NOFOLLOW: fails on any entry of that name, a dangling link included, so two
  // saves of one name (or a file another program made meanwhile) never replace each other.
  Fd file(openat(dir->get(), name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 0644));
  if (!file.valid()) {
    if (errno == EEXIST) return coded_error("exists", "attachment exists", {{"path", path}});
    return failure(os_error(errno));
  }
  if (!write_all(file.get(), bytes) || close(file.release()) != 0) {
    const int e = errno;
    unlinkat(dir->get(), name->c_str(), 0);
    return failure(os_error(e));
  }
  return success();
}

std::string attachment_content_type(const OpenedAttachment& file, std::string_view name) {
  std::array<unsigned char, kSniffBytes> head{};
  ssize_t n;
  do {
    n = pread(file.fd.get(), head.data(), head.size(), 0);
  } while (n < 0 && errno == EINTR);
  const std::string name_text(name);
  gboolean uncertain = FALSE;
  std::unique_ptr<gchar, decltype(&g_free)> type(
      g_content_type_guess(name_text.c_str(), n > 0 ? head.data() : nullptr,
                           n > 0 ? static_cast<gsize>(n) : 0, &uncertain),
      &g_free);
  std::unique_ptr<gchar, decltype(&g_free)> mime(
      type ? g_content_type_get_mime_type(type.get()) : nullptr, &g_free);
  return mime ? mime.get() : "application/octet-stream";
}

Result<> check_openable(std::string_view type, mode_t mode) {
  static constexpr std::string_view kExact[] = {
      "application/pdf",
      "text/plain",
      "text/csv",
      "application/rtf",
      "application/msword",
      "application/vnd.ms-excel",
      "application/vnd.ms-powerpoint",
      "application/zip",
      "application/x-tar",
      "application/gzip",
      "application/x-gzip",
      "application/x-compressed-tar",
      "application/x-bzip",
      "application/x-bzip2",
      "application/x-bzip-compressed-tar",
      "application/x-xz",
      "application/x-xz-compressed-tar",
      "application/x-7z-compressed",
      "application/vnd.rar",
      "application/x-rar",
      "application/x-rar-compressed",
      "application/zstd",
      "application/x-zstd-compressed-tar",
  };
  static constexpr std::string_view kFamilies[] = {"image/", "audio/", "video/",
                                                   "application/vnd.openxmlformats-officedocument.",
                                                   "application/vnd.oasis.opendocument."};
  // SVG is a document that can carry scripts, not a picture to hand to any viewer.
  const bool svg = starts_with(type, "image/svg");
  const bool listed =
      std::find(std::begin(kExact), std::end(kExact), type) != std::end(kExact) ||
      std::any_of(std::begin(kFamilies), std::end(kFamilies),
                  [&](std::string_view family) { return starts_with(type, family); });
  if (svg || !listed) {
    return error_text("files of type " + std::string(type) +
                      " are not opened: only pictures, audio, video, PDF, plain text, office "
                      "documents and archives are");
  }
  if (mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return error_text("executable files are not opened");
  return {};
}

Result<Openable> openable_attachment(const std::string& notes_root, std::string_view path) {
  auto opened = open_attachment(notes_root, path);
  if (!opened) return opened.error;
  const std::string type = attachment_content_type(*opened, *attachment_name(path));
  if (auto allowed = check_openable(type, opened->mode); !allowed) return allowed.error;
  return Openable{notes_root + "/" + std::string(path), type};
}

}  // namespace quillet::notes
