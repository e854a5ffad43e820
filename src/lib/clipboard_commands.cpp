#include <gtk/gtk.h>

#include <memory>
#include <string_view>

#include "core/base64.h"
#include "lib/host_commands.h"
#include "shell/gobject_ptr.h"

namespace quillet {

namespace {

// Larger pictures are refused: their PNG in base64 would pass what one bridge answer may carry.
constexpr gint64 kMaxPixels = 40LL * 1000 * 1000;

void answer_with_image(GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
  std::unique_ptr<AnswerLater> answer(static_cast<AnswerLater*>(data));
  if (!pixbuf) {
    (*answer)(success(nullptr));
    return;
  }
  if (static_cast<gint64>(gdk_pixbuf_get_width(pixbuf)) * gdk_pixbuf_get_height(pixbuf) >
      kMaxPixels) {
    (*answer)(failure("the picture on the clipboard is too large"));
    return;
  }
  gchar* bytes = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &bytes, &size, "png", &error, nullptr);
  shell::GCharPtr owned(bytes);
  shell::GErrorPtr failed(error);
  if (!saved) {
    (*answer)(failure(failed ? failed->message : "the picture could not be written as PNG"));
    return;
  }
  (*answer)(success(encode_base64(std::string_view(bytes, size))));
}

}  // namespace

Outcome HostCommands::read_clipboard_image(const Call& call) {
  if (!call.answer_later) return failure("not available");
  // Whoever owns the clipboard answers in its own time: the reply waits for GTK's callback, which
  // also converts any picture format it can read.
  auto* answer = new AnswerLater(call.answer_later());
  gtk_clipboard_request_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), answer_with_image,
                              answer);
  return success();
}

}  // namespace quillet
