import { afterAll, beforeAll } from "vitest";

/** A zone without daylight saving, one with it (New York moved its clocks on 9 March 2025), and one far east of UTC. */
export const ZONES = ["UTC", "America/New_York", "Pacific/Kiritimati"] as const;

/** Runs the enclosing describe block's tests with the process in `zone`; Node applies a changed TZ at once. */
export function inZone(zone: string): void {
  let saved: string | undefined;
  beforeAll(() => {
    saved = process.env.TZ;
    process.env.TZ = zone;
  });
  afterAll(() => {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  });
}
