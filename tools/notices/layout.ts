/**
 * The open-source notices text: a header, the web UI's packages, the native host's
 * packages, then each distinct licence text once with the packages that carry it.
 */

/** One component as the notices list it. */
export interface NoticePackage {
  name: string;
  version: string;
  license: string;
  homepage: string;
  /** Its licence files: the file's name and its text. */
  files: readonly { name: string; text: string }[];
  /** Shown indented under the package's line, e.g. where it has no licence file of its own. */
  note?: string;
}

const WIDTH = 78;
const HEAVY = "=".repeat(WIDTH);
const LIGHT = "-".repeat(WIDTH);

export const NOTICES_HEADER = [
  "Open-source notices / Лицензии открытых компонентов",
  [
    "Quillet contains the open-source components listed below. The license texts",
    "that follow are their authors' own and stay in the language they wrote them in.",
  ].join("\n"),
  [
    "В Quillet входят открытые компоненты, перечисленные ниже. Тексты лицензий —",
    "авторские и приводятся на том языке, на котором их написали авторы.",
  ].join("\n"),
] as const;

function heading(title: string): string {
  return `${HEAVY}\n${title}\n${HEAVY}`;
}

function packageLine(p: NoticePackage): string {
  const line = [p.name, p.version, p.license, p.homepage].join(" — ");
  return p.note ? `${line}\n    ${p.note}` : line;
}

/** Line ends made plain and trailing blanks dropped, so that copies of one text compare equal. */
function normalizedText(text: string): string {
  return text
    .replace(/\r\n?/g, "\n")
    .split("\n")
    .map((line) => line.trimEnd())
    .join("\n")
    .replace(/^\n+|\n+$/g, "");
}

/** The whole notices text. */
export function noticesText(web: readonly NoticePackage[], native: readonly NoticePackage[]): string {
  const byText = new Map<string, string[]>();
  for (const p of [...web, ...native]) {
    for (const file of p.files) {
      const text = normalizedText(file.text);
      if (text === "") continue;
      const names = byText.get(text) ?? [];
      names.push(`${p.name} ${p.version} (${file.name})`);
      byText.set(text, names);
    }
  }
  const texts = [...byText].map(([text, names]) => `${LIGHT}\n${names.join("\n")}\n${LIGHT}\n${text}`);
  const [title, english, russian] = NOTICES_HEADER;
  return (
    [
      heading(title),
      english,
      russian,
      heading("Web interface packages / Пакеты веб-интерфейса"),
      web.map(packageLine).join("\n"),
      heading("Native host packages (Debian) / Пакеты программы (Debian)"),
      native.map(packageLine).join("\n"),
      heading("License texts / Тексты лицензий"),
      texts.join("\n\n"),
    ].join("\n\n") + "\n"
  );
}
