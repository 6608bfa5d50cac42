import { describe, expect, it } from "vitest";
import { authErrorText } from "./auth-errors.ts";

const refusal = (data: Record<string, { code: string; message: string }>) => ({ status: 400, message: "Failed to create record.", response: { data } });

describe("sign-in and sign-up refusals", () => {
  it.each([
    ["an email in use", refusal({ email: { code: "validation_not_unique", message: "Value must be unique." } }), "An account with this email already exists. Sign in instead, or use another email."],
    ["a short password", refusal({ password: { code: "validation_length_out_of_range", message: "The length must be at least 8." } }), "Use a password of at least 8 characters."],
    [
      "two fields at once",
      refusal({ email: { code: "is_email", message: "Must be a valid email address." }, passwordConfirm: { code: "validation_values_mismatch", message: "Values don't match." } }),
      "Enter a valid email address. The two passwords don't match.",
    ],
    ["a code we do not know", refusal({ email: { code: "validation_other", message: "Not allowed here." } }), "The email address wasn't accepted: not allowed here."],
    ["a field we do not know", refusal({ name: { code: "x", message: "" } }), "The name wasn't accepted."],
    ["a plain 400", { status: 400, message: "Failed to authenticate.", response: { data: {} } }, "FALLBACK"],
    ["no answer", { status: 0, message: "Something went wrong." }, "Couldn't reach the server. Check your connection and try again."],
  ])("%s", (_name, error, text) => {
    expect(authErrorText(error, "FALLBACK")).toBe(text);
  });
});
