// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { INBOX_ID } from "../model/notes/ids";
import { useNotesStore } from "./useNotesStore";

function Notes() {
  const store = useNotesStore();
  return (
    <div>
      <p data-testid="shown">{store.ready ? store.note?.id : "loading"}</p>
      <p data-testid="order">{store.order.join(",")}</p>
      <button onClick={() => store.edit("typed")}>type</button>
    </div>
  );
}

afterEach(() => {
  cleanup();
  localStorage.clear();
});

it("loads the page's notes, follows focus and saves on blur", async () => {
  localStorage.setItem("note:Plan", "p");
  render(<Notes />);
  await waitFor(() => expect(screen.getByTestId("shown").textContent).toBe(INBOX_ID));
  expect(screen.getByTestId("order").textContent).toBe(`${INBOX_ID},Plan`);
  expect(localStorage.getItem(`note:${INBOX_ID}`)).toBe("");

  localStorage.setItem("note:Later", "from another tab");
  localStorage.setItem("note-time:Later", "1");
  act(() => void window.dispatchEvent(new Event("focus")));
  await waitFor(() => expect(screen.getByTestId("order").textContent).toBe(`${INBOX_ID},Plan,Later`));

  act(() => screen.getByText("type").click());
  act(() => void window.dispatchEvent(new Event("blur")));
  await waitFor(() => expect(localStorage.getItem(`note:${INBOX_ID}`)).toBe("typed"));
});
