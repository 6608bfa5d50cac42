import { useEffect } from "react";
import { useLocation } from "react-router-dom";
import { pageTitle } from "./screens.ts";

/**
 * Names the window after what a screen shows ("Today · Wrenfield"). The frame names it after the
 * screen first (in a layout effect), so this runs after it and wins.
 */
export function usePageTitle(title: string): void {
  const { pathname } = useLocation();
  useEffect(() => {
    document.title = pageTitle(title);
  }, [title, pathname]);
}
