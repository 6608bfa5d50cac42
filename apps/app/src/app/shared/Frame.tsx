// The window's frame around every screen: the sidebar, the toast, the keyboard shortcuts that
// work everywhere, and the entry editor that N opens.
import { useLayoutEffect, useState } from "react";
import { Outlet, useLocation, useNavigate } from "react-router-dom";
import { useNotice, useReady, useServices } from "../hooks.ts";
import { EntryEditor } from "./EntryEditor.tsx";
import { ENTRIES, pageTitle, screenOf } from "./screens.ts";
import { ShortcutsProvider, useShortcut } from "./shortcuts.tsx";
import { Sidebar } from "./Sidebar.tsx";
import { TaskHost } from "../tasks/TaskHost.tsx";
import { ToastProvider } from "./Toast.tsx";
import "./shared.css";

function FrameShortcuts() {
  const navigate = useNavigate();
  const [adding, setAdding] = useState(false);
  useShortcut("n", "Add an entry", () => setAdding(true), true, true);
  useShortcut("/", "Search the entries", () => navigate(ENTRIES.path, { state: { focusSearch: true } }), true, true);
  return adding ? <EntryEditor onClose={() => setAdding(false)} /> : null;
}

/** What a sign-out left for the person to know, until dismissed. */
function NoticeBanner() {
  const { notice } = useServices();
  const text = useNotice();
  if (!text) return null;
  return (
    <div className="notice-banner" role="status">
      <span>{text}</span>
      <button type="button" onClick={() => notice.set(null)}>
        Dismiss
      </button>
    </div>
  );
}

export function Frame() {
  const { store } = useServices();
  const ready = useReady(store.ready);
  const { pathname } = useLocation();
  useLayoutEffect(() => {
    document.title = pageTitle(screenOf(pathname)?.label ?? null);
  }, [pathname]);
  return (
    <ToastProvider>
      <ShortcutsProvider>
        <div className="frame">
          <Sidebar />
          <main className="content">
            <NoticeBanner />
            {ready ? (
              <TaskHost>
                <Outlet />
              </TaskHost>
            ) : (
              <p className="muted">Loading…</p>
            )}
          </main>
        </div>
        {ready && <FrameShortcuts />}
      </ShortcutsProvider>
    </ToastProvider>
  );
}
