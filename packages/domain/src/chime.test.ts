import { describe, expect, it } from "vitest";
import { playChime, type ChimeAudio } from "./chime.ts";

/** Records what the chime asks of the audio graph. */
function recordingAudio() {
  const frequencies: number[] = [];
  const starts: number[] = [];
  const param = () => ({ value: 0, setValueAtTime() {}, linearRampToValueAtTime() {}, exponentialRampToValueAtTime() {} });
  const gains: Array<{ gain: ReturnType<typeof param> }> = [];
  const audio = {
    currentTime: 10,
    destination: {},
    createGain() {
      const node = { gain: param(), connect() {} };
      gains.push(node);
      return node;
    },
    createOscillator() {
      const node = {
        type: "",
        frequency: param(),
        connect() {},
        start: (at: number) => starts.push(at),
        stop() {},
      };
      queueMicrotask(() => frequencies.push(node.frequency.value));
      return node;
    },
  };
  return { audio: audio as unknown as ChimeAudio, frequencies, starts, gains };
}

describe("chime", () => {
  it("plays two notes of three partials, the second 0.55 s later, through one gain of 0.35", async () => {
    const { audio, frequencies, starts, gains } = recordingAudio();
    playChime("focus", audio);
    await Promise.resolve();
    expect(frequencies.map((f) => Math.round(f * 100) / 100)).toEqual([523.25, 1051.73, 1580.22, 783.99, 1575.82, 2367.65]);
    expect(starts).toEqual([10, 10, 10, 10.55, 10.55, 10.55]);
    expect(gains[0]!.gain.value).toBe(0.35);
  });

  it("is silent without audio", () => {
    expect(() => playChime("break", null)).not.toThrow();
    expect(() => playChime("break")).not.toThrow();
  });
});
