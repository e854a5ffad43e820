import type { DisplayValue } from "../calc/types";
import { copyWithFlash } from "./copyWithFlash";
import { texts } from "./hostDeps";

/** A value as shown and the text that goes on the clipboard for it. */
export type CopyableDisplay = DisplayValue;

export type CopyableValueProps = {
  value?: CopyableDisplay | null;
  strong?: boolean;
};

/** A value that copies itself when pressed; a muted dash when there is none. */
export function CopyableValue({ value, strong }: CopyableValueProps) {
  if (!value) return <span className="muted">—</span>;
  const Tag = strong ? "b" : "span";
  return (
    <Tag
      className="copy-value"
      title={texts().copy(value.copy)}
      onMouseDown={(e) => {
        e.preventDefault();
        copyWithFlash(e.currentTarget, value.copy);
      }}
    >
      {value.value}
    </Tag>
  );
}
