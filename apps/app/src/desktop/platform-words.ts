// The words that name the computer and its desktop, for the platform the program runs on. Every
// text that would otherwise say "Mac" takes its words from here.
import { platform, type Platform } from "./bridge.ts";

export interface PlatformWords {
  /** "On this Mac only", "signed out on this Mac". */
  thisComputer: string;
  /** "when you log in to your Mac". */
  yourComputer: string;
  /** Where the running timer sits: "Keep the running timer in the macOS menu bar". */
  menuBar: string;
  /** The program's full name, as in "Wrenfield for macOS 1.2.3". */
  appName: string;
}

export const PLATFORM_WORDS: Record<Platform, PlatformWords> = {
  macos: { thisComputer: "this Mac", yourComputer: "your Mac", menuBar: "the macOS menu bar", appName: "Wrenfield for macOS" },
  linux: { thisComputer: "this computer", yourComputer: "your computer", menuBar: "the menu bar", appName: "Wrenfield for Linux" },
};

export const words: PlatformWords = PLATFORM_WORDS[platform];
