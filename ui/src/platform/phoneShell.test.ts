import { afterEach, describe, expect, it, vi } from "vitest";
import { createPhoneShell } from "./phoneShell";

afterEach(() => vi.restoreAllMocks());

function host() {
  const posts: string[] = [];
  const events: string[] = [];
  const global: Record<string, unknown> = {
    QuilletShell: { post: (t: string) => posts.push(t), event: (t: string) => events.push(t) },
  };
  return { global, posts, events };
}

describe("phoneShell", () => {
  it.each([[{}], [{ QuilletShell: null }], [{ QuilletShell: "x" }]])(
    "is absent without a host object (%j)",
    (global) => {
      expect(createPhoneShell(global)).toBeNull();
      expect("__quilletShell" in global).toBe(false);
    },
  );

  it("sends JSON texts and hands parsed commands to the callback until removed", () => {
    const { global, posts, events } = host();
    const shell = createPhoneShell(global)!;
    shell.post({ ready: true });
    shell.postText('{"ready":false}');
    shell.event({ type: "copy", text: "a" });
    expect(posts).toEqual(['{"ready":true}', '{"ready":false}']);
    expect(events).toEqual(['{"type":"copy","text":"a"}']);

    const seen: unknown[] = [];
    const remove = shell.onCommand((c) => seen.push(c));
    (global.__quilletShell as (t: string) => void)('{"type":"close"}');
    expect(seen).toEqual([{ type: "close" }]);
    remove();
    expect(global.__quilletShell).toBeUndefined();
  });

  it("logs bad JSON and a throwing command as 'shell command:' and goes on", () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { global } = host();
    const seen: unknown[] = [];
    createPhoneShell(global)!.onCommand((c) => {
      if ((c as { type: string }).type === "boom") throw new Error("boom");
      seen.push(c);
    });
    const send = global.__quilletShell as (t: string) => void;
    expect(() => send("{not json")).not.toThrow();
    expect(() => send('{"type":"boom"}')).not.toThrow();
    send('{"type":"ok"}');
    expect(seen).toEqual([{ type: "ok" }]);
    expect(log.mock.calls.map((c) => c[0])).toEqual(["shell command:", "shell command:"]);
    expect(log.mock.calls[1][1]).toBeInstanceOf(Error);
  });
});
