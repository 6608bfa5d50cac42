// The one form behind the client and the project editors: a name field checked by the store's
// own rule, the record's other fields, and Save and Cancel. A refusal keeps what was typed.
import { checkName, type NamedThing } from "@wrenfield/domain";
import { useState, type FormEvent, type ReactNode } from "react";

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

export interface NamedDraft {
  name: string;
}

export interface NamedRecordFormProps<D extends NamedDraft> {
  thing: Extract<NamedThing, "client" | "project">;
  /** The form's accessible name, as the tests and assistive technology find it. */
  label: string;
  initial: D;
  /** Saves the checked draft; a thrown error is shown under the form. */
  onSave(draft: D): void;
  onCancel(): void;
  /** The record's other fields. */
  children(draft: D, change: (changes: Partial<D>) => void): ReactNode;
}

export function NamedRecordForm<D extends NamedDraft>({ thing, label, initial, onSave, onCancel, children }: NamedRecordFormProps<D>) {
  const [draft, setDraft] = useState(initial);
  const [nameError, setNameError] = useState("");
  const [error, setError] = useState("");
  const change = (changes: Partial<D>) => setDraft((current) => ({ ...current, ...changes }));
  const nameId = `${thing}-name`;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    setError("");
    let name: string;
    try {
      name = checkName(draft.name, thing);
    } catch (failure) {
      setNameError(errorText(failure));
      document.getElementById(nameId)?.focus();
      return;
    }
    setNameError("");
    try {
      onSave({ ...draft, name });
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  return (
    <form className="card form" aria-label={label} noValidate onSubmit={submit}>
      <div className="field">
        <label htmlFor={nameId}>Name</label>
        <input
          id={nameId}
          aria-required="true"
          aria-invalid={nameError !== ""}
          aria-describedby={nameError ? `${nameId}-error` : undefined}
          value={draft.name}
          onChange={(e) => change({ name: e.target.value } as Partial<D>)}
        />
        {nameError && (
          <p id={`${nameId}-error`} className="error field-error" role="alert">
            {nameError}
          </p>
        )}
      </div>
      {children(draft, change)}
      {error && (
        <p className="error" role="alert">
          {error}
        </p>
      )}
      <div className="row-actions">
        <button type="submit" className="primary">
          Save
        </button>
        <button type="button" onClick={onCancel}>
          Cancel
        </button>
      </div>
    </form>
  );
}
