// The dial: sixty minute dashes on a ring and a seconds planet that turns once a minute.
import { litMinutes } from "./texts.ts";

const SVG = "http://www.w3.org/2000/svg";

export class Dial {
  private readonly dashes: SVGLineElement[] = [];
  private lastSpan: number | null = null;
  private lastLit: number | null = null;
  private orbitEntry: string | null = null;

  constructor(
    svg: SVGSVGElement,
    private readonly orbit: SVGGElement,
  ) {
    const group = svg.querySelector("#dashes")!;
    for (let i = 0; i < 60; i++) {
      const h = i % 5 === 0 ? 2.4 : 1.4;
      const line = document.createElementNS(SVG, "line");
      line.setAttribute("x1", "50");
      line.setAttribute("x2", "50");
      line.setAttribute("y1", String(50 - 46 - h));
      line.setAttribute("y2", String(50 - 46 + h));
      line.setAttribute("transform", `rotate(${6 * i} 50 50)`);
      line.classList.add("dash");
      if (i % 5 === 0) line.classList.add("major");
      group.append(line);
      this.dashes.push(line);
    }
  }

  showDashes(span: number, lit: number): void {
    if (span === this.lastSpan && lit === this.lastLit) return;
    const grew = this.lastLit !== null && lit > this.lastLit;
    this.dashes.forEach((dash, i) => {
      dash.classList.toggle("in-span", i < span);
      dash.classList.toggle("lit", i < lit);
      dash.classList.remove("pop");
    });
    if (grew && lit > 0) this.dashes[lit - 1]!.classList.add("pop");
    this.lastSpan = span;
    this.lastLit = lit;
  }

  /** `dashes` replaces the minute dashes, for a break. */
  set(seconds: number, running: boolean, entryId: string | null, dashes?: { span: number; lit: number }): void {
    const live = running || seconds > 0;
    if (dashes) this.showDashes(dashes.span, dashes.lit);
    else this.showDashes(60, live ? litMinutes(seconds) : 0);
    this.orbit.classList.toggle("hidden", !live);
    if (running) {
      if (entryId !== this.orbitEntry) {
        // Restart the turn so the planet's angle matches the session's seconds.
        this.orbit.style.animation = "none";
        this.orbit.style.transform = "";
        void this.orbit.getBoundingClientRect();
        this.orbit.style.animation = "";
        this.orbit.style.animationDelay = `${-(seconds % 60)}s`;
        this.orbitEntry = entryId;
      }
    } else {
      this.orbit.style.animation = "none";
      this.orbit.style.transform = `rotate(${((seconds % 60) / 60) * 360}deg)`;
      this.orbitEntry = null;
    }
  }

  reset(): void {
    this.showDashes(60, 0);
    this.orbit.classList.add("hidden");
    this.orbit.style.animation = "none";
    this.orbitEntry = null;
  }
}
