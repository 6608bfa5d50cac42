// The words Insights shows, in one place.
export const INSIGHTS = "Insights";
export const RANGE_LABEL = "Range";
export const MONTH_AT_A_GLANCE = "Month at a glance";
export const PREVIOUS_MONTH = "Previous month";
export const NEXT_MONTH = "Next month";
export const FOCUS_BREAKDOWN = "Focus breakdown";
export const FOCUS_BREAKDOWN_HELP = "Average focus at different times of the day, on the days you tracked";
export const SHOW_BY_HOUR = "Show by hour";
export const HIDE_HOURS = "Hide hours";
export const FOCUS_BREAK_RATIO = "Focus-break ratio";
export const FOCUS_BREAK_RATIO_HELP = "Time in sessions spent focused, against paused or on a break";
export const FOCUS = "Focus";
export const BREAKS = "Breaks";
export const FOCUS_HISTORY = "Focus history";
export const LESS_TO_MORE = "Less to more focus";
export const PICK_A_DAY = "Pick a day to see its total.";
export const TIME_BY_PROJECT = "Time by project";
export const TIME_BY_CLIENT = "Time by client";
export const NO_PROJECT = "No project";
export const NO_CLIENT = "No client";
export const NOTHING_IN_RANGE = "Nothing tracked in this range.";
/** "The last 30 days". */
export const lastRange = (label: string) => `The last ${label}`;
export const EXPORT_CSV = "Export CSV";
export const EXPORT_HELP = "Every entry that starts in the range, for billing or your own sheets.";
