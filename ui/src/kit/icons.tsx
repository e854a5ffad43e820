import type { ReactNode } from "react";

/** Sizes in px; most icons have one fixed size so every place draws them alike. */
const BASE = 18;
const TOOLBAR = 16;

type IconFrameProps = { size: number; strokeWidth?: number; children: ReactNode };

/** Stroke drawing on a 24 × 24 grid in the current text colour, hidden from assistive technology. */
function IconFrame({ size, strokeWidth = 2, children }: IconFrameProps) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={strokeWidth}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {children}
    </svg>
  );
}

/** A fixed-size icon made of path data. */
function pathIcon(size: number, d: string, strokeWidth?: number) {
  return function PathIcon() {
    return (
      <IconFrame size={size} strokeWidth={strokeWidth}>
        <path d={d} />
      </IconFrame>
    );
  };
}

export const UndoIcon = pathIcon(BASE, "M9 14 4 9l5-5M4 9h10.5a5.5 5.5 0 0 1 0 11H11");
export const RedoIcon = pathIcon(BASE, "M15 14l5-5-5-5M20 9H9.5a5.5 5.5 0 0 0 0 11H13");
export const NotesListIcon = pathIcon(
  BASE,
  "M5 4h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2zM9 4v16",
);

export function SettingsIcon() {
  return (
    <IconFrame size={BASE}>
      <path d="M18.81 9.67 21.46 10.35 21.46 13.65 18.81 14.33 18.47 15.17 19.85 17.52 17.52 19.85 15.17 18.47 14.33 18.81 13.65 21.46 10.35 21.46 9.67 18.81 8.83 18.47 6.48 19.85 4.15 17.52 5.53 15.17 5.19 14.33 2.54 13.65 2.54 10.35 5.19 9.67 5.53 8.83 4.15 6.48 6.48 4.15 8.83 5.53 9.67 5.19 10.35 2.54 13.65 2.54 14.33 5.19 15.17 5.53 17.52 4.15 19.85 6.48 18.47 8.83Z" />
      <circle cx="12" cy="12" r="3" />
    </IconFrame>
  );
}

export function PlusIcon({ size = BASE }: { size?: number }) {
  return (
    <IconFrame size={size}>
      <path d="M12 5v14M5 12h14" />
    </IconFrame>
  );
}

export const TrashIcon = pathIcon(14, "M4 7h16M9 7V4h6v3M6 7l1 12a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2l1-12M10 11v6M14 11v6");
export const ChevronRightIcon = pathIcon(12, "M9 6l6 6-6 6");
export const NoteIcon = pathIcon(
  15,
  "M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8zM14 3v5h5M9 13h6M9 17h6",
);
export const InboxIcon = pathIcon(15, "M3 13h5l1.5 3h5l1.5-3h5M6 5h12l3 8v5a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-5z");
export const ArchiveIcon = pathIcon(
  14,
  "M4 4h16a1 1 0 0 1 1 1v3a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1zM5 9v10a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1V9M10 13h4",
);
export const CopyIcon = pathIcon(
  14,
  "M11 9h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2h-8a2 2 0 0 1-2-2v-8a2 2 0 0 1 2-2zM15 9V5a2 2 0 0 0-2-2H5a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h4",
);

export function SearchIcon() {
  return (
    <IconFrame size={14}>
      <circle cx="11" cy="11" r="7" />
      <path d="M20 20l-4-4" />
    </IconFrame>
  );
}

export const FolderIcon = pathIcon(14, "M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z");
export const PinIcon = pathIcon(BASE, "M8 3h8M10 3v6l-3 4h10l-3-4V3M12 13v8");

export const BoldIcon = pathIcon(TOOLBAR, "M7 5h6a3.5 3.5 0 0 1 0 7H7zM7 12h7a3.5 3.5 0 0 1 0 7H7z", 2.5);
export const ItalicIcon = pathIcon(TOOLBAR, "M10 5h8M6 19h8M14 5l-4 14");
export const UnderlineIcon = pathIcon(TOOLBAR, "M7 4v7a5 5 0 0 0 10 0V4M5 20h14");
export const StrikeIcon = pathIcon(
  TOOLBAR,
  "M16 6.5C15 5 13.7 4.5 12 4.5c-2.5 0-4.5 1.3-4.5 3.5 0 1.4.8 2.4 2.3 3M4 12h16M14.5 13.5c1.3.6 2 1.5 2 2.8 0 2.2-2 3.7-4.5 3.7-2 0-3.6-.7-4.5-2.2",
);
export const CodeIcon = pathIcon(TOOLBAR, "M8 7l-5 5 5 5M16 7l5 5-5 5");
export const LinkIcon = pathIcon(
  TOOLBAR,
  "M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1",
);

