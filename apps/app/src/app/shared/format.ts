// Times as the person's locale writes them. One formatter serves every call: making one per
// call costs more than the rest of a list row.
const timeFormat = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" });

/** A local wall-clock time with the locale's hour and two-digit minutes ("14:02", "2:02 PM"). */
export function timeOfDay(at: Date): string {
  return timeFormat.format(at);
}

/** Whether the locale writes times on a 12-hour clock ("2:02 PM"), which needs wider time columns. */
export const usesHour12: boolean = timeFormat.resolvedOptions().hour12 === true;
