// Press feedback: a ring grows and fades from an action button, then removes itself.

export function pressFeedback(root: Document): void {
  root.addEventListener("click", (event) => {
    const button = (event.target as Element | null)?.closest<HTMLButtonElement>("button.action");
    if (!button || button.disabled) return;
    const ring = document.createElement("span");
    ring.className = "press-ring";
    ring.setAttribute("aria-hidden", "true");
    ring.addEventListener("animationend", () => ring.remove());
    // Without motion no animation ends, so the ring goes by itself.
    setTimeout(() => ring.remove(), 700);
    button.append(ring);
  });
}
