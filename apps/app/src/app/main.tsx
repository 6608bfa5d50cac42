import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App.tsx";
import { ServicesContext } from "./hooks.ts";
import { createServices } from "./services.ts";
import "./app.css";

// The window opens the entry page; the application starts at /app. Put in place before the router
// starts rather than by a redirect after its first render, which would replace a route the shell
// pushed in between.
if (location.pathname === "/index.html") history.replaceState(history.state, "", `/app${location.search}${location.hash}`);

const services = createServices();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ServicesContext.Provider value={services}>
      <App />
    </ServicesContext.Provider>
  </StrictMode>,
);
