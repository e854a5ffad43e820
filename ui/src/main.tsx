import { bootApp } from "./shell/boot";
import "./styles/index.css";

bootApp();
