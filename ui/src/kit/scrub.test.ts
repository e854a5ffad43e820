import { describe, expect, it } from "vitest";
import type { ErrorEvent } from "@sentry/browser";
import { MESSAGE_LIMIT, scrubEvent, scrubMessage, scrubPaths, scrubTree } from "./scrub";

// The superuser's home, spelt out of its parts so this file names no folder of a real machine.
const rootHome = ["", "root"].join("/");

describe("scrubPaths", () => {
  it.each<[string, string]>([
    ["open /Users/anna/Documents/Quillet/Work/Plan.md: no such file", "open ~/Documents/Quillet/…: no such file"],
    [
      "app://localhost/x?path=%2FUsers%2Fanna%2FDocuments%2FQuillet%2FPlan.md?x=1",
      "app://localhost/x?path=%2F~%2FDocuments%2FQuillet%2F…?x=1",
    ],
    ["%2fusers%2fAnna%2fDocuments", "%2F~%2fDocuments"],
    // Linux homes, plain and encoded in any case, and root's.
    ["open /home/anna/Documents/Quillet/Plan.md: denied", "open ~/Documents/Quillet/…: denied"],
    ["at /home/anna.smith/.local/share/x.js", "at ~/.local/share/x.js"],
    ["u=%2FHOME%2Fanna%2Fnotes&y", "u=%2F~%2Fnotes&y"],
    [`%2froot%2FDocuments and ${rootHome}/Documents and ${rootHome}`, "%2F~%2FDocuments and ~/Documents and ~"],
    ["/rootfs/etc stays and %2Frootfs too", "/rootfs/etc stays and %2Frootfs too"],
    // A note path ends where the message goes on.
    ['read "Quillet/Work/Plan.md": failed', 'read "Quillet/…": failed'],
    // Without a quote before the bracket the path runs to the end of the line.
    ["files (Quillet/a b.md), more", "files (Quillet/…"],
    ["files ('Quillet/a b.md'), more", "files ('Quillet/…'), more"],
    ["«Quillet/Идеи»; next", "«Quillet/…»; next"],
    ["Quillet/one\nQuillet/two", "Quillet/…\nQuillet/…"],
    ["quillet/lower case is no notes path", "quillet/lower case is no notes path"],
    ["url QUILLET%2fa%2fb.md#x", "url Quillet%2F…#x"],
  ])("%s", (text, scrubbed) => {
    expect(scrubPaths(text)).toBe(scrubbed);
  });
});

describe("scrubMessage", () => {
  it.each<[string, string]>([
    ["Note «Plan» and \"Budget\" and 'x' and `y` failed", "Note … and … and … and … failed"],
    ['open "/home/anna/Quillet/Plan.md": gone', "open …: gone"],
    ["unclosed «quote stays", "unclosed «quote stays"],
    ['nested «a "b" c» d', "nested … d"],
  ])("%s", (text, scrubbed) => {
    expect(scrubMessage(text)).toBe(scrubbed);
  });

  it("cuts to 200 code units after the replacements", () => {
    const long = "/home/" + "anna".repeat(100) + "/x";
    expect(scrubMessage(long)).toBe("~/x");
    const text = "😀".repeat(150);
    expect(scrubMessage(text)).toHaveLength(MESSAGE_LIMIT);
    expect(scrubMessage("a".repeat(500))).toBe("a".repeat(200));
  });
});

describe("scrubTree", () => {
  it("scrubs texts down to depth 13 and leaves deeper objects as they are", () => {
    const path = "/home/anna";
    let deepest: Record<string, unknown> = { text: path };
    const beyond = deepest;
    for (let i = 0; i < 13; i++) deepest = { next: deepest, text: path };
    const tree = { list: [path, 1, null, { inner: path }], top: deepest };
    scrubTree(tree);
    expect(tree.list).toEqual(["~", 1, null, { inner: "~" }]);
    let node = tree.top as Record<string, unknown>;
    const texts: string[] = [];
    while (node) {
      texts.push(node.text as string);
      node = node.next as Record<string, unknown>;
    }
    // tree is depth 0, top 1, …: the object at depth 13 is left as it is.
    expect(texts.slice(0, 12).every((t) => t === "~")).toBe(true);
    expect(texts.slice(12)).toEqual([path, path]);
    expect(beyond.text).toBe(path);
    expect(scrubTree("/Users/bob")).toBe("~");
    expect(scrubTree(7)).toBe(7);
  });
});

describe("scrubEvent", () => {
  it("keeps only what may leave", () => {
    const event = {
      type: undefined,
      message: "Could not open «Plan» in /home/anna/Documents/Quillet/Plan.md",
      breadcrumbs: [{ message: "clicked" }],
      user: { id: "anna" },
      extra: { note: "secret" },
      server_name: "anna-laptop",
      request: { url: "app://localhost/index.html?quick#x", headers: { Cookie: "a" }, query_string: "quick" },
      exception: {
        values: [
          { type: "Error", value: 'read "Quillet/Plan.md": ' + "x".repeat(300) },
          { type: "TypeError", value: undefined },
        ],
      },
      contexts: { deep: { file: "/home/anna/Quillet/a.md" } },
    } as unknown as ErrorEvent;
    const scrubbed = scrubEvent(event);
    expect(scrubbed).toBe(event);
    expect(scrubbed.breadcrumbs).toEqual([]);
    expect("user" in scrubbed || "extra" in scrubbed || "server_name" in scrubbed).toBe(false);
    expect(scrubbed.request).toEqual({ url: "app://localhost/index.html" });
    expect(scrubbed.message).toBe("Could not open … in ~/Documents/Quillet/…");
    expect(scrubbed.exception?.values?.[0].value).toBe("read …: " + "x".repeat(192));
    expect(scrubbed.exception?.values?.[1].value).toBeUndefined();
    expect(scrubbed.contexts).toEqual({ deep: { file: "~/Quillet/…" } });
  });
});
