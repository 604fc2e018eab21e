// Cycles as the step recorder builds them from what the program tells, for
// the tests of what the page derives from them and how it words them.
import { question, step_recorder } from '../../../src/web/step_recording.mjs';

// Tells `recorder` a cycle as the program makes it, for B = `b` and K =
// `k`, with `reply` to the continue question (none if undefined), in the
// program's 32-bit arithmetic; `refused` and `refused_k`, replies refused
// before B's and before K's, each taken as input just before it is
// refused; with `asked`, B has been asked
// for already. The replies stored end where the input taken ends, or at
// the input positions `replies_at` (for B, K and the continue question),
// when the input holding them was taken before. number1, number2, t and B
// are at 0x10, 0x14, 0x18 and 0xd58.
export function tell_cycle(recorder, b, k, reply,
                           { refused = [], refused_k = [], asked = false, replies_at } = {}) {
  const twice = (value) => (2 * value) | 0;
  const at = (i) => replies_at?.[i] ?? recorder.taken;
  if (!asked)
    recorder.asking(question.B);
  const refuse = (text) => {
    recorder.input(new TextEncoder().encode(`${text}\n`));
    recorder.reply_refused(recorder.taken);
  };
  refused.forEach(refuse);
  recorder.reply_stored(0x10, b, at(0));
  recorder.asking(question.K);
  refused_k.forEach(refuse);
  recorder.reply_stored(0x14, k, at(1));
  recorder.set(0xd58, b);
  recorder.doubled(0xd58, b, twice(b));
  recorder.printed(1, Math.imul(twice(b), k));
  recorder.set(0xd58, b);
  recorder.doubled(0xd58, b, twice(b));
  recorder.doubled(0xd58, twice(b), twice(twice(b)));
  recorder.printed(2, (twice(b) + Math.imul(k - 1, twice(twice(b)))) | 0);
  recorder.asking(question.go_on);
  if (reply !== undefined)
    recorder.reply_stored(0x18, reply, at(2));
}

// The cycle for B = `b` and K = `k`, as read out of a recorder.
export function cycle_of(b, k, reply = 1, options = {}) {
  const recorder = new step_recorder();
  tell_cycle(recorder, b, k, reply, options);
  return recorder.cycle(1);
}
