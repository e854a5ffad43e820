import type { ReactNode } from "react";

/** A row of a settings card: its label (with an optional hint under it) and its control. */
export function Row({
  label,
  hint,
  className,
  children,
}: {
  label: ReactNode;
  hint?: ReactNode;
  className?: string;
  children?: ReactNode;
}) {
  return (
    <div className={"settings-row" + (className ? ` ${className}` : "")}>
      <div className="settings-label">
        {label}
        {hint !== undefined && <small>{hint}</small>}
      </div>
      {children !== undefined && <div className="settings-control">{children}</div>}
    </div>
  );
}

export function Card({ children }: { children: ReactNode }) {
  return <div className="settings-card">{children}</div>;
}

/** A radio group of buttons of which exactly one, the chosen, is marked. */
export function Segmented<T>({
  label,
  options,
  value,
  show,
  onChange,
}: {
  label: string;
  options: readonly T[];
  value: T;
  show: (option: T) => string;
  onChange: (option: T) => void;
}) {
  return (
    <div className="segmented" role="radiogroup" aria-label={label}>
      {options.map((option) => (
        <button
          key={String(option)}
          type="button"
          role="radio"
          aria-checked={option === value}
          className={option === value ? "is-on" : undefined}
          onClick={() => onChange(option)}
        >
          {show(option)}
        </button>
      ))}
    </div>
  );
}

export function Switch({ label, on, onChange }: { label: string; on: boolean; onChange: (on: boolean) => void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      className={"switch" + (on ? " is-on" : "")}
      onClick={() => onChange(!on)}
    />
  );
}
