#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/fd.h"
#include "core/result.h"

namespace quillet::notes {

// Attachments live as plain files in ".files" at the top of the notes root and are addressed by
// their path relative to the root: ".files/" and one plain name. Their links come from note
// text that other programs and sync write, so nothing outside that folder may be reached
// through them: no other form of path, no symbolic link, nothing but regular files.
inline constexpr std::string_view kAttachmentsFolder = ".files";

// The file name of an attachment path, or the refusal.
Result<std::string> attachment_name(std::string_view path);

// An attachment opened for reading (not blocking), with its size and mode.
struct OpenedAttachment {
  Fd fd;
  std::uint64_t size = 0;
  mode_t mode = 0;
};
// Refusals carry the code "not_found" for a missing file.
Result<OpenedAttachment> open_attachment(const std::string& notes_root, std::string_view path);

// The largest attachment handed to a page to show: a larger one is refused with the code
// "too_large" and kAttachmentTooLarge, and the note shows it as a file to open instead of reading
// gigabytes into the window.
inline constexpr std::uint64_t kMaxShownAttachmentBytes = 64ull << 20;
inline constexpr const char* kAttachmentTooLarge = "attachment too large to show";

// The whole attachment, at most kMaxShownAttachmentBytes.
Result<std::string> read_attachment(const std::string& notes_root, std::string_view path);

// Creates the attachment with its bytes, never replacing anything: an existing entry of that
// name fails with the code "exists", and the caller picks another name. The attachments folder
// is made when missing, and the notes root with its parents before it. A write that fails takes
// its partial file away again.
Outcome create_attachment(const std::string& notes_root, std::string_view path,
                          std::string_view bytes);

// The content type of an opened attachment, from its name and its first bytes.
std::string attachment_content_type(const OpenedAttachment& file, std::string_view name);

// Whether an attachment may be handed to the default application for its type: only kinds that
// are viewed, never run (pictures except SVG, audio, video, PDF, plain text, office documents,
// archives), and only files without an execute bit. The refusal says why, in English.
Result<> check_openable(std::string_view content_type, mode_t mode);

// An attachment that may be opened: its full path and its content type.
struct Openable {
  std::string path;
  std::string content_type;
};
Result<Openable> openable_attachment(const std::string& notes_root, std::string_view path);

}  // namespace quillet::notes
