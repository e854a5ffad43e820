/** Writes the text to the system clipboard; rejects when the page may not write it. */
export async function copyToClipboard(text: string): Promise<void> {
  const clipboard = globalThis.navigator?.clipboard;
  if (!clipboard) throw new Error("The clipboard is not available");
  await clipboard.writeText(text);
}
