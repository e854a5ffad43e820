// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage } from "../model/settings/language";
import { readStored, writeStored } from "../model/settings/storage";
import { storageKeys } from "../model/settings/storedValues";
import { currentPlatform } from "../platform/platform";
import { releaseHistory, whatsNewSinceLastRun } from "./whatsNew";

beforeEach(() => {
  writeStored(storageKeys.whatsNewSeen, null);
  setUiLanguage("en");
});
afterEach(() => vi.restoreAllMocks());

const running = (version: string | null) => vi.spyOn(currentPlatform(), "appVersion").mockResolvedValue(version);

describe("whatsNewSinceLastRun", () => {
  it.each<[string, unknown, string, (string | null)[]]>([
    ["first run", null, "0.6.0", []],
    ["data removed to something else", 12, "0.6.0", []],
    ["after an update from 0.5.0", "0.5.0", "0.6.0", ["0.6.0", "0.5.4", "0.5.3", "0.5.2", "0.5.1"]],
    ["the same version again", "0.6.0", "0.6.0", []],
    ["after a downgrade", "0.6.0", "0.5.2", []],
  ])("%s", async (_name, seen, current, versions) => {
    writeStored(storageKeys.whatsNewSeen, seen);
    running(current);
    expect((await whatsNewSinceLastRun()).map((r) => r.version)).toEqual(versions);
    expect(readStored(storageKeys.whatsNewSeen)).toBe(current);
  });

  it("shows a release's news once", async () => {
    writeStored(storageKeys.whatsNewSeen, "0.5.4");
    running("0.6.0");
    expect(await whatsNewSinceLastRun()).toHaveLength(1);
    expect(await whatsNewSinceLastRun()).toEqual([]);
  });

  it("on the web page (no version) shows nothing and stores nothing", async () => {
    writeStored(storageKeys.whatsNewSeen, "0.1.0");
    running(null);
    expect(await whatsNewSinceLastRun()).toEqual([]);
    expect(readStored(storageKeys.whatsNewSeen)).toBe("0.1.0");
  });

  it("takes the news in the interface language", async () => {
    setUiLanguage("ru");
    writeStored(storageKeys.whatsNewSeen, "0.5.3");
    running("0.5.4");
    const [news] = await whatsNewSinceLastRun();
    expect(news.sections.map((s) => s.title)).toEqual(["Изменено", "Исправлено"]);
  });
});

describe("releaseHistory", () => {
  it("is every versioned release of the current language and leaves the stored version alone", () => {
    writeStored(storageKeys.whatsNewSeen, "0.3.0");
    const history = releaseHistory();
    expect(history.map((r) => r.version)).toEqual([
      "0.6.0",
      "0.5.4",
      "0.5.3",
      "0.5.2",
      "0.5.1",
      "0.5.0",
      "0.3.0",
      "0.2.0",
      "0.1.0",
    ]);
    expect(history[0].sections[0].title).toBe("Added");
    expect(readStored(storageKeys.whatsNewSeen)).toBe("0.3.0");
  });
});
