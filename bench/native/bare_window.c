/* The reference for the app's start-up and memory figures: a bare WebKitGTK 4.1 window that
 * loads a one-line page from a custom scheme. Prints "mapped <ms>" and "load-finished <ms>"
 * (wall-clock milliseconds since the epoch) on stdout, then stays open until killed. */
#include <stdio.h>
#include <webkit2/webkit2.h>

static const char kPage[] = "<!doctype html><p>bare</p>";

static double now_ms(void) { return (double)g_get_real_time() / 1000.0; }

static void on_request(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, NULL);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view, (void)data;
  if (event == WEBKIT_LOAD_FINISHED) {
    printf("load-finished %.1f\n", now_ms());
    fflush(stdout);
  }
}

static gboolean on_map(GtkWidget* widget, GdkEvent* event, gpointer data) {
  (void)widget, (void)event, (void)data;
  printf("mapped %.1f\n", now_ms());
  fflush(stdout);
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", on_request, NULL, NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 640);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
