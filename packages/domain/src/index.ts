export { createStore, LocalStore, type StoreOptions, type ProfileChanges } from "./store.ts";
export type { Change, ChangeListener, ValueName } from "./store-core.ts";
export { STORAGE_PREFIX, WRITE_DELAY_MS } from "./store-core.ts";
export { systemClock, type Clock } from "./clock.ts";
export { DomainError } from "./errors.ts";
export { newId, isRecordId } from "./ids.ts";
export type { KeyValueStorage } from "./kv-storage.ts";
export { MemoryStorage } from "./kv-storage.ts";
export { createPageStorage, DATABASE_NAME, DATABASE_VERSION, OBJECT_STORE, type PageStorageOptions } from "./page-storage.ts";
export type { OutboxOp, OpAction, OpCollection, StoredOutbox } from "./outbox.ts";
export {
  COLLECTIONS,
  READERS,
  readClient,
  readProject,
  readTimeEntry,
  readTask,
  normalizeLayoutMode,
  defaultProfile,
  type Client,
  type Project,
  type Heading,
  type TimeEntry,
  type Hold,
  type Task,
  type ChecklistItem,
  type Profile,
  type LayoutMode,
  type Meta,
  type CollectionName,
  type RecordOf,
  type ExpandedProject,
  type ExpandedTimeEntry,
} from "./records.ts";
export type { Clients, ClientInput } from "./clients.ts";
export type { Projects, ProjectInput, ProjectListOptions, CompleteOptions } from "./projects.ts";
export {
  durationOf,
  sessionSeconds,
  HELD_LIMIT_MS,
  type TimeEntries,
  type StartInput,
  type StartResult,
  type CreateInput,
  type EntryChanges,
  type RunningChanges,
  type EntryFilters,
  type SwitchMode,
  type AfterAway,
} from "./time-entries.ts";
export type { Tasks, TaskInput, TaskFilters, TaskGroup, TagCount } from "./tasks.ts";
export { listOf, showsInToday, isClosed, scheduleOf, dueDayOf, LIST_KEYS, type ListKey } from "./task-lists.ts";
export { nextRepeatDate, type RepeatRule, type RepeatUnit } from "./repeat.ts";
export { isDay, localDay, addDays, daysBetween } from "./days.ts";
export { parseDuration, formatDurationShort, formatDurationClock, formatHms, roundToGrid } from "./durations.ts";
export type { SyncAccess } from "./sync-access.ts";
export {
  PLAN_KEY,
  SETTINGS_KEY,
  FOCUS_MINUTES_OFFERED,
  BREAK_MODE_TEXT,
  focusLeft,
  breakLeft,
  focusTurn,
  sessionStatus,
  focusProgress,
  turnDue,
  readPlan,
  readFocusSettings,
  type FocusPlan,
  type FocusSettings,
  type BreakMode,
  type Turn,
  type SessionStatus,
  type PlanStorage,
} from "./focus-plan.ts";
export { FocusSession, type FocusSessionOptions, type FocusSnapshot } from "./focus-session.ts";
export { playChime, wakeChimes, type ChimeKind, type ChimeAudio } from "./chime.ts";
export { flushWhenHidden, type PageEvents } from "./page-lifecycle.ts";
export {
  NAME_MAX,
  DESCRIPTION_MAX,
  MENU_MAX,
  SHOWN_MAX,
  NAME_MESSAGES,
  DESCRIPTION_TOO_LONG,
  characterCount,
  checkName,
  checkDescription,
  shortened,
  type NamedThing,
} from "./names.ts";

// Calendar and Insights: local days in a time zone, entries indexed by day, and what the views draw.
export { TimeZone, dayKeyOf, dayNumberOf, mondayIndex, MINUTE_MS, HOUR_MS, DAY_MS } from "./zone.ts";
export { EntryDays, indexEntries, clipEntry, type Piece } from "./entry-days.ts";
export {
  dailyTotals,
  heatLevels,
  totalHeading,
  mondayWeeks,
  yearView,
  monthGlance,
  focusHistory,
  twelveMonthsBack,
  NOTHING_THIS_YEAR,
  NOTHING_YET,
  type DayTotal,
  type HeatDay,
  type MonthHeat,
  type YearView,
  type MonthGlance,
  type FocusHistory,
} from "./day-totals.ts";
export { layoutDay, dayColumns, weekStart, MIN_BLOCK_MS, type Block, type DayColumn, type HourMark } from "./day-layout.ts";
export { monthGrid, entryLabel, MONTH_CELL_LINES, NO_DESCRIPTION, type MonthCell, type MonthLine } from "./month-view.ts";
export {
  INSIGHTS_RANGES,
  DEFAULT_INSIGHTS_RANGE,
  PARTS_OF_DAY,
  NO_FOCUS,
  insightsRange,
  focusProfile,
  averageText,
  hourSpan,
  peakHour,
  hourCaption,
  breakTime,
  focusBreakRatio,
  timeShares,
  type InsightsRangeKey,
  type Range,
  type PartKey,
  type PartOfDay,
  type FocusProfile,
  type FocusBreakRatio,
  type ShareRow,
} from "./insights.ts";
export { entriesCsv, csvCell, CSV_HEADER, type CsvNames } from "./entries-csv.ts";
export { viewSpan, stepView, type CalendarView, type ViewSpan } from "./calendar-views.ts";
export {
  pickerGroups,
  pickerRows,
  pickerCreates,
  sameTarget,
  NO_TARGET,
  NO_CLIENT_NAME,
  type Target,
  type PickerGroup,
  type PickerProject,
  type PickerRow,
  type PickerCreate,
} from "./picker.ts";
export {
  GRID_MINUTES,
  DURATION_INVALID,
  readTypedDuration,
  parseTimeOfDay,
  formatTimeOfDay,
  atLocalTime,
  dayAndTime,
  draftOf,
  snapTime,
  endAfterDuration,
  resolveDraft,
  type EntryDraft,
  type DraftContext,
  type DraftField,
  type DraftResult,
  type TimeOfDay,
} from "./entry-draft.ts";
export { duplicateEntry, restoreEntry } from "./entry-copies.ts";
export { timelinePage, timelineEntries, groupByDay, entrySeconds, dayTotal, dayHeading, startOfLocalDay, type TimelineDay, type TimelinePage } from "./timeline.ts";
export {
  SessionControls,
  sessionState,
  targetDiffers,
  findMisc,
  ensureMisc,
  seedComposer,
  billableFlag,
  todaySeconds,
  type Composer,
  type SessionPrompt,
  type SessionView,
  type About,
  type SessionControlsOptions,
} from "./session.ts";
export * as sessionTexts from "./session-texts.ts";
export type { SessionState, Tone, StatusLine } from "./session-texts.ts";

// Quick entry and the task screens' sections and words.
export { extractTime, readPhrase, type PhraseResult } from "./phrase.ts";
export { splitLine, applyLine, previewText, QUICK_ENTRY_HINT, type LineResult, type QuickTaskFields } from "./quick-entry.ts";
export {
  todaySections,
  upcomingSections,
  ownerSections,
  logbookSections,
  moveInOrder,
  type TaskSection,
  type OwnerNames,
} from "./task-groups.ts";
export { shortDate, dayLabel, monthLabel, whenText, dueText, repeatRuleText, repeatSentence, WEEKDAY_NAMES, MONTH_NAMES } from "./task-texts.ts";
export { repeatBaseOf } from "./tasks.ts";
