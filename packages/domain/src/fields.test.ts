import { describe, expect, it } from "vitest";
import { instant } from "./fields.ts";

describe("instant", () => {
  it.each([
    ["2025-03-10T09:07:31.250Z", "2025-03-10T09:07:31.250Z"],
    ["2025-03-10 09:07:31.250Z", "2025-03-10T09:07:31.250Z"],
    ["2025-03-10T10:07:31+01:00", "2025-03-10T09:07:31.000Z"],
    ["0099-01-01T00:00:00.000Z", "0099-01-01T00:00:00.000Z"],
    ["2025-13-10T09:07:31.250Z", null],
    ["2025-03-10T09:07:3x.250Z", null],
    ["", null],
    ["soon", null],
  ])("%j", (text, iso) => {
    expect(instant(text)?.toISOString() ?? null).toBe(iso);
  });
});
