// The server's refusals of a sign-in or sign-up, said as sentences: a person should never read
// "email: Value must be unique.".

interface Refusal {
  status?: number;
  message?: string;
  response?: { data?: Record<string, { code?: string; message?: string } | undefined> };
}

/** Sentences by field and by the server's error code. */
const SENTENCES: Record<string, Record<string, string>> = {
  email: {
    validation_not_unique: "An account with this email already exists. Sign in instead, or use another email.",
    validation_required: "Enter your email address.",
    validation_is_email: "Enter a valid email address.",
    is_email: "Enter a valid email address.",
  },
  password: {
    validation_required: "Enter a password.",
    validation_length_out_of_range: "Use a password of at least 8 characters.",
    validation_min_text_constraint: "Use a password of at least 8 characters.",
  },
  passwordConfirm: {
    validation_values_mismatch: "The two passwords don't match.",
  },
};

const FIELD_NAMES: Record<string, string> = { email: "email address", password: "password", passwordConfirm: "password confirmation" };

function sentenceFor(field: string, detail: { code?: string; message?: string } | undefined): string {
  const known = detail?.code ? SENTENCES[field]?.[detail.code] : undefined;
  if (known) return known;
  const what = FIELD_NAMES[field] ?? field;
  const reason = detail?.message?.trim().replace(/\.$/, "") ?? "";
  return reason ? `The ${what} wasn't accepted: ${reason.charAt(0).toLowerCase()}${reason.slice(1)}.` : `The ${what} wasn't accepted.`;
}

/** One line for the form: the server's field errors as sentences, else the fallback. */
export function authErrorText(error: unknown, fallback: string): string {
  const failure = error as Refusal | null;
  if (failure?.status === 0) return "Couldn't reach the server. Check your connection and try again.";
  const fields = Object.entries(failure?.response?.data ?? {});
  if (fields.length > 0) return [...new Set(fields.map(([field, detail]) => sentenceFor(field, detail)))].join(" ");
  return failure?.status === 400 ? fallback : (failure?.message ?? fallback);
}
