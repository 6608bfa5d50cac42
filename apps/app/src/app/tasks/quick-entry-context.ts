// Opening the "New to-do" quick entry from any screen, with the defaults of where it was opened.
import { createContext, useContext } from "react";

export interface QuickEntryDefaults {
  project?: string;
  heading?: string;
  client?: string;
  when?: string;
  evening?: boolean;
  tags?: string[];
}

export const QuickEntryContext = createContext<(defaults: QuickEntryDefaults) => void>(() => undefined);

export function useQuickEntry(): (defaults: QuickEntryDefaults) => void {
  return useContext(QuickEntryContext);
}
