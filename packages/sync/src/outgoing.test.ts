import { describe, expect, it } from "vitest";
import { outgoingFields, filterText } from "./outgoing.ts";
import { isNetworkFailure } from "./failures.ts";

describe("what goes to the server", () => {
  it("sends instants as ISO texts, none as empty (a repeat as null) and leaves out server-owned fields", () => {
    const fields = outgoingFields({
      id: "abc",
      owner: "u",
      created: "2025-01-01T00:00:00.000Z",
      updated: "2025-01-01T00:00:00.000Z",
      expand: { project: {} },
      attachments: ["local.png"],
      end: null,
      repeat: null,
      reminderAt: new Date("2025-03-01T09:30:00Z"),
      title: "",
      done: false,
      estimateMin: 0,
      notSet: undefined,
    });
    expect(fields).toEqual({ end: "", repeat: null, reminderAt: "2025-03-01T09:30:00.000Z", title: "", done: false, estimateMin: 0 });
  });

  it("quotes filter texts so they cannot end the literal", () => {
    expect(filterText('2025-03-01 09:00:00.000Z')).toBe('"2025-03-01 09:00:00.000Z"');
    expect(filterText('a" || owner != "')).toBe('"a\\" || owner != \\""');
    expect(filterText("back\\")).toBe('"back\\\\"');
  });

  it.each([
    [new TypeError("fetch failed"), true],
    [{ status: 0 }, true],
    [{ status: 500 }, true],
    [{ status: 503 }, true],
    [{ status: 400 }, false],
    [{ status: 403 }, false],
    [{ status: 404 }, false],
  ])("counts %o as a network failure: %s", (error, expected) => {
    expect(isNetworkFailure(error)).toBe(expected);
  });
});
