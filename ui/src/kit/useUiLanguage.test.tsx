// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { setUiLanguage, uiLanguage } from "../model/settings/language";
import { useTexts, useUiLanguage } from "./useUiLanguage";

const start = uiLanguage();
afterEach(() => {
  cleanup();
  setUiLanguage(start);
});

describe("useUiLanguage", () => {
  it("renders components again in the new language", () => {
    setUiLanguage("ru");
    function Label() {
      const t = useTexts();
      return (
        <span>
          {useUiLanguage()}: {t.settings.title}
        </span>
      );
    }
    const view = render(<Label />);
    expect(view.container.textContent).toBe("ru: Настройки");
    act(() => setUiLanguage("en"));
    expect(view.container.textContent).toBe("en: Settings");
  });
});
