// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setUiLanguage } from "../model/settings/language";
import { TagEditor, tagSuggestions, TAG_SUGGESTIONS } from "./TagEditor";

beforeEach(() => setUiLanguage("en"));
afterEach(cleanup);

describe("tagSuggestions", () => {
  const known = ["home", "homework", "work", "урок"];
  it.each([
    ["", ["home", "work"], ["homework", "урок"]],
    ["  #Work ", ["home"], ["homework", "work"]],
    ["УР", [], ["урок"]],
  ])("typed %j with %j on the note suggests %j", (input, onNote, expected) => {
    expect(tagSuggestions(known, onNote, input)).toEqual(expected);
  });

  it("offers at most twelve", () => {
    const many = Array.from({ length: 20 }, (_, i) => `t${i}`);
    expect(tagSuggestions(many, [], "")).toHaveLength(TAG_SUGGESTIONS);
  });
});

describe("TagEditor", () => {
  function setup(tags: string[]) {
    const onTags = vi.fn();
    const onTagColor = vi.fn();
    const onClose = vi.fn();
    render(
      <TagEditor
        id="Work/Plan"
        at={{ x: 10, y: 10 }}
        mark={{ tags, archived: false }}
        knownTags={["home", "work"]}
        tagColors={{ work: "gray" }}
        onTags={onTags}
        onTagColor={onTagColor}
        onClose={onClose}
      />,
    );
    return {
      onTags,
      onTagColor,
      onClose,
      input: screen.getByPlaceholderText("New tag, Enter to add") as HTMLInputElement,
    };
  }

  it.each([
    ["a new tag, normalised", "  ##Big   Plans ", [["work", "big plans"]]],
    ["a tag the note has, in another form", "#WORK", []],
    ["nothing for an empty tag", " # ", []],
  ])("Enter adds %s and clears the input", (_name, typed, calls) => {
    const s = setup(["work"]);
    expect(document.activeElement).toBe(s.input);
    fireEvent.change(s.input, { target: { value: typed } });
    fireEvent.keyDown(s.input, { key: "Enter" });
    expect(s.onTags.mock.calls.map((c) => c[1])).toEqual(calls);
    expect(s.input.value).toBe("");
  });

  it("shows each tag with its colour, removes it and recolours it", () => {
    const s = setup(["work"]);
    const dots = screen.getByRole("radiogroup", { name: "Colour of the tag “work”" });
    const checked = dots.querySelector("[aria-checked=true]")!;
    expect(checked.getAttribute("aria-label")).toBe("Gray");
    fireEvent.click(screen.getByRole("radio", { name: "Green" }));
    expect(s.onTagColor).toHaveBeenCalledWith("work", "green");
    fireEvent.click(screen.getByRole("button", { name: "Remove the tag “work”" }));
    expect(s.onTags).toHaveBeenCalledWith("Work/Plan", []);
    fireEvent.click(screen.getByRole("button", { name: "+ home" }));
    expect(s.onTags).toHaveBeenLastCalledWith("Work/Plan", ["work", "home"]);
  });
});
