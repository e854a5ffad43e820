/** The keys of the app menu's and the tray menu's texts, in the order the host reads them. */
export const MENU_LABEL_KEYS = [
  "open",
  "quick",
  "settings",
  "quit",
  "about",
  "services",
  "hide",
  "hideOthers",
  "showAll",
  "edit",
  "undo",
  "redo",
  "cut",
  "copy",
  "paste",
  "selectAll",
  "window",
  "minimize",
  "zoom",
  "fullscreen",
  "whatsNew",
  "checkUpdates",
  "uninstall",
] as const;

export type MenuLabelKey = (typeof MENU_LABEL_KEYS)[number];

/** The texts of the app menu and the tray menu in one language (a dictionary's `menu` group). */
export type MenuLabels = Readonly<Record<MenuLabelKey, string>>;
