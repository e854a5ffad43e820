import { useState } from "react";
import { useTexts } from "../kit/useUiLanguage";
import { Card, Row } from "./controls";

/** Loads the notices text: a module of its own, fetched only on demand. */
export type NoticesLoader = () => Promise<{ default: string }>;

const loadNotices: NoticesLoader = () => import("virtual:license-notices");

/**
 * The open-source notices: a button until the user asks, then the whole text. A
 * failed load leaves the button; the text goes with the card.
 */
export function NoticesCard({ load = loadNotices }: { load?: NoticesLoader }) {
  const t = useTexts().notices;
  const [text, setText] = useState<string | null>(null);
  const show = () =>
    void load()
      .then((module) => setText(module.default))
      .catch(() => undefined);
  return (
    <Card>
      <Row label={t.components} hint={t.componentsHint}>
        {text === null ? (
          <button type="button" className="settings-button" onClick={show}>
            {t.componentsShow}
          </button>
        ) : undefined}
      </Row>
      {text !== null && <pre className="license-notices">{text}</pre>}
    </Card>
  );
}
