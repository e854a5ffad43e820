/**
 * The change log: its Markdown form, read into releases, and the order of versions.
 */

/** One release of the change log, newest first in a list. */
export interface Release {
  /** Digits and dots, or null for the heading of changes not yet released. */
  version: string | null;
  /** yyyy-mm-dd, or null. */
  date: string | null;
  sections: readonly ReleaseSection[];
}

export interface ReleaseSection {
  title: string;
  /** One line each; may hold **bold** and `code`. */
  items: readonly string[];
}

/** The section that takes items written before any section heading of their release. */
const UNTITLED_SECTION = "Изменения";
const VERSION = /^\d+(\.\d+)*$/;
const DATE = /\d{4}-\d{2}-\d{2}/;

/** Reads the Markdown change log into its releases, in text order. */
export function parseChangelog(text: string): Release[] {
  const releases: Release[] = [];
  let release: { version: string | null; date: string | null; sections: ReleaseSection[] } | null = null;
  let section: { title: string; items: string[] } | null = null;

  const endSection = () => {
    if (release && section && section.items.length > 0) {
      const same = release.sections.find((s) => s.title === section!.title) as { items: string[] } | undefined;
      if (same) same.items.push(...section.items);
      else release.sections.push(section);
    }
    section = null;
  };
  const endRelease = () => {
    endSection();
    if (release) releases.push(release);
    release = null;
  };

  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (line.startsWith("## ")) {
      endRelease();
      const rest = line.slice(3).replace(/[[\]]/g, "");
      const word = rest.trim().split(/\s+/)[0] ?? "";
      release = {
        version: VERSION.test(word) ? word : null,
        date: DATE.exec(rest)?.[0] ?? null,
        sections: [],
      };
    } else if (line.startsWith("### ")) {
      endSection();
      section = { title: line.slice(4).trim(), items: [] };
    } else if (/^[-*] /.test(line)) {
      if (!release) continue;
      section ??= { title: UNTITLED_SECTION, items: [] };
      section.items.push(line.slice(2).trim());
    } else if (line !== "" && raw.startsWith("  ") && section && section.items.length > 0) {
      section.items[section.items.length - 1] += ` ${line}`;
    }
  }
  endRelease();
  return releases;
}

function versionPart(part: string): number {
  const digits = /^\d+/.exec(part);
  return digits ? parseInt(digits[0], 10) : 0;
}

/** Negative, zero or positive as `a` is older than, equal to or newer than `b`. */
export function compareVersions(a: string, b: string): number {
  const left = a.split(".").map(versionPart);
  const right = b.split(".").map(versionPart);
  for (let i = 0; i < Math.max(left.length, right.length); i++) {
    const difference = (left[i] ?? 0) - (right[i] ?? 0);
    if (difference !== 0) return difference;
  }
  return 0;
}

/** The releases with a version newer than `from` and not newer than `to`, in list order. */
export function releasesBetween(releases: readonly Release[], from: string, to: string): Release[] {
  return releases.filter(
    (r) => r.version !== null && compareVersions(r.version, from) > 0 && compareVersions(r.version, to) <= 0,
  );
}
