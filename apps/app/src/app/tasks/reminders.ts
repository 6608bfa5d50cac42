// Reminders while the application is open: a desktop notification when an open task's reminder
// time comes (the web Notification API; inside the desktop program the webview hands it to the
// system), and a tick that lets the rows mark the task.
import type { LocalStore, Task } from "@wrenfield/domain";

/** Timers are re-armed at least this often, so a sleeping computer or a changed clock is caught up. */
const MAX_WAIT_MS = 60 * 60 * 1000;
const listeners = new Set<() => void>();

/** Asks for permission to notify, once, when the first reminder is set. */
export function askToNotify(): void {
  if (typeof Notification === "undefined" || Notification.permission !== "default") return;
  void Notification.requestPermission().catch(() => undefined);
}

/** Called whenever a reminder comes due, so that screens can mark the task. */
export function onReminderDue(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function notify(task: Task): void {
  if (typeof Notification === "undefined" || Notification.permission !== "granted") return;
  try {
    const notification = new Notification(task.title, { body: "Reminder", tag: `wrenfield-task-${task.id}` });
    notification.onclick = () => window.focus();
  } catch (error) {
    console.error("[tasks] couldn't show a reminder", error);
  }
}

/**
 * Watches the open tasks' reminders from now on; a reminder whose time passed before the page
 * opened is only marked, not notified. Returns the function that stops watching.
 */
export function watchReminders(store: LocalStore, clock: () => number = Date.now): () => void {
  let since = clock();
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stopped = false;

  const check = () => {
    if (stopped) return;
    const now = clock();
    let next = Infinity;
    let fired = false;
    for (const task of store.tasks.list({ includeDone: false, includeCanceled: false })) {
      const at = task.reminderAt?.getTime();
      if (at === undefined) continue;
      if (at > since && at <= now) {
        notify(task);
        fired = true;
      } else if (at > now) next = Math.min(next, at);
    }
    since = now;
    if (fired) for (const listener of [...listeners]) listener();
    clearTimeout(timer);
    timer = setTimeout(check, Math.max(0, Math.min(next - now, MAX_WAIT_MS)));
  };
  // Changes come in bursts (a sync, an edit per keystroke): look once they settle.
  let settle: ReturnType<typeof setTimeout> | undefined;
  const unsubscribe = store.subscribe(({ collection }) => {
    if (collection !== "tasks" && collection !== "all") return;
    clearTimeout(settle);
    settle = setTimeout(check, 200);
  });
  void store.ready.then(check);
  return () => {
    stopped = true;
    unsubscribe();
    clearTimeout(timer);
    clearTimeout(settle);
  };
}
