import { currentPlatform, type UninstallOutcome } from "../platform";
import type { UiTexts } from "../model/settings";

type UninstallTexts = UiTexts["uninstall"];

/** Where the dialog is: asking, at work, or what came of it. */
export type UninstallState =
  | { kind: "ask" }
  | { kind: "working" }
  | { kind: "done"; outcome: UninstallOutcome }
  | { kind: "failed" }
  | { kind: "notInstalled" };

export type RemovalLine = "app" | "data" | "permissions";

/** The lines of "This will remove:" for the checkbox's value. */
export function removalList(keepData: boolean): RemovalLine[] {
  return keepData ? ["app", "permissions"] : ["app", "data", "permissions"];
}

/** What the user still has to do about the app itself, if anything. */
export function outcomeText(outcome: UninstallOutcome, t: UninstallTexts): string | null {
  if (outcome.place === "diskImage") return t.fromDiskImage;
  if (outcome.place === "translocated") return t.translocated;
  if (outcome.appTrashed) return null;
  return outcome.revealed ? t.dragToTrash : t.trashByHand;
}

/** Runs the uninstall and gives the state it ends in; never throws. */
export async function runUninstall(keepData: boolean): Promise<UninstallState> {
  try {
    const outcome = await currentPlatform().uninstall(keepData);
    return outcome.place === "notInstalled" ? { kind: "notInstalled" } : { kind: "done", outcome };
  } catch {
    return { kind: "failed" };
  }
}
