/** The English change log, newest release first. */
export const changelogEn = `# Changelog

All notable changes to Quillet are listed here, newest first.

## [Unreleased]

## [0.6.0] - 2026-11-11

### Added
- **Account sync**: sign in and your notes follow you between devices.
- Voice notes: dictate into a note and keep the recording beside the text.
- Tables with formulas inside notes: type \`=\` in a cell to calculate.
- Pin mode: keep a narrow notes strip on top at the side of the screen.
- Tags and an archive for notes you want out of the way.
- The formatting bars and the slash menu: type \`/\` to insert a heading, list, table or divider.

### Changed
- A new window look: lighter tabs, a calmer sidebar and clearer buttons.

### Fixed
- Typing no longer lags in long notes.
- Windows open where you left them and keep their size.

## [0.5.4] - 2026-10-29

### Changed
- Lines added with quick entry appear in the open note right away, without a reload.

### Fixed
- Edits made to a note outside Quillet are merged with yours instead of replacing them.

## [0.5.3] - 2026-10-20

### Added
- **Check for Updates** in the tray icon’s menu.

### Fixed
- Installing an update relaunches Quillet reliably.

## [0.5.2] - 2026-10-12

### Fixed
- A pinned window stays visible on every desktop.
- The window opens again when you pick Quillet in the app switcher.
- The window opens on the desktop you are working on.

## [0.5.1] - 2026-10-12

### Changed
- Links are safer: only web and mail addresses open.
- Quillet remembers the text colour you used last.

### Fixed
- Formatting and copying fixes.

## [0.5.0] - 2026-10-12

### Changed
- A new formatting bar.

### Added
- Uninstall Quillet from its menu.
- Underline and text colour.
- Find and replace.
- Spell checking.
- Editing links in place.
- Typographic dashes and quotes as you type.
- Closing brackets and quotes are added for you.
- Dividing lines with \`---\`.
- Easier list editing: Tab and Shift+Tab move items.
- Rich copy and paste with other apps.

### Fixed
- List and formatting fixes.

## [0.3.0] - 2026-10-11

### Added
- **Automatic updates**: Quillet looks for a new version once a day and asks before installing.

### Changed
- The Russian texts speak informally.

## [0.2.0] - 2026-10-10

### Added
- The what’s-new window and the change history.
- Error reports, sent only with your consent.

## [0.1.0] - 2026-10-10

### Added
- The first release: notes that calculate as you type.
- Variables and references to earlier lines.
- Totals of the lines above with words like \`sum\`.
- Functions in English and Russian, with currencies and dates.
- Mini tables.
- Totals of the selected lines.
- Markdown notes in your Documents folder.
- Attachments.
- Quick entry from anywhere.
- The tray icon and window modes.
- English and Russian interface.
- Themes, zoom and your own shortcuts.
`;
