import { decimalsOptions, themeOptions, zoomOptions, type Zoom } from "../model/settings/prefs";
import { bindingDisplay } from "../model/settings/shortcuts";
import { useTexts } from "../kit/useUiLanguage";
import { Card, Row, Segmented } from "./controls";
import type { PrefsSectionProps } from "./GeneralSection";

const ZOOM_KEYS = ["Mod+Equal", "Mod+Minus", "Mod+Digit0"];

export function AppearanceSection({ prefs, change }: PrefsSectionProps) {
  const s = useTexts().settings;
  return (
    <Card>
      <Row label={s.theme}>
        <Segmented
          label={s.theme}
          options={themeOptions}
          value={prefs.theme}
          show={(theme) => s.themes[theme]}
          onChange={(theme) => change("theme", theme)}
        />
      </Row>
      <Row label={s.zoom} hint={ZOOM_KEYS.map((keys) => bindingDisplay(keys)).join(" / ")}>
        <select
          className="settings-select"
          aria-label={s.zoom}
          value={prefs.zoom}
          onChange={(e) => change("zoom", Number(e.target.value) as Zoom)}
        >
          {zoomOptions.map((zoom) => (
            <option key={zoom} value={zoom}>
              {s.zooms[zoom]}
            </option>
          ))}
        </select>
      </Row>
      <Row label={s.decimals} hint={s.decimalsHint}>
        <Segmented
          label={s.decimals}
          options={decimalsOptions}
          value={prefs.decimals}
          show={(places) => (places === null ? s.decimalsAuto : String(places))}
          onChange={(places) => change("decimals", places)}
        />
      </Row>
    </Card>
  );
}
