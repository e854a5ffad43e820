/**
 * What the editor's attachment features do with files: store them, find their
 * bytes, open them and preview images, all through the platform object.
 */
import type { Platform, PreviewImage } from "../platform";

export interface EditorFiles {
  save(name: string, bytes: Uint8Array): Promise<string>;
  url(path: string): Promise<string>;
  open(path: string): void;
  preview(images: PreviewImage[], index: number): void;
}

/** Shows images inside the page, for hosts without a preview window. */
export type ImageOverlay = (images: PreviewImage[], index: number, files: EditorFiles) => void;

export function createEditorFiles(host: Platform, overlay: ImageOverlay | null): EditorFiles {
  const files: EditorFiles = {
    save: (name, bytes) => host.saveAttachment(name, bytes),
    url: (path) => host.attachmentUrl(path),
    open(path) {
      void host.openAttachment(path).catch(() => undefined);
    },
    preview(images, index) {
      host.showPreview({ images, index }).then(
        (shown) => {
          if (!shown) overlay?.(images, index, files);
        },
        // A failed request shows nothing and reports nothing.
        () => undefined,
      );
    },
  };
  return files;
}
