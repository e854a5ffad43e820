import { ru } from "./ru";
import { withExamples, type TextOverrides } from "./overrides";

/** Russian wording on Linux: Ctrl and Alt keys, the system tray, the package manager. */
export const linuxRu: TextOverrides = {
  settings: {
    pinOnTopHint: "И на всех рабочих столах",
    tray: "Значок в системном трее",
    shortcutsHint: "Нажми на сочетание и введи новое: с Ctrl или Alt. Esc — отмена.",
  },
  editor: {
    linkHint: "Ссылка (Ctrl-клик по ссылке — открыть)",
    removeRecording: "Убрать запись из заметки (Ctrl+Z — вернуть)",
    openInApp: "Открыть в программе по умолчанию",
  },
  help: {
    groups: withExamples(ru.help.groups, { "⌥ + перетащить число": "Alt + перетащить число", "⌘P": "Ctrl+P" }),
  },
  voice: {
    recordingOnly:
      "Распознавание речи недоступно (на этом компьютере — только для английского) — сохранится только запись.",
    errors: {
      mic_denied:
        "Нет доступа к микрофону. Проверь, не выключен ли он и не заблокирован ли в настройках звука системы, и попробуй снова.",
    },
  },
  uninstall: {
    setting: "Удалить Quillet с этого компьютера",
    done: "Готово — Quillet больше нет на этом компьютере. Спасибо!",
    dragToTrash:
      "Программу не получилось переложить в Корзину. После выхода откроется её папка — перенеси её в Корзину вручную.",
    trashByHand:
      "Программу не получилось переложить в Корзину — найди папку Quillet в файловом менеджере и перенеси её в Корзину вручную.",
    fromDiskImage:
      "Quillet установлен для всех пользователей компьютера, поэтому сама программа остаётся — удали её менеджером пакетов (или попроси администратора).",
    translocated:
      "Приложение запущено не из своей папки установки. Найди Quillet в файловом менеджере и перенеси его в Корзину вручную.",
  },
};