/** The letter A above a bar; the bar shows the colour that the button applies. */
export function TextColorIcon({ color = "currentColor" }: { color?: string }) {
  return (
    <IconFrame size={TOOLBAR}>
      <path d="M7 15 12 4l5 11M8.8 11h6.4" />
      <path d="M4 20h16" stroke={color} strokeWidth={3} />
    </IconFrame>
  );
}

export const HighlightIcon = pathIcon(
  TOOLBAR,
  "M9 11l-5 5v3h3l5-5M9 11l6-6a2.1 2.1 0 0 1 3 0l1 1a2.1 2.1 0 0 1 0 3l-6 6zM14 21h7",
);
export const ClearFormatIcon = pathIcon(TOOLBAR, "M7 4h11M13 4 9 19M15 15l5 5M20 15l-5 5");

/** The letter H that the three heading icons share; the digit goes to its right. */
const LETTER_H = "M4 6v12M12 6v12M4 12h8";
export const Heading1Icon = pathIcon(TOOLBAR, `${LETTER_H}M17 10.5l2.5-2V18`);
export const Heading2Icon = pathIcon(TOOLBAR, `${LETTER_H}M16.5 11a2 2 0 1 1 3.6 1.2L16.5 18H21`);
export const Heading3Icon = pathIcon(TOOLBAR, `${LETTER_H}M16.5 9h4l-2.2 3a2.7 2.7 0 1 1-1.9 4.6`);
export const PlainTextIcon = pathIcon(TOOLBAR, "M5 5h14M12 5v14");

export function BulletListIcon() {
  return (
    <IconFrame size={TOOLBAR}>
      <path d="M9 6h11M9 12h11M9 18h11" />
      <circle cx="4.5" cy="6" r="1" />
      <circle cx="4.5" cy="12" r="1" />
      <circle cx="4.5" cy="18" r="1" />
    </IconFrame>
  );
}

export const NumberedListIcon = pathIcon(
  TOOLBAR,
  "M10 6h10M10 12h10M10 18h10M4 5l1.5-1v4.5M3.8 11h2.4L4 14.5h2.5M3.8 17h2.4l-1.3 1.5a1.1 1.1 0 1 1-1.2 1.8",
);
export const ChecklistIcon = pathIcon(TOOLBAR, "M3 6.5 4.5 8 7 5M3 13.5 4.5 15 7 12M11 6.5h10M11 13.5h10M11 19.5h10");
export const AttachIcon = pathIcon(
  TOOLBAR,
  "M20 11.5l-8.3 8.3a5.5 5.5 0 0 1-7.8-7.8l8.8-8.8a3.7 3.7 0 0 1 5.2 5.2l-8.8 8.8a1.8 1.8 0 0 1-2.6-2.6l8.1-8.1",
);
export const TableIcon = pathIcon(
  TOOLBAR,
  "M5 4h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2zM3 10h18M3 15h18M9 10v10M15 10v10",
);
export const SigmaIcon = pathIcon(TOOLBAR, "M18 5H6l6 7-6 7h12");
export const ChevronDownIcon = pathIcon(10, "M6 9l6 6 6-6", 2.5);

export function MoreIcon() {
  return (
    <IconFrame size={TOOLBAR}>
      <circle cx="5" cy="12" r="1" />
      <circle cx="12" cy="12" r="1" />
      <circle cx="19" cy="12" r="1" />
    </IconFrame>
  );
}

export function MicIcon({ big = false }: { big?: boolean }) {
  return (
    <IconFrame size={big ? 34 : TOOLBAR}>
      <path d="M12 3a3 3 0 0 1 3 3v5a3 3 0 0 1-6 0V6a3 3 0 0 1 3-3zM5 11a7 7 0 0 0 14 0M12 18v3" />
    </IconFrame>
  );
}
