// Cycles as the step recorder builds them from what the program tells, for
// the tests of what the page derives from them and how it words them.
import { question, step_recorder } from '../../../src/web/step_recording.mjs';

// Tells `recorder` a cycle as the program makes it, for B = `b` and K =
// `k`, with `reply` to the continue question (none if undefined), in the
// program's 32-bit arithmetic; `refused`, replies refused before B's; with
// `asked`, B has been asked for already. number1, number2, t and B are at
// 0x10, 0x14, 0x18 and 0xd58.
export function tell_cycle(recorder, b, k, reply, { refused = [], asked = false } = {}) {
  const twice = (value) => (2 * value) | 0;
  if (!asked)
    recorder.asking(question.B);
  for (const text of refused) {
    const bytes = new TextEncoder().encode(`${text}\n`);
    recorder.input(bytes);
    recorder.reply_refused(recorder.taken);
  }
  recorder.reply_stored(0x10, b, 0);
  recorder.asking(question.K);
  recorder.reply_stored(0x14, k, 0);
  recorder.set(0xd58, b);
  recorder.doubled(0xd58, b, twice(b));
  recorder.printed(1, Math.imul(twice(b), k));
  recorder.set(0xd58, b);
  recorder.doubled(0xd58, b, twice(b));
  recorder.doubled(0xd58, twice(b), twice(twice(b)));
  recorder.printed(2, (twice(b) + Math.imul(k - 1, twice(twice(b)))) | 0);
  recorder.asking(question.go_on);
  if (reply !== undefined)
    recorder.reply_stored(0x18, reply, 0);
}

// The cycle for B = `b` and K = `k`, as read out of a recorder.
export function cycle_of(b, k, reply = 1, options = {}) {
  const recorder = new step_recorder();
  tell_cycle(recorder, b, k, reply, options);
  return recorder.cycle(1);
}
