import { useEffect, type ReactNode } from "react";
import { showImagePreview, type PreviewHandlers } from "../kit";
import { setUiLanguage } from "../model/settings/language";
import { loadPrefs } from "../model/settings/prefs";
import type { Platform, PreviewPayload } from "../platform";
import { currentPlatform } from "../platform/platform";

/** The files of the preview window: picture bytes and the system's viewer, through the platform. */
export function previewFiles(platform: Platform): PreviewHandlers {
  return {
    url: (path) => platform.attachmentUrl(path),
    open(path) {
      void platform.openAttachment(path).catch(() => undefined);
    },
  };
}

/**
 * The root of the preview window: it draws the overlay whenever the notes window sends pictures,
 * and, for a page that loaded after the last sending (a reload), asks for them once. It renders
 * nothing itself.
 */
export function PreviewWindow(): ReactNode {
  useEffect(() => {
    const platform = currentPlatform();
    const files = previewFiles(platform);
    let mounted = true;
    const show = (payload: PreviewPayload | null) => {
      if (!mounted || !payload || !Array.isArray(payload.images) || payload.images.length === 0) return;
      // This page lives on while the notes window may switch the language.
      setUiLanguage(loadPrefs().language);
      showImagePreview(payload.images, payload.index, files, {
        standalone: true,
        onClose: () => void platform.hideWindow().catch(() => undefined),
      });
    };
    platform
      .previewRequest()
      .then(show)
      .catch(() => undefined);
    const unsubscribe = platform.onPreviewRequest(show);
    return () => {
      mounted = false;
      unsubscribe();
    };
  }, []);
  return null;
}
