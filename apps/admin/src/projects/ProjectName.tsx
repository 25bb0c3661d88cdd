import { Button } from '@gantrex/theme/controls';
import { useEffect, useRef, useState } from 'preact/hooks';
import { NAME_MAX, nameProblem } from './projectRules';

export interface ProjectNameProps {
  name: string;
  /** Runs the rename with the trimmed new name. */
  onRename: (name: string) => void;
  /** The page's error line. */
  setError: (text: string) => void;
  disabled?: boolean;
}

/**
 * A project's name that turns into an edit box on a click. Enter ends the
 * edit like leaving the box; Escape ends it without saving anything.
 */
export function ProjectName({ name, onRename, setError, disabled = false }: ProjectNameProps) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(name);
  const ended = useRef(false);
  const box = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (editing) box.current?.focus();
  }, [editing]);

  if (!editing) {
    return (
      <Button
        variant="link"
        class="pj-name"
        title="Click to rename"
        disabled={disabled}
        onClick={() => {
          ended.current = false;
          setText(name);
          setEditing(true);
        }}
      >
        {name}
      </Button>
    );
  }

  function leave(): void {
    // Escape, or an edit already ended: whatever blur comes now saves nothing.
    if (ended.current) {
      setEditing(false);
      return;
    }
    const problem = nameProblem(text);
    if (problem) {
      setError(problem);
      return;
    }
    ended.current = true;
    setEditing(false);
    const trimmed = text.trim();
    if (trimmed !== name.trim()) onRename(trimmed);
  }

  return (
    <input
      class="gx-input pj-name-edit"
      type="text"
      aria-label="Project name"
      maxLength={NAME_MAX}
      value={text}
      ref={box}
      onInput={(event) => setText(event.currentTarget.value)}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          event.currentTarget.blur();
        } else if (event.key === 'Escape') {
          event.preventDefault();
          // Keeps a dialog around the name from closing as well.
          event.stopPropagation();
          ended.current = true;
          event.currentTarget.blur();
        }
      }}
      onBlur={leave}
    />
  );
}
