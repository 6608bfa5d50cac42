import { useEffect, type ReactNode } from "react";
import { useNavigate } from "react-router-dom";
import { useStore } from "../hooks.ts";
import { startPath } from "./screens.ts";

/** /app itself: the screen the profile's layout choice names, else `children` (the session screen). */
export function StartRoute({ children }: { children: ReactNode }) {
  const store = useStore(["users"]);
  const navigate = useNavigate();
  const path = startPath(store.profile.get().layoutMode);
  useEffect(() => {
    // The shell may have pushed a screen since this render; replacing its entry would lose it.
    if (path && isIndex(window.location.pathname)) navigate(path, { replace: true });
  }, [path, navigate]);
  return path ? null : <>{children}</>;
}

const isIndex = (pathname: string) => pathname.replace(/\/+$/, "") === "/app";
