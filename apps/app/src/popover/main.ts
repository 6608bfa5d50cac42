// The menu-bar popover: draws the shell's state record and acts only through shell commands.
import { characterCount, DESCRIPTION_MAX, DESCRIPTION_TOO_LONG, MENU_MAX, shortened, SHOWN_MAX } from "@wrenfield/domain";
import { titleWhenCut } from "../app/shared/cut-tooltip.ts";
import { DEFAULT_SERVER_URL, desktopListen } from "../desktop/bridge.ts";
import * as shell from "../desktop/commands.ts";
import type { AwayChoice, AwayQuestion, PayloadProject, StatePayload, SwitchMode, TimeEntry } from "../desktop/contract.ts";
import { words } from "../desktop/platform-words.ts";
import { Clock } from "./clock.ts";
import { Dial } from "./dial.ts";
import { pressFeedback } from "./press.ts";
import { awayPhrases, breakDashes, clockText, pausedForText, sessionSeconds, startTimeText, swatch } from "./texts.ts";

interface PendingStart {
  projectId: string;
  projectName: string;
  clientName: string;
}

const MODES: { mode: SwitchMode; title: string; hint: string }[] = [
  { mode: "restart", title: "Restart the timer", hint: "Drop the time so far; start over at 00:00 here." },
  { mode: "carry", title: "Record both", hint: "Keep the time so far where it is; the session carries on here, clock running." },
  { mode: "new", title: "Stop and start new", hint: "Finish this session and begin a fresh one here from 00:00." },
];

const byId = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
const el = {
  dot: byId("status-dot"),
  signedOut: byId("signed-out"),
  signedIn: byId("signed-in"),
  form: byId<HTMLFormElement>("sign-in"),
  email: byId<HTMLInputElement>("email"),
  password: byId<HTMLInputElement>("password"),
  server: byId<HTMLInputElement>("server-url"),
  signInError: byId("sign-in-error"),
  logIn: byId<HTMLButtonElement>("log-in"),
  openAppLink: byId("open-app-link"),
  away: byId("away"),
  awayLength: byId("away-length"),
  awaySince: byId("away-since"),
  card: byId("card"),
  legend: byId("legend"),
  underDial: byId("under-dial"),
  headline: byId<HTMLButtonElement>("headline"),
  subline: byId("subline"),
  pause: byId<HTMLButtonElement>("pause"),
  end: byId<HTMLButtonElement>("end"),
  resume: byId<HTMLButtonElement>("resume"),
  sectionLabel: byId("section-label"),
  projectArea: byId("project-area"),
  footer: byId("footer"),
  footerText: byId("footer-text"),
  footerError: byId("footer-error"),
  gear: byId<HTMLButtonElement>("gear"),
  menu: byId("settings-menu"),
  autostart: byId<HTMLButtonElement>("autostart"),
  menuOpenApp: byId<HTMLButtonElement>("menu-open-app"),
  menuSignup: byId<HTMLButtonElement>("menu-signup"),
  menuSignOut: byId<HTMLButtonElement>("menu-sign-out"),
  menuQuit: byId<HTMLButtonElement>("menu-quit"),
};

let state: StatePayload | null = null;
let pending: PendingStart | null = null;
/** The text of the last command the shell refused, shown until the next command goes out. */
let refusal: string | null = null;
const dial = new Dial(document.getElementById("dial") as unknown as SVGSVGElement, document.getElementById("orbit") as unknown as SVGGElement);
const clock = new Clock(byId("clock"));

el.server.placeholder = DEFAULT_SERVER_URL;

function render(next: StatePayload): void {
  state = next;
  followVisibility();
  if (!next.signedIn) pending = null;
  el.signedOut.hidden = next.signedIn;
  el.signedIn.hidden = !next.signedIn;
  el.footer.hidden = false;

  el.autostart.setAttribute("aria-checked", String(next.autostartEnabled));
  el.menuSignOut.hidden = next.source !== "server";
  el.menuSignup.hidden = next.source !== "local";

  if (!next.signedIn) {
    if (el.server.value === "") el.server.value = next.serverUrl;
    setDot("neutral");
    el.footerText.textContent = "Not signed in";
    drawError();
    return;
  }

  renderAway(next.away ?? null);

  const running = next.entry !== null;
  const held = !running && next.held !== null;
  el.card.hidden = !(running || held);
  el.card.classList.toggle("held", held);
  if (!held) el.card.classList.remove("break", "over");
  el.card.classList.toggle("is-running", running);

  const shown = next.entry ?? next.held;
  if (shown) {
    drawTitle(shown);
    if (running) setLegend("In session", false);
    tick();
  } else {
    dial.reset();
  }

  if (next.source === "local") {
    setDot("neutral");
    el.footerText.textContent = `On ${words.thisComputer} only · not synced`;
  } else {
    setDot(next.connected ? "connected" : next.loading ? "neutral" : "reconnecting");
    const status = next.connected ? "Live" : next.loading ? "Connecting…" : "Reconnecting…";
    el.footerText.textContent = `${status} · ${next.email ?? ""}`;
  }

  drawError();
  renderProjectArea();
}

