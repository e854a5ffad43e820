import { useState } from "react";
import { platform } from "./platform";

/** Placeholder root until the window roots land: shows which window this is. */
export function App() {
  const [kind] = useState(() => platform.windowKind());
  return (
    <main className="app" data-window-kind={kind}>
      <h1>Quillet</h1>
    </main>
  );
}
