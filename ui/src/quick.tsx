// The quick-entry window's page (quick.html).
import "./app/scriptsLoaded";
import { bootApp } from "./app/boot";
import { QuickEntryWindow } from "./app/QuickEntryWindow";
import "./styles/index.css";

bootApp({ quick: QuickEntryWindow });