/** The status area's error line: a refused command first, else the shell's last error. */
function drawError(): void {
  const lastError = state?.signedIn && typeof state.lastError === "string" && state.lastError !== "" ? state.lastError : null;
  const text = refusal ?? lastError;
  el.footerError.hidden = text === null;
  el.footerError.textContent = text ?? "";
}

function refusalText(error: unknown): string {
  const text = typeof error === "string" ? error : error instanceof Error ? error.message : "";
  return text !== "" ? text : "Wrenfield couldn't do that. Try again.";
}

/** Sends a command; a refusal shows in the status area and resolves false. */
async function command(call: () => Promise<unknown>): Promise<boolean> {
  refusal = null;
  drawError();
  try {
    await call();
    return true;
  } catch (error) {
    refusal = refusalText(error);
    drawError();
    return false;
  }
}

let shownAway: string | null = null;

function renderAway(question: AwayQuestion | null): void {
  el.away.hidden = question === null;
  el.card.classList.toggle("compact", question !== null);
  if (!question) {
    shownAway = null;
    return;
  }
  const since = startTimeText(question.since);
  [el.awayLength.textContent, el.awaySince.textContent] = awayPhrases(question.since, question.until);
  el.away.querySelector('[data-hint="continue"]')!.textContent = `End the entry at ${since}; carry on from now.`;
  el.away.querySelector('[data-hint="stop"]')!.textContent = `End the entry at ${since} and stop.`;
  // A new or longer question takes the keyboard to its safe choice.
  const key = `${question.entryId} ${question.since} ${question.until}`;
  if (key !== shownAway) byId<HTMLButtonElement>("away-keep").focus();
  shownAway = key;
}

async function answerAway(choice: AwayChoice): Promise<void> {
  const buttons = [...el.away.querySelectorAll<HTMLButtonElement>(".choice")];
  buttons.forEach((button) => (button.disabled = true));
  // A refusal shows in the status area; the next state record still holds the question then.
  await command(() => shell.awayAnswer(choice));
  buttons.forEach((button) => (button.disabled = false));
}

function setDot(kind: "neutral" | "connected" | "reconnecting"): void {
  el.dot.className = `status-dot ${kind}`;
}

function setLegend(text: string, over: boolean): void {
  el.legend.textContent = text;
  el.legend.classList.toggle("over", over);
}

function drawTitle(entry: TimeEntry): void {
  const color = swatch(entry.projectColor);
  const task = entry.taskTitle ?? "";
  const project = entry.projectName ?? "";
  el.headline.textContent = shortened(task || project || "Misc. session");
  el.headline.style.color = !task && project && color ? color : "";
  el.subline.textContent = task ? shortened(project) : "";
  el.subline.style.color = task && project && color ? color : "";
}

/** The node's text as its tooltip, while the pointer is over it and the text is cut. */
function tooltipWhenCut(node: HTMLElement): void {
  node.addEventListener("pointerenter", () => titleWhenCut(node, node.textContent ?? ""));
  node.addEventListener("pointerleave", () => node.removeAttribute("title"));
}

function tick(): void {
  if (!state?.signedIn) return;
  const now = Date.now();
  const running = state.entry;
  if (running) {
    const seconds = sessionSeconds(running, now);
    clock.draw(clockText(seconds), true);
    el.underDial.textContent = `${running.carriedSec ? "resumed " : "since "}${startTimeText(running.start)}`;
    dial.set(seconds, true, running.id);
    return;
  }
  const held = state.held;
  if (!held) return;
  const seconds = sessionSeconds(held, now);
  if (held.hold === "break" && held.breakUntil) {
    const until = Date.parse(held.breakUntil);
    const left = Math.round((until - now) / 1000);
    const over = left <= 0;
    const total = held.end ? Math.max(1, (until - Date.parse(held.end)) / 1000) : null;
    setLegend(over ? "Break's over" : `Break · ${clockText(left)} left`, over);
    el.card.classList.add("break");
    el.card.classList.toggle("over", over);
    clock.draw(clockText(seconds), false);
    el.underDial.textContent = over ? `Break over by ${clockText(-left)}` : `Back in ${clockText(left)}`;
    dial.set(seconds, false, held.id, total !== null ? breakDashes(total, left) : undefined);
    return;
  }
  setLegend("Hold", false);
  el.card.classList.remove("break", "over");
  clock.draw(clockText(seconds), false);
  el.underDial.textContent = held.end ? pausedForText((now - Date.parse(held.end)) / 1000) : "Paused";
  dial.set(seconds, false, held.id);
}

