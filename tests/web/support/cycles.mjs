// Steps logged to a step recorder as the program logs them, for the tests
// of the recording and of what the page derives from it and how it words it.
import { kinds, questions, step_size } from '../../../src/web/step_log.mjs';
import { step_recorder } from '../../../src/web/step_recording.mjs';

export { questions };

// The program as the recorder sees it: the steps it logs, one at a time, a
// step as the log holds it, and the input it takes, of which it keeps the
// count. Replies end where the input taken ends unless told otherwise.
export class logging_program {
  constructor(recorder) {
    this.recorder = recorder;
    this.taken = 0; // bytes of input taken
  }

  // Takes `input`, text or bytes.
  input(input) {
    const bytes = typeof input === 'string' ? new TextEncoder().encode(input) : input;
    this.recorder.input(bytes);
    this.taken += bytes.length;
  }

  // Logs a step of kind `kind` with `fields`, in the order step_log.mjs
  // gives them.
  log(kind, ...fields) {
    const step = new Int32Array(step_size);
    step[0] = kinds[kind].number;
    step.set(fields, 1);
    this.recorder.record(step);
  }

  asking(question) {
    this.log('asking', question);
  }

  // A reply stored in `cell`, that ended at input position `end`.
  stored(cell, value, end = this.taken) {
    this.log('stored', cell, value, this.taken - end);
  }

  // A reply refused, that ended at input position `end`.
  refused(end = this.taken) {
    this.log('refused', this.taken - end);
  }

  // `text` and a line end taken as input, and refused.
  refuse(text) {
    this.input(`${text}\n`);
    this.refused();
  }

  set(cell, value) {
    this.log('set', cell, value);
  }

  doubled(cell, before, after) {
    this.log('doubled', cell, before, after);
  }

  printed(instruction, value) {
    this.log('printed', instruction, value);
  }
}

// Logs a cycle as the program makes it, for B = `b` and K = `k`, with
// `reply` to the continue question (none if undefined), in the program's
// 32-bit arithmetic; `refused`, `refused_k` and `refused_go_on`, replies
// refused before B's, before K's and before the one to the continue
// question, each taken as input just before it is refused; with
// `asked`, B has been asked for already; with `first_only`, as far as the
// first result. The replies stored end where the input taken ends, or at
// the input positions `replies_at` (for B, K and the continue question),
// when the input holding them was taken before. number1, number2, t and B
// are at 0x10, 0x14, 0x18 and 0xd58.
export function log_cycle(program, b, k, reply, { refused = [], refused_k = [], refused_go_on = [],
                                                  asked = false, replies_at,
                                                  first_only = false } = {}) {
  const twice = (value) => (2 * value) | 0;
  const at = (i) => replies_at?.[i] ?? program.taken;
  if (!asked)
    program.asking(questions.B);
  refused.forEach((text) => program.refuse(text));
  program.stored(0x10, b, at(0));
  program.asking(questions.K);
  refused_k.forEach((text) => program.refuse(text));
  program.stored(0x14, k, at(1));
  program.set(0xd58, b);
  program.doubled(0xd58, b, twice(b));
  program.printed(1, Math.imul(twice(b), k));
  if (first_only)
    return;
  program.set(0xd58, b);
  program.doubled(0xd58, b, twice(b));
  program.doubled(0xd58, twice(b), twice(twice(b)));
  program.printed(2, (twice(b) + Math.imul((k - 1) | 0, twice(twice(b)))) | 0);
  program.asking(questions.go_on);
  refused_go_on.forEach((text) => program.refuse(text));
  if (reply !== undefined)
    program.stored(0x18, reply, at(2));
}

// The cycle for B = `b` and K = `k`, as read out of a recorder.
export function cycle_of(b, k, reply = 1, options = {}) {
  const recorder = new step_recorder();
  log_cycle(new logging_program(recorder), b, k, reply, options);
  return recorder.cycle(1);
}

// The cycle a recorder builds from `steps`, each its kind's number and its
// fields, as the program would log them, after taking `input` (the replies
// typed, for the refusals' bytes); the cycle need not be one the program
// makes.
export function cycle_from(steps, input = '') {
  const recorder = new step_recorder();
  recorder.input(new TextEncoder().encode(input));
  const logged = new Int32Array(steps.length * step_size);
  steps.forEach((step, i) => logged.set(step, i * step_size));
  recorder.record(logged);
  return recorder.cycle(1);
}
