// The notes window's page (index.html), which a phone host also loads.
import "./app/scriptsLoaded";
import { bootApp } from "./app/boot";
import { MainWindow } from "./app/MainWindow";
import { startLibraryRead } from "./notes/libraryAhead";
import { currentPlatform } from "./platform/platform";
import "./styles/index.css";

bootApp({ main: MainWindow }, { main: () => startLibraryRead(currentPlatform()) });
