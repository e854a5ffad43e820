import { useEffect, useRef, type ReactNode } from "react";

export interface ModalProps {
  /** The box's classes besides "modal". */
  className: string;
  label: string;
  /** Closes on Escape inside the box and on a press on the backdrop; null while closing is not allowed. */
  onDismiss: (() => void) | null;
  children: ReactNode;
}

/** A dialog over the window: the backdrop, the labelled box, and its ways out. */
export function Modal({ className, label, onDismiss, children }: ModalProps) {
  const box = useRef<HTMLDivElement>(null);
  // The primary button takes the focus when the dialog opens.
  useEffect(() => box.current?.querySelector<HTMLButtonElement>("button.is-primary")?.focus(), []);
  return (
    <div
      className="modal-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onDismiss?.();
      }}
    >
      <div
        ref={box}
        className={`modal ${className}`}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        onKeyDown={(e) => {
          if (e.key !== "Escape") return;
          e.stopPropagation();
          onDismiss?.();
        }}
      >
        {children}
      </div>
    </div>
  );
}
