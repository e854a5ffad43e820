import { useRef, useState } from "react";
import { noteDisplayName } from "../model/settings/language";
import { useTexts } from "../kit/useUiLanguage";
import type { Point } from "../kit/menuPlacement";
import { useDismiss } from "../kit/useDismiss";
import type { NoteId } from "../model/notes/ids";
import {
  normalizeTag,
  tagColor,
  tagColorNames,
  type NoteMark,
  type TagColor,
  type TagColors,
} from "../model/notes/marks";
import { usePopupPlacement } from "./usePopupPlacement";

/** Suggestions shown at most under the tag input. */
export const TAG_SUGGESTIONS = 12;

export interface TagEditorProps {
  id: NoteId;
  at: Point;
  mark: NoteMark;
  knownTags: readonly string[];
  tagColors: TagColors;
  onTags: (id: NoteId, tags: string[]) => void;
  onTagColor: (tag: string, color: TagColor) => void;
  onClose: () => void;
}

/** Known tags not on the note that contain the typed text (all of them for no text). */
export function tagSuggestions(known: readonly string[], onNote: readonly string[], input: string): string[] {
  const typed = normalizeTag(input) ?? "";
  return known.filter((tag) => !onNote.includes(tag) && tag.includes(typed)).slice(0, TAG_SUGGESTIONS);
}

/** The tags of one note: remove them, colour them, add new or known ones. */
export function TagEditor(props: TagEditorProps) {
  const { id, mark, tagColors } = props;
  const t = useTexts();
  const ref = useRef<HTMLDivElement>(null);
  const pos = usePopupPlacement(ref, props.at);
  const [input, setInput] = useState("");
  useDismiss(ref, true, props.onClose);

  const add = (tag: string | null) => {
    if (tag && !mark.tags.includes(tag)) props.onTags(id, [...mark.tags, tag]);
  };

  return (
    <div
      ref={ref}
      className="tag-editor"
      role="dialog"
      aria-label={t.tags.title(noteDisplayName(id))}
      style={{ left: pos.x, top: pos.y }}
    >
      <div className="tag-editor-title">{t.tags.title(noteDisplayName(id))}</div>
      <div className="tag-rows">
        {mark.tags.map((tag) => {
          const color = tagColor(tag, tagColors);
          return (
            <div key={tag} className="tag-row">
              <span className={`tag-badge is-${color}`}>{tag}</span>
              <button
                type="button"
                aria-label={t.tags.remove(tag)}
                onClick={() =>
                  props.onTags(
                    id,
                    mark.tags.filter((x) => x !== tag),
                  )
                }
              >
                ×
              </button>
              <div className="tag-colors" role="radiogroup" aria-label={t.tags.color(tag)}>
                {tagColorNames.map((c) => (
                  <button
                    key={c}
                    type="button"
                    role="radio"
                    aria-checked={c === color}
                    aria-label={t.editor.colors[c]}
                    className={`tag-dot is-${c}` + (c === color ? " is-on" : "")}
                    onClick={() => props.onTagColor(tag, c)}
                  />
                ))}
              </div>
            </div>
          );
        })}
      </div>
      <input
        className="tag-input"
        autoFocus
        value={input}
        placeholder={t.tags.newTag}
        onChange={(e) => setInput(e.target.value)}
        onKeyDown={(e) => {
          if (e.key !== "Enter") return;
          e.preventDefault();
          add(normalizeTag(input));
          setInput("");
        }}
      />
      <div className="tag-list">
        {tagSuggestions(props.knownTags, mark.tags, input).map((tag) => (
          <button
            key={tag}
            type="button"
            className={`tag-badge is-${tagColor(tag, tagColors)}`}
            onClick={() => add(tag)}
          >
            {"+ " + tag}
          </button>
        ))}
      </div>
    </div>
  );
}
