/*
 * Checks how show_preview opens the image preview and how preview_payload hands its content out
 * again. The command works out a frame from the notes window's monitor, sizes and moves the
 * preview window, stores the payload, sends it to the page, then shows and focuses the window.
 * PreviewState is the shared part: show_preview writes it and preview_payload reads it without
 * using it up. Sent takes the place of the channel to the page.
 */
#include <gtest/gtest.h>

#include "core/desktop/preview.h"
#include "fake_window.h"

namespace quillet::desktop {
namespace {

using testing::FakeWindows;
using Log = std::vector<std::string>;

// Records what is sent. The sender captures this, so a Sent must stay in place and outlive the
// function it hands out.
struct Sent {
  std::vector<json> payloads;
  // Points at the preview window's own log when set, so that sending and window operations land in
  // one sequence and their order can be compared.
  Log* order = nullptr;
  bool fail = false;
  SendPreviewOpen sender() {
    return [this](const json& p) -> Result<> {
      if (order) order->push_back("preview-open");
      payloads.push_back(p);
      // The payload is recorded before the failure is returned, so a failed send still counts as
      // tried.
      if (fail) return error_text("send failed");
      return {};
    };
  }
};

// Indexing creates the preview window, which a plain FakeWindows lacks; it starts hidden.
FakeWindows with_preview() {
  FakeWindows w;
  w["preview"].visible = false;
  return w;
}

// Sizes are cut first and the margins are taken from the cut sizes. For 1281 by 721, 80 percent is
// 1024.8 by 576.8, cut to 1024 by 576; the margins 257 / 2 and 145 / 2 are then cut to 128 and 72.
TEST(PreviewFrame, EightyPercentCentredInWholePixels) {
  // The height leaves 875 - 700 = 175, half of it is 87.5, and 25 + 87.5 is cut to 112.
  EXPECT_EQ(preview_frame({0, 25, 1440, 875}), (Frame{144, 112, 1152, 700}));
  // Odd remainders: sizes cut, then the halves cut.
  EXPECT_EQ(preview_frame({1920, 0, 1281, 721}), (Frame{1920 + 128, 72, 1024, 576}));
  // An empty work area gives an empty frame, not an error.
  EXPECT_EQ(preview_frame({0, 0, 0, 0}), (Frame{0, 0, 0, 0}));
}

TEST(ShowPreview, SizesPlacesStoresSendsShowsThenFocusesInThatOrder) {
  FakeWindows w = with_preview();
  // The notes window is on a second monitor at twice the scale: work areas come in physical
  // pixels and the window takes logical ones.
  w["main"].current = Monitor{{3840, 0, 2560, 1440}, 2};
  // A different monitor on purpose: had the preview window's own been used, the width would be 800
  // instead of 1024.
  w["preview"].current = Monitor{{0, 0, 1000, 1000}, 1};
  Shared<PreviewState> state;
  Sent sent;
  sent.order = &w["preview"].log;
  const json payload = {{"images", {{{"path", ".files/a.png"}, {"name", "a"}}}}, {"index", 0}};
  const Outcome out = show_preview(w, state, payload, sent.sender());
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_TRUE(out.value.is_null());
  // The page gets its content while the window is still hidden, and focus comes after show because
  // a hidden window cannot take it.
  EXPECT_EQ(w["preview"].log,
            (Log{"set_size", "set_position", "preview-open", "show", "set_focus"}));
  // 80 % of 1280 × 720 logical pixels, centred in the monitor that starts at x = 1920.
  EXPECT_EQ(w["preview"].size.w, 1024);
  EXPECT_EQ(w["preview"].size.h, 576);
  EXPECT_EQ(w["preview"].position.x, 1920 + 128);
  EXPECT_EQ(w["preview"].position.y, 72);
  EXPECT_TRUE(w["preview"].visible);
  EXPECT_EQ(sent.payloads, std::vector<json>{payload});
  EXPECT_EQ(preview_payload(state).value, payload);
}

TEST(ShowPreview, WithoutNotesWindowUsesThePreviewWindowsMonitor) {
  FakeWindows w = with_preview();
  // With main gone the size comes from the preview's own monitor: 80 percent of 1000 by 500 is 800
  // by 400, leaving margins of 100 and 50.
  w.windows.erase("main");
  w["preview"].current = Monitor{{0, 0, 1000, 500}, 1};
  Shared<PreviewState> state;
  Sent sent;
  ASSERT_TRUE(show_preview(w, state, json::array({1, 2}), sent.sender()).ok);
  EXPECT_EQ(w["preview"].size.w, 800);
  EXPECT_EQ(w["preview"].position.x, 100);
  EXPECT_EQ(w["preview"].position.y, 50);
}

// A notes window that reports no monitor is not an error. Sizing and moving are skipped and the
// other steps run as usual.
TEST(ShowPreview, WithoutAMonitorKeepsSizeAndPlace) {
  FakeWindows w = with_preview();
  w["main"].current = std::nullopt;
  Shared<PreviewState> state;
  Sent sent;
  sent.order = &w["preview"].log;
  ASSERT_TRUE(show_preview(w, state, "any value", sent.sender()).ok);
  EXPECT_EQ(w["preview"].log, (Log{"preview-open", "show", "set_focus"}));
  EXPECT_EQ(preview_payload(state).value, "any value");
}

// The window is looked up before anything is stored, so a refused command leaves the payload null.
TEST(ShowPreview, NoPreviewWindowStoresAndSendsNothing) {
  FakeWindows w;
  Shared<PreviewState> state;
  Sent sent;
  EXPECT_EQ(show_preview(w, state, 1, sent.sender()).error, "no preview window");
  EXPECT_TRUE(sent.payloads.empty());
  EXPECT_TRUE(preview_payload(state).value.is_null());
}

TEST(ShowPreview, AFailedStepEndsTheCommandAndKeepsWhatWasDone) {
  struct Case {
    const char* fail;
    // Whether the payload was stored by the time of the failure. Storing comes after placing and
    // before sending, so a failed move leaves null while a failed send keeps 7.
    bool stored;
  };
  for (const Case c : {Case{"set_size", false}, Case{"set_position", false}, Case{"send", true},
                       Case{"show", true}, Case{"set_focus", true}}) {
    FakeWindows w = with_preview();
    Shared<PreviewState> state;
    Sent sent;
    // Sending is not a window operation, so its failure is set on Sent; the other names act
    // through the window's fail list.
    sent.fail = std::string(c.fail) == "send";
    w["preview"].fail = {c.fail};
    const Outcome out = show_preview(w, state, 7, sent.sender());
    EXPECT_FALSE(out.ok) << c.fail;
    EXPECT_EQ(out.error.message, std::string(c.fail) + " failed") << c.fail;
    EXPECT_EQ(preview_payload(state).value, c.stored ? json(7) : json(nullptr)) << c.fail;
  }
  FakeWindows w = with_preview();
  // A failed monitor query ends the command, unlike a query that succeeds and finds no monitor.
  w["main"].fail = {"current_monitor"};
  Shared<PreviewState> state;
  Sent sent;
  EXPECT_EQ(show_preview(w, state, 7, sent.sender()).error.message, "current_monitor failed");
}

// Reading twice gives the same value, so a page that loads again can still fetch the latest
// preview. A new preview replaces the old one.
TEST(PreviewPayload, NullUntilTheFirstPreviewThenTheLastOneEveryTime) {
  FakeWindows w = with_preview();
  Shared<PreviewState> state;
  Sent sent;
  EXPECT_TRUE(preview_payload(state).value.is_null());
  ASSERT_TRUE(show_preview(w, state, {{"index", 1}}, sent.sender()).ok);
  ASSERT_TRUE(show_preview(w, state, {{"index", 2}}, sent.sender()).ok);
  EXPECT_EQ(preview_payload(state).value, (json{{"index", 2}}));
  EXPECT_EQ(preview_payload(state).value, (json{{"index", 2}}));
}

}  // namespace
}  // namespace quillet::desktop
