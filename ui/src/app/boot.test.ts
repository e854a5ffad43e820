import { describe, expect, it } from "vitest";
import { chooseRoot, hasPhoneBridge } from "./boot";
import { queuedDialog } from "./MainWindow";

describe("chooseRoot", () => {
  it.each([
    [false, "main", "main"],
    [false, "quick", "quick"],
    [false, "preview", "preview"],
    [true, "main", "phone"],
    [true, "quick", "phone"],
  ] as const)("phone bridge %s, window %s → %s", (phone, kind, root) => {
    expect(chooseRoot(phone, kind)).toBe(root);
  });

  it.each([
    [{ QuilletShell: { post() {}, event() {} } }, true],
    [{ QuilletShell: null }, false],
    [{ QuilletShell: "yes" }, false],
    [{}, false],
  ])("a phone bridge in %o is %s", (global, present) => {
    expect(hasPhoneBridge(global)).toBe(present);
  });
});

describe("queuedDialog", () => {
  it.each([
    [{ consentAsked: false, whatsNew: true, update: true }, "consent"],
    [{ consentAsked: true, whatsNew: true, update: true }, "whatsNew"],
    [{ consentAsked: true, whatsNew: false, update: true }, "update"],
    [{ consentAsked: true, whatsNew: false, update: false }, null],
  ])("%o shows %s", (state, shown) => {
    expect(queuedDialog(state)).toBe(shown);
  });
});
