import { useTexts } from "../kit/useUiLanguage";
import { Card, Row, Switch } from "./controls";
import { NoticesCard } from "./NoticesCard";
import type { PrefsSectionProps } from "./GeneralSection";

export interface HelpSectionProps extends PrefsSectionProps {
  version: string | null;
  canUninstall: boolean;
  onShowHistory: () => void;
  onCheckForUpdates: () => void;
  onUninstall: () => void;
}

export function HelpSection(props: HelpSectionProps) {
  const { prefs, change, version } = props;
  const t = useTexts();
  return (
    <>
      <Card>
        <Row label={t.whatsNew.history}>
          <button type="button" className="settings-button" onClick={props.onShowHistory}>
            {t.menu.whatsNew}
          </button>
        </Row>
      </Card>
      <Card>
        <Row label={t.updates.auto} hint={t.updates.autoHint}>
          <Switch label={t.updates.auto} on={prefs.autoUpdates} onChange={(on) => change("autoUpdates", on)} />
        </Row>
        <Row label={version === null ? t.appName : `${t.appName} ${version}`}>
          <button type="button" className="settings-button" onClick={props.onCheckForUpdates}>
            {t.menu.checkUpdates}
          </button>
        </Row>
      </Card>
      <NoticesCard />
      {props.canUninstall && (
        <Card>
          <Row label={t.uninstall.setting} hint={t.uninstall.notesStay}>
            <button type="button" className="settings-button" onClick={props.onUninstall}>
              {t.menu.uninstall}
            </button>
          </Row>
        </Card>
      )}
      <p className="settings-hint">{t.help.intro}</p>
      {t.help.groups.map((group) => (
        <div key={group.title}>
          <h3 className="settings-group-title">{group.title}</h3>
          <Card>
            {group.items.map((item) => (
              <div key={item.example} className="settings-row help-row">
                <code className="help-example">{item.example}</code>
                <span className="help-note">{item.note}</span>
              </div>
            ))}
          </Card>
        </div>
      ))}
    </>
  );
}
