import { useEffect, useRef } from "react";

export interface NameFieldProps {
  initial: string;
  /** The typed name when the field is left, or null after Escape. */
  onDone: (name: string | null) => void;
  className?: string;
}

/** An inline name input: Enter or leaving it keeps the text, Escape drops it; it reports once. */
export function NameField({ initial, onDone, className = "name-field" }: NameFieldProps) {
  const ref = useRef<HTMLInputElement>(null);
  const reported = useRef(false);

  const report = (name: string | null) => {
    if (reported.current) return;
    reported.current = true;
    onDone(name);
  };

  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);

  return (
    <input
      ref={ref}
      className={className}
      defaultValue={initial}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Enter") {
          e.preventDefault();
          e.currentTarget.blur();
        } else if (e.key === "Escape") {
          e.preventDefault();
          report(null);
        }
      }}
      onBlur={(e) => report(e.currentTarget.value)}
      onClick={(e) => e.stopPropagation()}
      onDoubleClick={(e) => e.stopPropagation()}
    />
  );
}
