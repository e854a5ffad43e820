/*
 * Holds the table that maps each command name to where it runs and to a small adapter. The adapter
 * reads the JSON arguments through ArgReader, applies the command's window rule and calls the
 * matching CommandBodies method with typed values. The dispatcher finds an entry with
 * find_command, picks the thread from `runs` and then calls `run`. The CommandBodies methods
 * defined here just answer kNotAvailable, so a derived class supplies the real work. Names echoed
 * in error texts are shortened by shown_prefix.
 */
#include "core/bridge/commands.h"

#include <algorithm>
#include <array>

#include "core/args.h"

namespace quillet {

// Each default body answers a failure instead of being pure virtual, so an implementation may
// override just the commands it supports. A call to any other still gets an answer.
Outcome CommandBodies::scan_notes(const Call&) { return failure(kNotAvailable); }
Outcome CommandBodies::store_get(const Call&, const std::string&, bool) {
  return failure(kNotAvailable);
}
Outcome CommandBodies::store_set(const Call&, const std::string&, const std::optional<std::string>&,
                                 bool) {
  return failure(kNotAvailable);
}
Outcome CommandBodies::google_listen(const Call&, const std::string&, const std::string&) {
  return failure(kNotAvailable);
}
Outcome CommandBodies::voice_start(const Call&, const std::string&, bool) {
  return failure(kNotAvailable);
}
Outcome CommandBodies::voice_stop(const Call&) { return failure(kNotAvailable); }
Outcome CommandBodies::voice_cancel(const Call&) { return failure(kNotAvailable); }
Outcome CommandBodies::cloud_stt(const Call&, const CloudSttArgs&) {
  return failure(kNotAvailable);
}
Outcome CommandBodies::show_preview(const Call&, const json&) { return failure(kNotAvailable); }
Outcome CommandBodies::preview_payload(const Call&) { return failure(kNotAvailable); }
Outcome CommandBodies::window_frame(const Call&) { return failure(kNotAvailable); }
Outcome CommandBodies::place_window(const Call&, const json&) { return failure(kNotAvailable); }
Outcome CommandBodies::set_on_top(const Call&, bool) { return failure(kNotAvailable); }
Outcome CommandBodies::set_menu_labels(const Call&, const desktop::MenuLabels&) {
  return failure(kNotAvailable);
}
Outcome CommandBodies::set_file_chooser_labels(const Call&, const desktop::FileChooserLabels&) {
  return failure(kNotAvailable);
}
Outcome CommandBodies::set_tray_visible(const Call&, bool) { return failure(kNotAvailable); }
Outcome CommandBodies::set_quick_shortcut(const Call&, const std::string&) {
  return failure(kNotAvailable);
}
Outcome CommandBodies::uninstall_app(const Call&, bool) { return failure(kNotAvailable); }
Outcome CommandBodies::finish_uninstall(const Call&) { return failure(kNotAvailable); }
Outcome CommandBodies::read_clipboard_image(const Call&) { return failure(kNotAvailable); }

namespace {

constexpr const char* kNotAllowed = "not allowed from this window";

// Compares the window name that the dispatcher put into the call, not anything from the message's
// arguments.
bool from_main(const Call& call) { return call.window == kMainWindow; }

// Each entry reads its keys in the declared order, stops at the first refusal, and checks the
// calling window only after every argument was read.
constexpr std::array<CommandSpec, 19> kCommands{{
    // The scan reads the whole notes folder: on the file thread, after the writes asked before it.
    {"scan_notes", Runs::InOrder,
     [](const Call& c, CommandBodies& b) { return b.scan_notes(c); }},
    {"store_get", Runs::InOrder,
     [](const Call& c, CommandBodies& b) {
       // The reader keeps a reference to c.args, so it must not outlive the call; the values it
       // returns are owned copies.
       ArgReader r(c.name, c.args);
       auto key = r.text("key");
       auto secret = r.boolean("secret");
       // This test must come before the dereferences below: a refused read leaves its own optional
       // and all later ones empty. Without a refusal, each of them holds a value.
       if (r.failed()) return failure(r.refusal());
       return b.store_get(c, *key, *secret);
     }},
    {"store_set", Runs::InOrder,
     [](const Call& c, CommandBodies& b) {
       ArgReader r(c.name, c.args);
       auto key = r.text("key");
       // Two layers: the outer optional says whether the read succeeded, the inner whether there
       // is a value. An absent or null "value" is no refusal, and the body receives an empty
       // optional.
       auto value = r.optional_text("value");
       auto secret = r.boolean("secret");
       if (r.failed()) return failure(r.refusal());
       return b.store_set(c, *key, *value, *secret);
     }},
    {"google_listen", Runs::Sync,
     [](const Call& c, CommandBodies& b) {
       ArgReader r(c.name, c.args);
       auto title = r.text("title");
       auto text = r.text("text");
       if (r.failed()) return failure(r.refusal());
       // Because the arguments come first, a call from another window with a missing "title" is
       // told about the title, not about the window.
       if (!from_main(c)) return failure(kNotAllowed);
       return b.google_listen(c, *title, *text);
     }},
    {"voice_start", Runs::Task,
     [](const Call& c, CommandBodies& b) {
       ArgReader r(c.name, c.args);
       auto language = r.text("language");
       auto keep_pcm = r.boolean("keepPcm");
       if (r.failed()) return failure(r.refusal());
       return b.voice_start(c, *language, *keep_pcm);
     }},
    {"voice_stop", Runs::Task, [](const Call& c, CommandBodies& b) { return b.voice_stop(c); }},
    {"voice_cancel", Runs::Task, [](const Call& c, CommandBodies& b) { return b.voice_cancel(c); }},
    {"cloud_stt", Runs::Task,
     [](const Call& c, CommandBodies& b) {
       ArgReader r(c.name, c.args);
       CloudSttArgs a;
       auto source = r.text("source");
       auto name = r.text("name");
       auto url = r.text("url");
       auto key = r.text("key");
       auto model = r.text("model");
       // Reads follow the declared order, and the first bad key decides the refusal text. With
       // both "url" and "maxSeconds" wrong, the page hears only about "url", so reordering these
       // lines changes what it is told.
       auto max_seconds = r.whole_number("maxSeconds");
       auto languages = r.text_list("languages");
       if (r.failed()) return failure(r.refusal());
       // This command answers a short code here rather than the kNotAllowed sentence, so the text
       // differs from the other window refusals.
       if (!from_main(c)) return failure("bad_request");
       a.source = *source, a.name = *name, a.url = *url, a.key = *key, a.model = *model;
       // Anything whole_number accepts, 0 to 4294967295, is passed on; no narrower limit is
       // applied here.
       a.max_seconds = *max_seconds;
       a.languages = std::move(*languages);
       return b.cloud_stt(c, a);
     }},
    {"show_preview", Runs::Sync,
     [](const Call& c, CommandBodies& b) {
       ArgReader r(c.name, c.args);
       // Any JSON value, passed on unchanged.
       auto payload = r.parsed<json>("payload", [](const json& v) { return Result<json>(v); });
       // The reader above accepts whatever it is given, so a refusal here can only come from
       // finding the key.
       if (r.failed()) return failure(r.refusal());
       return b.show_preview(c, *payload);
     }},
    {"preview_payload", Runs::Sync,
     [](const Call& c, CommandBodies& b) { return b.preview_payload(c); }},
    {"window_frame", Runs::Sync, [](const Call& c, CommandBodies& b) { return b.window_frame(c); }},
    {"place_window", Runs::Sync,
     [](const Call& c, CommandBodies& b) {
       ArgReader r(c.name, c.args);
       // Only the outer shape is checked here, that "place" is an object; its fields reach the
       // body unread.
       auto place = r.record("place");
       if (r.failed()) return failure(r.refusal());
       return b.place_window(c, *place);
     }},
    {"set_on_top", Runs::Sync,
     [](const Call& c, CommandBodies& b) {
       ArgReader r(c.name, c.args);
       auto on = r.boolean("on");
       if (r.failed()) return failure(r.refusal());
       if (!from_main(c)) return failure("only the notes window");
       return b.set_on_top(c, *on);
     }},
    {"set_menu_labels", Runs::Sync,
     [](const Call& c, CommandBodies& b) {
       ArgReader r(c.name, c.args);
       // An object or an array: the record's own reader decides.
       auto labels = r.parsed<desktop::MenuLabels>("labels", desktop::deserialize_menu_labels);
       if (r.failed()) return failure(r.refusal());
       // The file chooser's texts come along when the page has them; older pages send none.
       std::optional<desktop::FileChooserLabels> chooser;
       // Presence is tested first because parsed() treats its key as required, and asking for an
       // absent one would refuse the whole call. The is_object() test is there because the
       // arguments may be another kind of JSON value.
       if (c.args.is_object() && c.args.contains("fileChooser")) {
         chooser = r.parsed<desktop::FileChooserLabels>("fileChooser",
                                                        desktop::deserialize_file_chooser_labels);
         // A chooser record that is present but refused stops the call before any label is set, so
         // the menu does not change on its own.
         if (r.failed()) return failure(r.refusal());
       }
       // The menu goes first, and its failure is returned without trying the chooser. When both
       // run, the chooser's outcome is the answer, so a failure there can follow menu labels that
       // were already applied.
       Outcome done = b.set_menu_labels(c, *labels);
       if (!done || !chooser) return done;
       return b.set_file_chooser_labels(c, *chooser);
     }},
    {"set_tray_visible", Runs::Sync,
     [](const Call& c, CommandBodies& b) {
       ArgReader r(c.name, c.args);
       auto visible = r.boolean("visible");
       if (r.failed()) return failure(r.refusal());
       return b.set_tray_visible(c, *visible);
     }},
    {"set_quick_shortcut", Runs::Sync,
     [](const Call& c, CommandBodies& b) {
       ArgReader r(c.name, c.args);
       auto accelerator = r.text("accelerator");
       if (r.failed()) return failure(r.refusal());
       return b.set_quick_shortcut(c, *accelerator);
     }},
    {"uninstall_app", Runs::Sync,
     [](const Call& c, CommandBodies& b) {
       ArgReader r(c.name, c.args);
       auto keep_data = r.boolean("keepData");
       if (r.failed()) return failure(r.refusal());
       if (!from_main(c)) return failure(kNotAllowed);
       return b.uninstall_app(c, *keep_data);
     }},
    {"finish_uninstall", Runs::Sync,
     [](const Call& c, CommandBodies& b) {
       // With no arguments to read, the window check is the first step.
       if (!from_main(c)) return failure(kNotAllowed);
       return b.finish_uninstall(c);
     }},
    {"read_clipboard_image", Runs::Sync,
     [](const Call& c, CommandBodies& b) {
       if (!from_main(c)) return failure(kNotAllowed);
       return b.read_clipboard_image(c);
     }},
}};

}  // namespace

// The span views a constant array with static lifetime, so it stays valid for the whole run.
std::span<const CommandSpec> command_table() { return kCommands; }

// Matches the full name, case included, by a linear search. The pointer leads into the constant
// table, so queued tasks may keep it; null means no such command.
const CommandSpec* find_command(std::string_view name) {
  auto it = std::find_if(kCommands.begin(), kCommands.end(),
                         [&](const CommandSpec& s) { return s.name == name; });
  return it == kCommands.end() ? nullptr : &*it;
}

// Shortens a text for display without splitting a UTF-8 character. A text of exactly
// kShownNameBytes is returned whole; a longer one is cut and gets an ellipsis.
std::string shown_prefix(std::string_view text) {
  if (text.size() <= kShownNameBytes) return std::string(text);
  // text[cut] is the first byte to be dropped, and it exists because the text is longer than the
  // limit. If it is the second byte of a two-byte character, cut moves back by one and the whole
  // character goes.
  std::size_t cut = kShownNameBytes;
  // Back off over UTF-8 continuation bytes, so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // The ellipsis takes three bytes in UTF-8, so the result can be up to three bytes longer than
  // kShownNameBytes.
  return std::string(text.substr(0, cut)) + "\u2026";
}

// The name comes from the page's message and may be very long, so only its prefix goes into the
// answer.
std::string command_not_found(std::string_view name) {
  return "Command " + shown_prefix(name) + " not found";
}

}  // namespace quillet
