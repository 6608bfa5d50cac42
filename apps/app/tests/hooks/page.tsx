// Runs in Chromium: a component on useStore whose collections change between renders.
import "./process-shim.ts";
import { createStore, MemoryStorage } from "@wrenfield/domain";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { ServicesContext, useStore, type StoreTopic } from "../../src/app/hooks.ts";
import type { Services } from "../../src/app/services.ts";

declare global {
  interface Window {
    harnessReady: boolean;
    probe: {
      show(topics: StoreTopic[]): void;
      renders(): number;
      addProject(): void;
      addTask(): void;
    };
  }
}

const store = createStore({ storage: new MemoryStorage() });
let renders = 0;

function Probe({ topics }: { topics: StoreTopic[] }) {
  useStore(topics);
  renders++;
  return null;
}

const root = createRoot(document.body.appendChild(document.createElement("div")));
const services = { store } as unknown as Services;

window.probe = {
  show: (topics) =>
    flushSync(() =>
      root.render(
        <ServicesContext.Provider value={services}>
          <Probe topics={topics} />
        </ServicesContext.Provider>,
      ),
    ),
  renders: () => renders,
  addProject: () => void store.projects.create({ name: `Project ${renders}` }),
  addTask: () => void store.tasks.create({ title: `Task ${renders}` }),
};
await store.ready;
window.harnessReady = true;
