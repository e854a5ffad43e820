import { afterEach, describe, expect, it, vi } from "vitest";
import { en } from "../model/settings/texts/en";
import { currentPlatform, type UninstallOutcome } from "../platform";
import { outcomeText, removalList, runUninstall } from "./uninstall";

afterEach(() => vi.restoreAllMocks());

const t = en.uninstall;
const outcome = (o: Partial<UninstallOutcome>): UninstallOutcome => ({
  place: "installed",
  bundleFound: true,
  appTrashed: false,
  revealed: false,
  notRemoved: [],
  ...o,
});

describe("uninstall decisions", () => {
  it("lists the data only when it is not kept", () => {
    expect(removalList(false)).toEqual(["app", "data", "permissions"]);
    expect(removalList(true)).toEqual(["app", "permissions"]);
  });

  it.each<[string, Partial<UninstallOutcome>, string | null]>([
    ["system-wide install, whatever the flags", { place: "diskImage", appTrashed: true }, t.fromDiskImage],
    ["translocated", { place: "translocated", revealed: true }, t.translocated],
    ["trashed", { appTrashed: true }, null],
    ["shown after quitting", { revealed: true }, t.dragToTrash],
    ["neither", {}, t.trashByHand],
  ])("outcome line: %s", (_name, o, line) => {
    expect(outcomeText(outcome(o), t)).toBe(line);
  });

  it.each<[string, () => Promise<UninstallOutcome>, string]>([
    ["installed", async () => outcome({ appTrashed: true }), "done"],
    ["system-wide", async () => outcome({ place: "diskImage", bundleFound: false }), "done"],
    ["build folder", async () => outcome({ place: "notInstalled", bundleFound: false }), "notInstalled"],
    ["refused", () => Promise.reject(new Error("not allowed from this window")), "failed"],
  ])("running it: %s", async (_name, answer, kind) => {
    const uninstall = vi.spyOn(currentPlatform(), "uninstall").mockImplementation(answer);
    const state = await runUninstall(true);
    expect(uninstall).toHaveBeenCalledWith(true);
    expect(state.kind).toBe(kind);
  });

  it("fails on the web page", async () => {
    expect(await runUninstall(false)).toEqual({ kind: "failed" });
  });
});
