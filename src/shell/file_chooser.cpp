/*
 * Answers a page's file input with GTK's native file dialog. A signal from the web view builds the
 * dialog with the stored texts and shows it without waiting; the response handler later passes the
 * chosen names to WebKit or cancels the request. The texts live in one static slot that is read
 * whenever a dialog is built, so a change shows from the next dialog on.
 */
#include "shell/file_chooser.h"

#include <utility>
#include <vector>

#include "shell/guard.h"

namespace quillet::shell {

namespace {

desktop::FileChooserLabels& labels_slot() {
  static desktop::FileChooserLabels labels = desktop::default_file_chooser_labels();
  return labels;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<WebKitFileChooserRequest*>(data);
  guarded("file chooser answer", [&] {
    // This return leaves only the lambda, so the two unrefs below still run after a cancel.
    if (response != GTK_RESPONSE_ACCEPT) return webkit_file_chooser_request_cancel(request);
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    std::vector<const gchar*> names;
    for (GSList* f = files; f; f = f->next) names.push_back(static_cast<const gchar*>(f->data));
    names.push_back(nullptr);
    // The list ends in a null entry, so two files give a size of 3, while an empty choice gives 1
    // and is cancelled.
    if (names.size() > 1) {
      webkit_file_chooser_request_select_files(request, names.data());
    } else {
      webkit_file_chooser_request_cancel(request);
    }
    // names only borrows these strings, so they are freed after WebKit has been handed them.
    g_slist_free_full(files, g_free);
  });
  g_object_unref(request);
  g_object_unref(dialog);
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  return guarded("file chooser", [&]() -> gboolean {
    const auto& texts = labels_slot();
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(texts.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN,
                                    texts.accept.c_str(), texts.cancel.c_str());
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser,
                                         webkit_file_chooser_request_get_select_multiple(request));
    if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
      gtk_file_chooser_set_filter(chooser, filter);
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // The request waits for the answer; both are released when it comes.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), g_object_ref(request));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    // TRUE tells WebKit that the request is taken, which keeps its own dialog from opening.
    return TRUE;
  });
}

}  // namespace

void set_file_chooser_labels(desktop::FileChooserLabels labels) {
  labels_slot() = std::move(labels);
}

const desktop::FileChooserLabels& file_chooser_labels() { return labels_slot(); }

void connect_file_chooser(WebKitWebView* view) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), nullptr);
}

}  // namespace quillet::shell
