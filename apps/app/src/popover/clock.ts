// The clock: one box per character, so only changed digits are replaced (and roll in when live).

export class Clock {
  private text = "";

  constructor(private readonly element: HTMLElement) {}

  draw(text: string, live: boolean): void {
    const boxes = Array.from(this.element.children) as HTMLElement[];
    if (text.length !== this.text.length || boxes.length !== text.length) {
      this.element.replaceChildren(...Array.from(text, (char) => this.box(char, false)));
    } else {
      for (let i = 0; i < text.length; i++) {
        if (text[i] !== this.text[i]) boxes[i]!.replaceWith(this.box(text[i]!, live));
      }
    }
    this.text = text;
    const dim = text.startsWith("00");
    Array.from(this.element.children).forEach((box, i) => box.classList.toggle("dim", dim && i < 2));
    this.element.setAttribute("aria-label", text);
  }

  private box(char: string, roll: boolean): HTMLElement {
    const box = document.createElement("span");
    box.className = char === ":" ? "box colon" : "box";
    if (roll) box.classList.add("roll");
    box.textContent = char;
    return box;
  }
}