function renderProjectArea(): void {
  if (!state) return;
  if (pending) {
    el.sectionLabel.textContent = "New session";
    if (!el.projectArea.querySelector(".composer")) el.projectArea.replaceChildren(composer(pending));
    return;
  }
  const running = state.entry;
  el.sectionLabel.textContent = running ? "Switch to" : "Start a session";
  el.projectArea.replaceChildren();
  if (!running) el.projectArea.append(miscRow());
  if (state.projects.length === 0) {
    const note = document.createElement("p");
    note.className = "note";
    note.textContent = state.projectsLoaded ? "No projects yet" : "Loading projects…";
    el.projectArea.append(note);
    return;
  }
  for (const group of groupProjects(state.projects)) el.projectArea.append(groupRow(group, running?.project ?? null));
}

function miscRow(): HTMLElement {
  const row = document.createElement("button");
  row.type = "button";
  row.className = "row misc-row";
  row.innerHTML = '<span class="row-name">Misc. session</span><span class="pill">Start</span>';
  row.addEventListener("click", () => {
    pending = { projectId: "", projectName: "Misc. session", clientName: "Add a task or project later" };
    renderProjectArea();
  });
  return row;
}

interface ProjectGroup {
  name: string;
  projects: PayloadProject[];
}

function groupProjects(projects: PayloadProject[]): ProjectGroup[] {
  const groups = new Map<string, ProjectGroup>();
  for (const project of projects) {
    const key = project.client ?? "";
    let group = groups.get(key);
    if (!group) {
      group = { name: project.clientName ? project.clientName : "No client", projects: [] };
      groups.set(key, group);
    }
    group.projects.push(project);
  }
  const collator = new Intl.Collator();
  return [...groups.values()].sort((a, b) => collator.compare(a.name, b.name));
}

function groupRow(group: ProjectGroup, runningProject: string | null): HTMLElement {
  const active = runningProject !== null && group.projects.some((project) => project.id === runningProject);
  const row = document.createElement("div");
  row.className = "row group-row";
  const dot = document.createElement("span");
  dot.className = active ? "group-dot active" : "group-dot";
  const name = document.createElement("span");
  name.className = "row-name";
  name.textContent = shortened(group.name);
  tooltipWhenCut(name);
  const select = document.createElement("select");
  select.className = "project-select";
  select.setAttribute("aria-label", `Project for ${shortened(group.name, MENU_MAX)}`);
  const placeholder = new Option("Select a project…", "", false, !active);
  placeholder.disabled = true;
  select.append(placeholder);
  for (const project of group.projects) {
    // The drop-down opens a native menu: a name of any length must never reach it whole.
    select.append(new Option(shortened(project.name, MENU_MAX), project.id, false, project.id === runningProject));
  }
  select.addEventListener("change", () => {
    const project = group.projects.find((candidate) => candidate.id === select.value);
    if (!project) return;
    pending = { projectId: project.id, projectName: project.name, clientName: group.name };
    renderProjectArea();
  });
  row.append(dot, name, select);
  return row;
}

