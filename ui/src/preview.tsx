// The picture preview window's page (preview.html).
import "./app/scriptsLoaded";
import { bootApp } from "./app/boot";
import { PreviewWindow } from "./app/PreviewWindow";
import "./styles/index.css";

bootApp({ preview: PreviewWindow });
