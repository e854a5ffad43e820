import { describe, expect, it } from "vitest";
import { attachmentFileName, audioMimeType, numberedAttachmentName } from "./attachmentFiles";

const AT = new Date(Date.UTC(2025, 2, 7, 14, 5, 9));

describe("attachmentFileName", () => {
  it.each([
    ["Invoice (March).pdf", "2025-03-07-14-05-09-Invoice-March-.pdf"],
    ["Снимок экрана 1.png", "2025-03-07-14-05-09-Снимок-экрана-1.png"],
    ["e\u0301te\u0301.jpg", "2025-03-07-14-05-09-été.jpg"],
    ["../../etc/passwd", "2025-03-07-14-05-09-..-..-etc-passwd"],
    ["(((", "2025-03-07-14-05-09-file"],
    ["", "2025-03-07-14-05-09-file"],
    ["a -- b", "2025-03-07-14-05-09-a-b"],
  ])("%j is stored as %j", (name, stored) => {
    expect(attachmentFileName(name, AT)).toBe(stored);
  });
});

describe("numberedAttachmentName", () => {
  it.each([
    ["2025-03-07-14-05-09-image.png", 2, "2025-03-07-14-05-09-image-2.png"],
    ["2025-03-07-14-05-09-archive.tar.gz", 3, "2025-03-07-14-05-09-archive.tar-3.gz"],
    ["2025-03-07-14-05-09-file", 2, "2025-03-07-14-05-09-file-2"],
  ])("%j, alternative %i, is %j", (name, n, numbered) => {
    expect(numberedAttachmentName(name, n)).toBe(numbered);
  });
});

describe("audioMimeType", () => {
  it.each([
    [".files/a.wav", "audio/wav"],
    [".files/a.M4A", "audio/mp4"],
    [".files/a.mp3", "audio/mpeg"],
    [".files/a.ogg", "audio/ogg"],
    [".files/a.webm", "audio/webm"],
    [".files/a.flac", "audio/flac"],
    [".files/a.opus", ""],
    [".files/a.png", ""],
    [".files/noext", ""],
    [".d/noext", ""],
  ])("%s -> %j", (path, type) => {
    expect(audioMimeType(path)).toBe(type);
  });
});
