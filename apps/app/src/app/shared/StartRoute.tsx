import type { ReactNode } from "react";
import { Navigate } from "react-router-dom";
import { useStore } from "../hooks.ts";
import { startPath } from "./screens.ts";

/** /app itself: the screen the profile's layout choice names, else `children` (the session screen). */
export function StartRoute({ children }: { children: ReactNode }) {
  const store = useStore(["users"]);
  const path = startPath(store.profile.get().layoutMode);
  return path ? <Navigate to={path} replace /> : <>{children}</>;
}