function composer(start: PendingStart): HTMLElement {
  const box = document.createElement("div");
  box.className = "composer";
  const back = document.createElement("button");
  back.type = "button";
  back.className = "back";
  back.textContent = "‹ Back";
  back.addEventListener("click", () => {
    pending = null;
    renderProjectArea();
  });
  const name = document.createElement("div");
  name.className = "composer-project";
  name.textContent = shortened(start.projectName, SHOWN_MAX);
  tooltipWhenCut(name);
  const client = document.createElement("div");
  client.className = "composer-client";
  client.textContent = shortened(start.clientName, SHOWN_MAX);
  tooltipWhenCut(client);
  const label = document.createElement("label");
  label.className = "composer-label";
  label.textContent = "What are you working on?";
  const description = document.createElement("textarea");
  description.rows = 3;
  description.placeholder = "Optional description";
  description.id = "description";
  label.htmlFor = "description";
  box.append(back, name, client, label, description);

  const buttons: HTMLButtonElement[] = [];
  const go = async (labelElement: HTMLElement, mode: SwitchMode | null) => {
    const text = description.value.trim();
    if (characterCount(text) > DESCRIPTION_MAX) {
      refusal = DESCRIPTION_TOO_LONG;
      drawError();
      description.focus();
      return;
    }
    const original = labelElement.textContent;
    buttons.forEach((each) => (each.disabled = true));
    labelElement.textContent = "Starting…";
    // A refused call keeps the composer open for another try.
    if (await command(() => shell.timerStart(start.projectId, text, mode))) {
      pending = null;
      renderProjectArea();
    }
    labelElement.textContent = original;
    buttons.forEach((each) => (each.disabled = false));
  };

  if (!state?.entry) {
    const startButton = document.createElement("button");
    startButton.type = "button";
    startButton.className = "primary action start-button breathing";
    startButton.textContent = "Start";
    startButton.addEventListener("click", () => void go(startButton, null));
    buttons.push(startButton);
    box.append(startButton);
  } else {
    const modes = document.createElement("div");
    modes.className = "modes";
    for (const choice of MODES) {
      const button = document.createElement("button");
      button.type = "button";
      button.className = "mode";
      button.dataset.mode = choice.mode;
      const title = document.createElement("span");
      title.className = "mode-title";
      title.textContent = choice.title;
      const hint = document.createElement("span");
      hint.className = "mode-hint";
      hint.textContent = choice.hint;
      button.append(title, hint);
      button.addEventListener("click", () => void go(title, choice.mode));
      buttons.push(button);
      modes.append(button);
    }
    box.append(modes);
  }
  queueMicrotask(() => description.focus());
  return box;
}

el.headline.addEventListener("click", () => {
  el.sectionLabel.scrollIntoView({ behavior: "smooth", block: "start" });
  el.projectArea.querySelector<HTMLSelectElement>("select")?.focus();
});

el.form.addEventListener("submit", async (event) => {
  event.preventDefault();
  el.signInError.hidden = true;
  el.signInError.textContent = "";
  el.logIn.disabled = true;
  el.logIn.textContent = "Signing in…";
  try {
    const result = await shell.authSignIn({ email: el.email.value, password: el.password.value, serverUrl: el.server.value });
    if (!result.ok) {
      el.signInError.textContent = result.error;
      el.signInError.hidden = false;
    } else {
      el.password.value = "";
    }
  } catch (error) {
    el.signInError.textContent = error instanceof Error ? error.message : String(error);
    el.signInError.hidden = false;
  } finally {
    el.logIn.disabled = false;
    el.logIn.textContent = "Log in";
  }
});

el.openAppLink.addEventListener("click", (event) => {
  event.preventDefault();
  void command(() => shell.openApp());
});
el.pause.addEventListener("click", () => void command(shell.timerPause));
for (const button of el.away.querySelectorAll<HTMLButtonElement>(".choice")) {
  button.addEventListener("click", () => void answerAway(button.dataset.choice as AwayChoice));
}
el.end.addEventListener("click", () => void command(shell.timerStop));
el.resume.addEventListener("click", () => void command(shell.timerResume));

function setMenuOpen(open: boolean): void {
  el.menu.hidden = !open;
  el.gear.classList.toggle("active", open);
  el.gear.setAttribute("aria-expanded", String(open));
}
el.gear.addEventListener("click", () => setMenuOpen(el.menu.hidden));
document.addEventListener("click", (event) => {
  const target = event.target as Node;
  if (!el.menu.hidden && !el.menu.contains(target) && !el.gear.contains(target)) setMenuOpen(false);
});
document.addEventListener("keydown", (event) => {
  if (event.key === "Escape") setMenuOpen(false);
});
el.autostart.addEventListener("click", () => void command(shell.toggleAutostart));
el.menuOpenApp.addEventListener("click", () => void command(() => shell.openApp()).then(() => setMenuOpen(false)));
el.menuSignup.addEventListener("click", () => void command(() => shell.openApp("/signup")).then(() => setMenuOpen(false)));
el.menuSignOut.addEventListener("click", () => void command(shell.signOut).then(() => setMenuOpen(false)));
el.menuQuit.addEventListener("click", () => void command(shell.quit));

pressFeedback(document);
tooltipWhenCut(el.subline);

// The window stays loaded while hidden: its clock stops then, and catches up as soon as it
// shows. Nothing ticks either while no session is shown.
let ticker: ReturnType<typeof setInterval> | null = null;
function followVisibility(): void {
  const ticking = document.visibilityState !== "hidden" && !!state?.signedIn && (state.entry !== null || state.held !== null);
  if (ticking && ticker === null) {
    tick();
    ticker = setInterval(tick, 1000);
  } else if (!ticking && ticker !== null) {
    clearInterval(ticker);
    ticker = null;
  }
}
document.addEventListener("visibilitychange", followVisibility);

void desktopListen<StatePayload>("state", render).catch(() => undefined);
void shell.stateGet().then(render, () => undefined);
followVisibility();
