// A tooltip only over text cut short by its ellipsis: text shown in full needs none, and a title
// always present would be read out a second time by screen readers (the whole text is in the page).
import type { PointerEvent } from "react";

/** Makes `text` the node's tooltip while some of its text is cut, and removes it otherwise. */
export function titleWhenCut(node: HTMLElement, text: string): void {
  const cut = [node, ...node.querySelectorAll<HTMLElement>("*")].some((each) => each.scrollWidth > each.clientWidth);
  if (cut) node.title = text;
  else node.removeAttribute("title");
}

/** Pointer handlers that give the element `text` as its tooltip while the pointer is over it and some of its text is cut. */
export function tooltipWhenCut(text: string) {
  return {
    onPointerEnter: (event: PointerEvent<HTMLElement>) => titleWhenCut(event.currentTarget, text),
    onPointerLeave: (event: PointerEvent<HTMLElement>) => event.currentTarget.removeAttribute("title"),
  };
}
