/**
 * What the editor's attachment features do with files: store them, find their
 * bytes, open them and preview images, all through the platform object.
 */
import { showImagePreview } from "../kit";
import type { Platform, PreviewImage } from "../platform";

export interface EditorFiles {
  save(name: string, bytes: Uint8Array): Promise<string>;
  /** The host's reading of a picture on the clipboard, where a paste event carries it as no file. */
  clipboardImage: (() => Promise<Uint8Array | null>) | null;
  url(path: string): Promise<string>;
  open(path: string): void;
  preview(images: PreviewImage[], index: number): void;
}

/** Shows images inside the page, for hosts without a preview window. */
export type ImageOverlay = (images: PreviewImage[], index: number, files: EditorFiles) => void;

const inPageOverlay: ImageOverlay = (images, index, files) => showImagePreview(images, index, files);

export function createEditorFiles(host: Platform, overlay: ImageOverlay | null = inPageOverlay): EditorFiles {
  const files: EditorFiles = {
    save: (name, bytes) => host.saveAttachment(name, bytes),
    clipboardImage: host.clipboardImage,
    url: (path) => host.attachmentUrl(path),
    open(path) {
      void host.openAttachment(path).catch(() => undefined);
    },
    preview(images, index) {
      host.showPreview({ images, index }).then(
        (shown) => {
          if (!shown) overlay?.(images, index, files);
        },
        // The host failed to show its window: no overlay in its place either.
        () => undefined,
      );
    },
  };
  return files;
}
