/*
 * Covers the tray and app menu: reading their labels from JSON, applying new labels, showing the
 * tray icon and turning menu ids into actions. Labels come in as an object or as an array of 23
 * strings and end up in a shared TrayState, from which a tray created later takes its texts.
 * FakeShell stands for both tray and menu and logs the calls, so the tests can check order and
 * partial failure. Recorder does the same for the actions behind the menu events.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/bridge/commands.h"
#include "core/desktop/menus.h"

namespace quillet::desktop {
namespace {

// The `menu` groups of the page's two dictionaries, as the page sends them.
const char* const kEnglish = R"({
  "open": "Open Quillet", "quick": "Quick entry", "settings": "Settings…",
  "quit": "Quit Quillet", "about": "About Quillet", "services": "Services",
  "hide": "Hide Quillet", "hideOthers": "Hide Others", "showAll": "Show All", "edit": "Edit",
  "undo": "Undo", "redo": "Redo", "cut": "Cut", "copy": "Copy", "paste": "Paste",
  "selectAll": "Select All", "window": "Window", "minimize": "Minimize", "zoom": "Maximize",
  "fullscreen": "Enter Full Screen", "whatsNew": "What’s New…",
  "checkUpdates": "Check for Updates…", "uninstall": "Uninstall Quillet…"})";
const char* const kRussian = R"({
  "open": "Открыть Quillet", "quick": "Быстрая запись", "settings": "Настройки…",
  "quit": "Выйти", "about": "О программе Quillet", "services": "Службы",
  "hide": "Скрыть Quillet", "hideOthers": "Скрыть остальные", "showAll": "Показать все",
  "edit": "Правка", "undo": "Отменить", "redo": "Повторить", "cut": "Вырезать",
  "copy": "Копировать", "paste": "Вставить", "selectAll": "Выбрать все", "window": "Окно",
  "minimize": "Свернуть", "zoom": "Развернуть", "fullscreen": "Во весь экран",
  "whatsNew": "Что нового…", "checkUpdates": "Проверить обновления…",
  "uninstall": "Удалить Quillet…"})";

MenuLabels english() {
  return deserialize_menu_labels(json::parse(kEnglish)).value;
}

// Parses afresh on each call, so removing keys for one case leaves the others untouched.
json without(const char* text, std::vector<std::string> keys) {
  json value = json::parse(text);
  for (const auto& k : keys) value.erase(k);
  return value;
}

// Builds t0, t1 and so on, so that a label read from an array shows which position it came from.
json strings(std::size_t n) {
  json list = json::array();
  for (std::size_t i = 0; i < n; ++i) list.push_back("t" + std::to_string(i));
  return list;
}

TEST(MenuLabels, DefaultsAreTheRussianDictionary) {
  const auto read = deserialize_menu_labels(json::parse(kRussian));
  ASSERT_TRUE(read.ok);
  // Ties the built-in defaults to the page's dictionary: a text changed on one side alone fails
  // here.
  EXPECT_EQ(read.value, default_menu_labels());
  EXPECT_EQ(default_menu_labels().check_updates, "Проверить обновления\u2026");
}

TEST(MenuLabels, ReaderRefusesWithExactTexts) {
  json extra = json::parse(kEnglish);
  extra["help"] = 5;
  json null_copy = json::parse(kEnglish);
  null_copy["copy"] = nullptr;
  json number_quit = json::parse(kEnglish);
  number_quit["quit"] = 7;
  json empty_open = json::parse(kEnglish);
  empty_open["open"] = "";
  // The length is right at 23, so the refusal has to come from the type of element 4.
  json array_with_number = strings(23);
  array_with_number[4] = true;
  struct Case {
    const char* what;
    json value;
    std::string refusal;  // empty: accepted
  };
  // A missing field is reported in the order of the record, not of the input, so open is named
  // before uninstall. Unknown keys are skipped whatever their type, but an array must have exactly
  // 23 elements: 22 and 24 fail with different texts.
  const Case cases[] = {
      {"the English group", json::parse(kEnglish), ""},
      {"an extra key is skipped", extra, ""},
      {"empty texts are texts", empty_open, ""},
      {"missing uninstall", without(kEnglish, {"uninstall"}), "missing field `uninstall`"},
      {"the first missing key in record order", without(kEnglish, {"uninstall", "open"}),
       "missing field `open`"},
      {"empty object", json::object(), "missing field `open`"},
      {"null text", null_copy, "invalid type: null, expected a string"},
      {"number text", number_quit, "invalid type: integer `7`, expected a string"},
      {"23 strings", strings(23), ""},
      {"22 strings", strings(22), "invalid length 22, expected struct MenuLabels with 23 elements"},
      {"no strings", json::array(),
       "invalid length 0, expected struct MenuLabels with 23 elements"},
      {"24 strings", strings(24), "invalid length 24, expected fewer elements in array"},
      {"a boolean element", array_with_number, "invalid type: boolean `true`, expected a string"},
      {"null", nullptr, "invalid type: null, expected struct MenuLabels"},
      {"a string", "Open", "invalid type: string \"Open\", expected struct MenuLabels"},
      {"a fraction", 1.5, "invalid type: floating point `1.5`, expected struct MenuLabels"},
  };
  for (const auto& c : cases) {
    const auto read = deserialize_menu_labels(c.value);
    if (c.refusal.empty()) {
      EXPECT_TRUE(read.ok) << c.what << ": " << read.error;
    } else {
      // Asserted so that the error is read from a failed result only.
      ASSERT_FALSE(read.ok) << c.what;
      EXPECT_EQ(read.error.message, c.refusal) << c.what;
    }
  }
}

// Arrays carry no names, so the order of the fields is part of the format. Moving a field would
// silently put texts under the wrong labels; these four positions catch such a shift.
TEST(MenuLabels, ArraysAreReadPositionByPosition) {
  const auto labels = deserialize_menu_labels(strings(23)).value;
  EXPECT_EQ(labels.open, "t0");
  EXPECT_EQ(labels.hide_others, "t7");
  EXPECT_EQ(labels.check_updates, "t21");
  EXPECT_EQ(labels.uninstall, "t22");
}

TEST(MenuLabels, TheCommandHandsTheWholeValueToTheReader) {
  // Overrides a single command body and keeps what reached it, which shows whether the arguments
  // got past the reader.
  struct Bodies : CommandBodies {
    std::optional<MenuLabels> got;
    Outcome set_menu_labels(const Call&, const MenuLabels& labels) override {
      got = labels;
      return success();
    }
  };
  // Goes through the command table by name, as a call from the page would, so argument reading and
  // error wrapping are tested together.
  const auto run = [](Bodies& b, json args) {
    return find_command("set_menu_labels")
        ->run(Call{"set_menu_labels", std::move(args), "main", {}}, b);
  };
  Bodies b;
  EXPECT_TRUE(run(b, {{"labels", strings(23)}}).ok);
  EXPECT_EQ(b.got->uninstall, "t22");
  // Cleared so that the last check proves the body was not called for the refused value, and does
  // not see labels left from the first call.
  b.got.reset();
  const Outcome refused = run(b, {{"labels", strings(22)}});
  EXPECT_EQ(refused.error.message,
            "invalid args `labels` for command `set_menu_labels`: invalid length 22, expected "
            "struct MenuLabels with 23 elements");
  EXPECT_FALSE(b.got);
}

// A shell whose tray and app menu record what they were asked and fail on request.
struct FakeShell : Tray, AppMenu {
  bool created = false, visible = true;
  std::map<std::string, std::string, std::less<>> texts;
  std::string fail_text_of, menu_error, create_error;
  std::vector<std::string> log;
  std::optional<MenuLabels> menu;

  bool exists() override { return created; }
  Result<> create(const std::array<std::string, 5>& t) override {
    log.push_back("create");
    if (!create_error.empty()) return error_text(create_error);
    created = true;
    // Texts are matched to ids by position in kTrayItemIds, so the array must keep that order.
    for (std::size_t i = 0; i < t.size(); ++i) texts[std::string(kTrayItemIds[i])] = t[i];
    return {};
  }
  Result<> set_item_text(std::string_view id, const std::string& text) override {
    log.push_back("text " + std::string(id));
    if (id == fail_text_of) return error_text("item gone");
    texts[std::string(id)] = text;
    return {};
  }
  Result<> set_visible(bool v) override {
    log.push_back(v ? "show" : "hide");
    visible = v;
    return {};
  }
  Result<> set(const MenuLabels& labels) override {
    log.push_back("menu");
    if (!menu_error.empty()) return error_text(menu_error);
    menu = labels;
    return {};
  }
};

// Returns a copy of the labels taken inside with, so the comparison does not touch the shared
// state afterwards.
MenuLabels stored(Shared<TrayState>& state) {
  return state.with([](TrayState& s) { return s.labels; });
}

TEST(SetMenuLabels, RelabelsTheTrayThenTheMenuThenStores) {
  Shared<TrayState> state;
  FakeShell shell;
  ASSERT_TRUE(build_tray_menu(state, shell));
  EXPECT_EQ(shell.texts["tray-check-updates"], "Проверить обновления…");
  // Drops the create entry, so the next check sees the relabelling alone.
  shell.log.clear();
  ASSERT_TRUE(set_menu_labels(state, shell, shell, english()));
  // The app menu comes after the five tray items, and the labels are stored once both have
  // succeeded.
  EXPECT_EQ(shell.log, (std::vector<std::string>{"text open", "text quick", "text settings",
                                                 "text tray-check-updates", "text quit", "menu"}));
  EXPECT_EQ(shell.texts["tray-check-updates"], "Check for Updates…");
  EXPECT_EQ(shell.texts["quit"], "Quit Quillet");
  EXPECT_EQ(shell.menu, english());
  EXPECT_EQ(stored(state), english());
}

TEST(SetMenuLabels, AFailureKeepsTheOldLabelsAndWhatWasDone) {
  // Fails once in the tray, at its third item, and once in the app menu, after the five tray texts
  // are done.
  for (const bool menu_fails : {false, true}) {
    Shared<TrayState> state;
    FakeShell shell;
    ASSERT_TRUE(build_tray_menu(state, shell));
    if (menu_fails) {
      shell.menu_error = "menu refused";
    } else {
      shell.fail_text_of = "settings";
    }
    const auto done = set_menu_labels(state, shell, shell, english());
    ASSERT_FALSE(done.ok);
    EXPECT_EQ(done.error, menu_fails ? "menu refused" : "item gone");
    // The stored labels stay the old ones although some texts on screen have changed; nothing is
    // rolled back.
    EXPECT_EQ(stored(state), default_menu_labels());
    // Texts set before the failure keep their new text.
    EXPECT_EQ(shell.texts["quick"], "Quick entry");
    // With the tray failure this item is the one that refused, so it keeps the Russian text. With
    // the menu failure it had already been changed.
    EXPECT_EQ(shell.texts["settings"], menu_fails ? "Settings…" : "Настройки…");
    EXPECT_EQ(shell.menu.has_value(), false);
  }
}

TEST(SetMenuLabels, ATrayBuiltLaterUsesTheStoredLabels) {
  Shared<TrayState> state;
  FakeShell shell;
  ASSERT_TRUE(set_menu_labels(state, shell, shell, english()));
  // Without a tray there are no items to relabel, and that is not an error: the menu is set and
  // the labels are stored for later.
  EXPECT_EQ(shell.log, std::vector<std::string>{"menu"});
  // Showing a tray that does not exist creates it, here with the English labels stored a moment
  // ago.
  ASSERT_TRUE(set_tray_visible(state, shell, true));
  EXPECT_EQ(shell.texts["open"], "Open Quillet");
}

TEST(SetTrayVisible, HidesAndShowsTheSameIcon) {
  Shared<TrayState> state;
  FakeShell shell;
  // Hiding a tray that was never created succeeds and makes no call, so it does not create an icon
  // just to hide it.
  ASSERT_TRUE(set_tray_visible(state, shell, false));
  EXPECT_TRUE(shell.log.empty());
  ASSERT_TRUE(build_tray_menu(state, shell));
  ASSERT_TRUE(set_tray_visible(state, shell, false));
  ASSERT_TRUE(set_tray_visible(state, shell, true));
  EXPECT_EQ(shell.log, (std::vector<std::string>{"create", "hide", "show"}));
  // Makes the tray look gone, so that showing it has to create it again and the failure of create
  // reaches the caller.
  shell.created = false;
  shell.create_error = "no tray";
  EXPECT_EQ(set_tray_visible(state, shell, true).error, "no tray");
}

TEST(MenuText, UnderscoresAreShownNotMnemonics) {
  // Each underscore is doubled, including one already next to another: the two in the middle
  // become four.
  EXPECT_EQ(menu_text("Open_File__x_"), "Open__File____x__");
  EXPECT_EQ(menu_text("Настройки…"), "Настройки…");
}

struct Recorder {
  std::vector<std::string> log;
  MenuActions actions() {
    // The callbacks keep a pointer to this recorder, so it must outlive the actions it hands out.
    return MenuActions{[this] { log.push_back("show main"); },
                       [this] { log.push_back("show quick"); },
                       [this](const std::string& e) { log.push_back("emit " + e); },
                       [this] { log.push_back("quit"); }};
  }
};

// The two menus have separate id sets: check-updates belongs to the app menu and
// tray-check-updates to the tray, yet both emit check-updates. An id from the other menu, an empty
// one or one in another letter case does nothing. The main window is shown before the event is
// emitted.
TEST(MenuEvents, EachMenuActsOnItsOwnIdsOnly) {
  using Log = std::vector<std::string>;
  const std::map<std::string, Log> app{
      {"check-updates", {"show main", "emit check-updates"}},
      {"whats-new", {"show main", "emit open-whats-new"}},
      {"uninstall", {"show main", "emit uninstall"}},
      {"tray-check-updates", {}},
      {"open", {}},
      {"quit", {}},
      {"", {}},
  };
  const std::map<std::string, Log> tray{
      {"open", {"show main"}},
      {"quick", {"show quick"}},
      {"settings", {"show main", "emit open-settings"}},
      {"tray-check-updates", {"show main", "emit check-updates"}},
      {"quit", {"quit"}},
      {"check-updates", {}},
      {"whats-new", {}},
      {"Open", {}},
  };
  for (const auto& [id, expected] : app) {
    // A fresh recorder for each id keeps one row's log from leaking into the next.
    Recorder r;
    on_app_menu_event(r.actions(), id);
    EXPECT_EQ(r.log, expected) << "app menu " << id;
  }
  for (const auto& [id, expected] : tray) {
    Recorder r;
    on_tray_menu_event(r.actions(), id);
    EXPECT_EQ(r.log, expected) << "tray " << id;
  }
}

}  // namespace
}  // namespace quillet::desktop
