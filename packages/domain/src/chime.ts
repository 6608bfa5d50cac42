export type ChimeKind = "break" | "focus";

const NOTES: Record<ChimeKind, [number, number]> = {
  break: [659.25, 523.25],
  focus: [523.25, 783.99],
};
const PARTIALS: ReadonlyArray<[multiple: number, gain: number]> = [
  [1, 1],
  [2.01, 0.22],
  [3.02, 0.06],
];
const NOTE_GAP_SEC = 0.55;
const ATTACK_SEC = 0.02;
const RELEASE_SEC = 2.2;
const MASTER_GAIN = 0.35;
// An exponential ramp cannot reach zero; this is silence to the ear.
const SILENT = 0.0001;

/** The minimal part of the Web Audio API the chime uses. */
export interface ChimeAudio {
  readonly currentTime: number;
  readonly destination: AudioNode;
  createGain(): GainNode;
  createOscillator(): OscillatorNode;
}

type PageAudio = ChimeAudio & { readonly state?: string; resume?(): Promise<void>; suspend?(): Promise<void> };
let shared: PageAudio | null | undefined;
let sleepTimer: ReturnType<typeof setTimeout> | null = null;
// A running context keeps an audio thread busy, so it sleeps between chimes.
const SLEEP_AFTER_MS = (NOTE_GAP_SEC + ATTACK_SEC + RELEASE_SEC) * 1000 + 500;

/** One audio context for every chime: pages may hold only a few. */
function pageAudio(): PageAudio | null {
  if (shared === undefined) {
    const Context = (globalThis as { AudioContext?: new () => PageAudio }).AudioContext;
    try {
      shared = Context ? new Context() : null;
    } catch {
      shared = null;
    }
  }
  // A context made before the user's first click starts suspended.
  if (shared?.state === "suspended") shared.resume?.().catch(() => undefined);
  if (shared) sleepSoon(shared);
  return shared;
}

function sleepSoon(audio: PageAudio): void {
  if (sleepTimer !== null) clearTimeout(sleepTimer);
  sleepTimer = setTimeout(() => {
    sleepTimer = null;
    audio.suspend?.().catch(() => undefined);
  }, SLEEP_AFTER_MS);
}

/**
 * Makes (or resumes) the page's audio context. Pages may start audio only from a person's
 * gesture; once started that way, the context may sleep and wake again by itself. The page calls
 * this from a click or key press: before starting a focus block, and on the first gesture while a
 * plan is running.
 */
export function wakeChimes(): void {
  pageAudio();
}

/**
 * Plays the two-note chime that marks the start of a break ("break") or of the next focus block
 * ("focus"). Silent where the page has no audio.
 */
export function playChime(kind: ChimeKind, audio: ChimeAudio | null = pageAudio()): void {
  if (!audio) return;
  try {
    const master = audio.createGain();
    master.gain.value = MASTER_GAIN;
    master.connect(audio.destination);
    NOTES[kind].forEach((frequency, i) => {
      const at = audio.currentTime + i * NOTE_GAP_SEC;
      for (const [multiple, gain] of PARTIALS) {
        const oscillator = audio.createOscillator();
        const envelope = audio.createGain();
        oscillator.type = "sine";
        oscillator.frequency.value = frequency * multiple;
        envelope.gain.setValueAtTime(SILENT, at);
        envelope.gain.linearRampToValueAtTime(gain / 2, at + ATTACK_SEC);
        envelope.gain.exponentialRampToValueAtTime(SILENT, at + ATTACK_SEC + RELEASE_SEC);
        oscillator.connect(envelope);
        envelope.connect(master);
        oscillator.start(at);
        oscillator.stop(at + ATTACK_SEC + RELEASE_SEC + 0.05);
      }
    });
  } catch {
    // A chime that cannot play is not worth an error.
  }
}
