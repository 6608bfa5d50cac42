// Small line icons for buttons that have no room for words (their words go in aria-label and title).
const PATHS = {
  play: "M5 3.5v9l7.5-4.5z",
  copy: "M5.5 5.5h7v7h-7z M3.5 10.5v-7h7",
  trash: "M3 4.5h10 M6.5 4.5v-1.5h3v1.5 M4.5 4.5l.7 8.5h5.6l.7-8.5",
  pencil: "M10.5 3l2.5 2.5-7 7H3.5V10z",
} as const;

export type IconName = keyof typeof PATHS;

export function Icon({ name }: { name: IconName }) {
  return (
    <svg className={`icon-${name}`} width="14" height="14" viewBox="0 0 16 16" aria-hidden="true" focusable="false">
      <path d={PATHS[name]} fill={name === "play" ? "currentColor" : "none"} stroke="currentColor" strokeWidth="1.4" strokeLinejoin="round" strokeLinecap="round" />
    </svg>
  );
}
