import { useEffect, useState } from "react";

function query(width: number): MediaQueryList | null {
  return typeof window === "undefined" || !window.matchMedia ? null : window.matchMedia(`(max-width: ${width}px)`);
}

/** Whether the window is at most `width` px wide, following the window's changes. */
export function useMediaQuery(width: number): boolean {
  const [matches, setMatches] = useState(() => query(width)?.matches ?? false);

  useEffect(() => {
    const list = query(width);
    if (!list) return;
    setMatches(list.matches);
    const onChange = () => setMatches(list.matches);
    list.addEventListener("change", onChange);
    return () => list.removeEventListener("change", onChange);
  }, [width]);

  return matches;
}
