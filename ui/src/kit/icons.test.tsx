// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import type { ComponentType } from "react";
import { afterEach, describe, expect, it } from "vitest";
import * as icons from "./icons";

afterEach(cleanup);

function draw(Icon: ComponentType) {
  const { container } = render(<Icon />);
  return container.querySelector("svg")!;
}

const sizes: Record<string, number> = {
  UndoIcon: 18,
  RedoIcon: 18,
  NotesListIcon: 18,
  SettingsIcon: 18,
  PlusIcon: 18,
  PinIcon: 18,
  TrashIcon: 14,
  ArchiveIcon: 14,
  CopyIcon: 14,
  SearchIcon: 14,
  FolderIcon: 14,
  ChevronRightIcon: 12,
  NoteIcon: 15,
  InboxIcon: 15,
  ChevronDownIcon: 10,
  BoldIcon: 16,
  ItalicIcon: 16,
  UnderlineIcon: 16,
  StrikeIcon: 16,
  CodeIcon: 16,
  LinkIcon: 16,
  TextColorIcon: 16,
  HighlightIcon: 16,
  ClearFormatIcon: 16,
  Heading1Icon: 16,
  Heading2Icon: 16,
  Heading3Icon: 16,
  PlainTextIcon: 16,
  BulletListIcon: 16,
  NumberedListIcon: 16,
  ChecklistIcon: 16,
  AttachIcon: 16,
  TableIcon: 16,
  SigmaIcon: 16,
  MoreIcon: 16,
  MicIcon: 16,
};

describe("icons", () => {
  it("the set is complete", () => {
    expect(Object.keys(icons).sort()).toEqual(Object.keys(sizes).sort());
  });

  it.each(Object.entries(sizes))("%s is a %i px stroke drawing hidden from assistive technology", (name, size) => {
    const svg = draw(icons[name as keyof typeof icons] as ComponentType);
    expect(svg.getAttribute("width")).toBe(String(size));
    expect(svg.getAttribute("height")).toBe(String(size));
    expect(svg.getAttribute("viewBox")).toBe("0 0 24 24");
    expect(svg.getAttribute("fill")).toBe("none");
    expect(svg.getAttribute("stroke")).toBe("currentColor");
    expect(svg.getAttribute("aria-hidden")).toBe("true");
    expect(svg.children.length).toBeGreaterThan(0);
  });

  it.each([
    ["BoldIcon", "2.5"],
    ["ChevronDownIcon", "2.5"],
    ["ItalicIcon", "2"],
  ])("%s has stroke width %s", (name, width) => {
    expect(draw(icons[name as keyof typeof icons] as ComponentType).getAttribute("stroke-width")).toBe(width);
  });

  it("takes the size, colour and big flag where they apply", () => {
    expect(
      render(<icons.PlusIcon size={12} />)
        .container.querySelector("svg")!
        .getAttribute("width"),
    ).toBe("12");
    expect(
      render(<icons.MicIcon big />)
        .container.querySelector("svg")!
        .getAttribute("width"),
    ).toBe("34");
    const bar = render(<icons.TextColorIcon color="var(--c-red)" />).container.querySelector("path[stroke]")!;
    expect(bar.getAttribute("stroke")).toBe("var(--c-red)");
    expect(bar.getAttribute("stroke-width")).toBe("3");
  });
});
