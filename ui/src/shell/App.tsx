import { useState } from "react";
import { windowKindFromQuery } from "./windowKind";

/** Placeholder root until the window roots land: shows which window this is. */
export function App() {
  const [kind] = useState(() => windowKindFromQuery(window.location.search));
  return (
    <main className="app" data-window-kind={kind}>
      <h1>Quillet</h1>
    </main>
  );
}
