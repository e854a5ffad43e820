import { bootApp } from "./app/boot";
import "./styles/index.css";

bootApp();
