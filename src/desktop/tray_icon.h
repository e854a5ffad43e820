#pragma once

namespace quillet::desktop {

// The tray icon: a 44 x 44 PNG, black with alpha, which panels may tint.
extern const unsigned char kTrayIconPng[];
extern const unsigned kTrayIconPngSize;

}  // namespace quillet::desktop
