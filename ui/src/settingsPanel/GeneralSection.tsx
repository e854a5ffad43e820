import { languages } from "../model/settings/language";
import { pinSideOptions, pinWidthOptions, type Prefs } from "../model/settings/prefs";
import { useTexts } from "../kit/useUiLanguage";
import { Card, Row, Segmented, Switch } from "./controls";

export interface PrefsSectionProps {
  prefs: Prefs;
  /** Stores the record with one field changed. */
  change: <K extends keyof Prefs>(field: K, value: Prefs[K]) => void;
}

export function GeneralSection({ prefs, change }: PrefsSectionProps) {
  const t = useTexts();
  const s = t.settings;
  return (
    <>
      <Card>
        <Row label={s.language}>
          <Segmented
            label={s.language}
            options={languages.map((l) => l.code)}
            value={prefs.language}
            show={(code) => languages.find((l) => l.code === code)?.name ?? code}
            onChange={(code) => change("language", code)}
          />
        </Row>
      </Card>
      <h3 className="settings-group-title">{s.pinTitle}</h3>
      <p className="settings-hint">{s.pinHint}</p>
      <Card>
        <Row label={s.pinSide}>
          <Segmented
            label={s.pinSide}
            options={pinSideOptions}
            value={prefs.pinSide}
            show={(side) => s.pinSides[side]}
            onChange={(side) => change("pinSide", side)}
          />
        </Row>
        {prefs.pinSide !== "stay" && (
          <Row label={s.pinWidth}>
            <Segmented
              label={s.pinWidth}
              options={pinWidthOptions}
              value={prefs.pinWidth}
              show={String}
              onChange={(width) => change("pinWidth", width)}
            />
          </Row>
        )}
        <Row label={s.pinHideList}>
          <Switch label={s.pinHideList} on={prefs.pinHideList} onChange={(on) => change("pinHideList", on)} />
        </Row>
        <Row label={s.pinOnTop} hint={s.pinOnTopHint}>
          <Switch label={s.pinOnTop} on={prefs.pinOnTop} onChange={(on) => change("pinOnTop", on)} />
        </Row>
      </Card>
      <Card>
        <Row label={s.quickDays} hint={s.quickDaysHint}>
          <Switch label={s.quickDays} on={prefs.quickDays} onChange={(on) => change("quickDays", on)} />
        </Row>
        <Row label={s.tray} hint={s.trayHint}>
          <Switch label={s.tray} on={prefs.trayIcon} onChange={(on) => change("trayIcon", on)} />
        </Row>
      </Card>
      <Card>
        <Row label={t.reports.setting} hint={t.reports.explanation}>
          <Switch
            label={t.reports.setting}
            on={prefs.sendErrorReports}
            onChange={(on) => change("sendErrorReports", on)}
          />
        </Row>
      </Card>
    </>
  );
}
