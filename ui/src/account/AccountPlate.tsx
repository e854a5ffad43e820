import { useTexts } from "../kit/useUiLanguage";
import { syncStatusText } from "./accountTexts";
import { useCloudState, type CloudStateSource } from "./useCloudState";

/** The sidebar's account button: who is signed in, the plan badge and the sync status. */
export function AccountPlate({ cloud, onOpen }: { cloud: CloudStateSource; onOpen: () => void }) {
  const t = useTexts().account;
  const state = useCloudState(cloud);
  const { email, rights } = state;
  const badge = rights.dictation ? t.badgeCloud : rights.sync ? t.badgePro : null;
  const status = email === null ? t.signInHint : rights.sync ? syncStatusText(state) : t.planNone;
  return (
    <button type="button" className="account-plate" title={t.title} onClick={onOpen}>
      <span className="account-avatar">{email === null ? "?" : (Array.from(email)[0] ?? "?").toUpperCase()}</span>
      <span className="account-who">
        <span className="account-email">{email ?? t.signInShort}</span>
        <span className="account-status">
          {badge !== null && <span className="account-badge">{badge}</span>}
          {status}
        </span>
      </span>
    </button>
  );
}
