// Small line icons for task rows, drawn in the text colour.
const common = { width: 14, height: 14, viewBox: "0 0 16 16", fill: "none", stroke: "currentColor", strokeWidth: 1.6, strokeLinecap: "round", strokeLinejoin: "round", "aria-hidden": true } as const;

export const PlayIcon = () => (
  <svg {...common}>
    <path d="M5 3.5v9l7-4.5z" fill="currentColor" />
  </svg>
);
export const PauseIcon = () => (
  <svg {...common}>
    <path d="M5.5 3.5v9M10.5 3.5v9" />
  </svg>
);
export const RepeatIcon = () => (
  <svg {...common}>
    <path d="M3 7a5 5 0 0 1 9-2.5M13 9a5 5 0 0 1-9 2.5M12 2v2.5H9.5M4 14v-2.5h2.5" />
  </svg>
);
export const ChecklistIcon = () => (
  <svg {...common}>
    <path d="M2.5 4l1.5 1.5 2.5-3M2.5 10.5l1.5 1.5 2.5-3M9 4.5h4.5M9 11h4.5" />
  </svg>
);
export const BellIcon = () => (
  <svg {...common}>
    <path d="M4 11V7a4 4 0 0 1 8 0v4l1 1.5H3zM6.5 14h3" />
  </svg>
);
export const GripIcon = () => (
  <svg {...common} strokeWidth={2}>
    <path d="M6 4h.01M10 4h.01M6 8h.01M10 8h.01M6 12h.01M10 12h.01" />
  </svg>
);
