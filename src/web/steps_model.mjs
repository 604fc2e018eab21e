// The cycles of a run as the program itself reports them, for the step
// view: each reply it stored and each it refused, each call of c (the
// cell's address, the value read there and the value stored), and the
// results it printed. The program tells of each step where it happened in
// its streams (see page_console.mjs); this module places the steps among
// the bytes the program printed, so that each call of c falls within the
// instruction whose result it printed next, and each reply answers the
// prompt printed just before it. Nothing of the dialogue is computed here:
// only the two what-ifs, from the values observed, in 32-bit arithmetic.

// The questions, by the prompt printed just before a reply.
export const question = Object.freeze({ B: 'B', K: 'K', continue: 'continue', other: 'other' });

// The question that the output `before`, which ends with a prompt, asks:
// told by the end of each prompt.
export function question_of(before) {
  if (before.endsWith(' foglio excel: '))
    return question.B;
  if (before.endsWith(' preferibilmente (4): '))
    return question.K;
  if (before.endsWith(' and 1 to continue)? '))
    return question.continue;
  return question.other;
}

// What a result line looks like in the output: "Istruzione 1: 8" and a line end.
const result_line = /Istruzione ([12]): (-?\d+)\n/g;
// Of the output before the next piece, what is kept to tell the prompt a
// reply answers and to find a result line cut between two pieces: more
// than either.
const carried_chars = 64;
// Of a refused reply, the bytes kept to show it.
const refused_bytes = 48;

// The blanks the program skips before a reply, as bytes.
function is_space(byte) {
  return byte === 0x20 || (byte >= 0x09 && byte <= 0x0d);
}

// The kinds of step the program tells.
const told = Object.freeze({ doubled: 0, stored: 1, refused: 2 });

// Builds the cycles of one run from what the program tells and prints.
// `on_cycle(cycle)` is told of a cycle once both its results are printed,
// and again when its continue reply comes; `on_refused(refusal)` of each
// reply refused, as { question, text, cut }. Keeps the last `keep` cycles.
//
// A cycle: `number` (from 1 in the run); `b` and `b_cell`, the value entered
// for B and the cell it was stored in; `k` and `k_cell`, the same for K;
// `calls`, the calls of c of each instruction, as { cell, before, after };
// `results`, the two results printed; `reply`, to the continue question
// (null until it comes).
export class step_recorder {
  constructor({ keep = 1000, on_cycle = () => {}, on_refused = () => {} } = {}) {
    this.keep = keep;
    this.on_cycle = on_cycle;
    this.on_refused = on_refused;
    this.cycles = []; // the last `keep` cycles at least, oldest first
    this.count = 0; // cycles begun in the run
    this.current = null;
    this.instruction = 0; // of the current cycle: 0 until its first result, then 1
    // Steps told before the output that precedes them was placed, five
    // numbers each: what, and where in the output; the cell and two values
    // (see tell()). Refusals keep their text aside.
    this.queued = [];
    this.next_queued = 0;
    this.refusals = [];
    this.printed = 0; // bytes of output placed
    this.carried = ''; // the end of the output placed (see carried_chars)
    // Input: how many bytes the program has taken, the last piece taken, and
    // the first bytes since the last reply, for showing a refused one.
    this.taken = 0;
    this.last_piece = new Uint8Array(0);
    this.last_piece_at = 0;
    this.reply_from = 0;
    this.reply_skipped = 0; // blanks after reply_from, before the head
    this.reply_head = new Uint8Array(refused_bytes + 1); // one more tells a cut
    this.reply_head_length = 0;
  }

  // The program took `bytes` of standard input.
  input(bytes) {
    this.last_piece = bytes;
    this.last_piece_at = this.taken;
    this.taken += bytes.length;
    this.keep_reply_bytes(bytes, this.last_piece_at);
  }

  // What the program tells of its steps (see page_console.mjs).
  doubled(cell, before, after, output_at) {
    this.tell(told.doubled, output_at, cell, before, after);
  }

  reply_stored(cell, value, input_at, output_at) {
    this.reply_ended(input_at);
    this.tell(told.stored, output_at, cell, value, 0);
  }

  reply_refused(input_at, output_at) {
    this.refusals.push(this.reply_text(input_at));
    this.tell(told.refused, output_at, 0, 0, 0);
  }

  // A step waits for the output before it to be placed; it happens at once
  // when that output already is.
  tell(kind, output_at, cell, first, second) {
    if (this.next_queued === this.queued.length && output_at <= this.printed) {
      this.happened(kind, cell, first, second, this.carried);
      return;
    }
    this.queued.push(kind, output_at, cell, first, second);
  }

  // The program printed `text` on standard output: the steps told before
  // it, and the results it holds, happen in the order of the output.
  output(text) {
    const searched = this.carried + text;
    const start = this.printed - this.carried.length; // where `searched` starts in the output
    const end = this.printed + text.length;
    result_line.lastIndex = 0;
    let searched_to = 0;
    for (let match; (match = result_line.exec(searched)) !== null;) {
      searched_to = result_line.lastIndex;
      this.steps_until(start + match.index, searched, start); // those before its line
      this.result(Number(match[1]) - 1, Number(match[2]));
    }
    this.steps_until(end, searched, start);
    if (this.next_queued === this.queued.length) {
      this.queued.length = 0;
      this.next_queued = 0;
    }
    this.printed = end;
    this.carried = searched.slice(Math.max(searched_to, searched.length - carried_chars));
  }

  // The steps queued that come before output position `until`, `searched`
  // being the output from position `start` on.
  steps_until(until, searched, start) {
    const queued = this.queued;
    while (this.next_queued < queued.length && queued[this.next_queued + 1] <= until) {
      const at = this.next_queued;
      this.next_queued += 5;
      const end = queued[at + 1] - start;
      const before = queued[at] === told.doubled ? ''
        : searched.slice(Math.max(0, end - carried_chars), end);
      this.happened(queued[at], queued[at + 2], queued[at + 3], queued[at + 4], before);
    }
  }

  // A step of the program, with `before` the output that ends where it
  // happened (only replies need it).
  happened(kind, cell, first, second, before) {
    if (kind === told.doubled)
      this.call(cell, first, second);
    else if (kind === told.stored)
      this.stored(cell, first, question_of(before));
    else
      this.on_refused({ question: question_of(before), ...this.refusals.shift() });
  }

  stored(cell, value, asked) {
    if (asked === question.B) {
      this.begin_cycle(cell, value);
      return;
    }
    const cycle = this.current;
    if (cycle === null)
      return;
    if (asked === question.K) {
      cycle.k = value;
      cycle.k_cell = cell;
    } else if (asked === question.continue) {
      cycle.reply = value;
      cycle.reply_cell = cell;
      this.on_cycle(cycle);
    }
  }

  begin_cycle(cell, value) {
    const cycle = {
      number: ++this.count, b: value, b_cell: cell, k: null, k_cell: null,
      calls: [[], []], results: [null, null], reply: null, reply_cell: null,
    };
    this.current = cycle;
    this.instruction = 0;
    this.cycles.push(cycle);
    if (this.cycles.length >= 2 * this.keep)
      this.cycles.splice(0, this.cycles.length - this.keep);
  }

  call(cell, before, after) {
    if (this.current !== null)
      this.current.calls[this.instruction].push({ cell, before, after });
  }

  result(instruction, value) {
    const cycle = this.current;
    if (cycle === null || cycle.results[instruction] !== null)
      return;
    cycle.results[instruction] = value;
    this.instruction = 1;
    if (instruction === 1)
      this.on_cycle(cycle);
  }

  // The cycles kept, oldest first: the last `keep`.
  kept() {
    return this.cycles.length > this.keep ? this.cycles.slice(-this.keep) : this.cycles;
  }

  // Keeps, of `bytes` taken at input position `at`, the first
  // `refused_bytes` after the last reply and the blanks that follow it.
  keep_reply_bytes(bytes, at) {
    let from = Math.max(0, this.reply_from + this.reply_skipped + this.reply_head_length - at);
    while (this.reply_head_length === 0 && from < bytes.length && is_space(bytes[from])) {
      ++from;
      ++this.reply_skipped;
    }
    const room = this.reply_head.length - this.reply_head_length;
    if (room === 0 || from >= bytes.length)
      return;
    const piece = bytes.subarray(from, from + room);
    this.reply_head.set(piece, this.reply_head_length);
    this.reply_head_length += piece.length;
  }

  // The text of the reply that ended at input position `input_at`: from the
  // end of the reply before, without the blanks around it; the first bytes
  // only of a long one (`cut`).
  reply_text(input_at) {
    const length = Math.min(this.reply_head_length,
                            input_at - this.reply_from - this.reply_skipped);
    const cut = length > refused_bytes;
    const bytes = this.reply_head.slice(0, Math.min(length, refused_bytes));
    this.reply_ended(input_at);
    // A character cut at the end is left out, as a stream decoder leaves it.
    return { text: new TextDecoder().decode(bytes, { stream: true }).trim(), cut };
  }

  // A reply ended at input position `input_at`: the next one starts there.
  reply_ended(input_at) {
    this.reply_from = input_at;
    this.reply_skipped = 0;
    this.reply_head_length = 0;
    this.keep_reply_bytes(this.last_piece, this.last_piece_at);
  }
}

// The steps of `cycle`, in the order the program made them, for stepping
// through: the replies stored, B set from the value entered before each
// instruction (as the instruction's first call of c then reads it), each
// call of c, and each result printed. Each step: { kind: 'reply', question,
// cell, value }, { kind: 'reset', instruction, cell, value }, { kind:
// 'call', instruction, call, cell, before, after } or { kind: 'result',
// instruction, value }.
export function cycle_steps(cycle) {
  const steps = [{ kind: 'reply', question: question.B, cell: cycle.b_cell, value: cycle.b }];
  if (cycle.k !== null)
    steps.push({ kind: 'reply', question: question.K, cell: cycle.k_cell, value: cycle.k });
  cycle.calls.forEach((calls, instruction) => {
    calls.forEach(({ cell, before, after }, call) => {
      if (call === 0)
        steps.push({ kind: 'reset', instruction, cell, value: before });
      steps.push({ kind: 'call', instruction, call, cell, before, after });
    });
    if (cycle.results[instruction] !== null)
      steps.push({ kind: 'result', instruction, value: cycle.results[instruction] });
  });
  if (cycle.reply !== null) {
    steps.push({ kind: 'reply', question: question.continue, cell: cycle.reply_cell,
                 value: cycle.reply });
  }
  return steps;
}

// The cell's address as C prints a pointer: "0x" and hexadecimal digits.
export function address_text(cell) {
  return `0x${cell.toString(16)}`;
}

// The instructions of `cycle` with the values the program used and printed:
// [first, second], each { text, result } or null while its calls are not
// all known. K − 1 is written out as a number.
export function instructions(cycle) {
  const [first, second] = cycle.calls;
  const k = cycle.k;
  return [
    first.length === 1 && k !== null ? {
      text: `c(&B) × K = ${first[0].after} × ${k}`,
      result: cycle.results[0],
    } : null,
    second.length === 2 && k !== null ? {
      text: `c(&B) + (K − 1) × c(&B) = ${second[0].after} + ${(k - 1) | 0} × ${second[1].after}`,
      result: cycle.results[1],
    } : null,
  ];
}

// What the two instructions of `cycle` would give, in the program's 32-bit
// arithmetic: the second with its two calls in the other order (the later
// call's value as the addend), and both if c returned twice its argument
// without changing B (every call then gives what the first call of each
// instruction gave). Null while the cycle's calls are not all known.
export function what_ifs(cycle) {
  const [first, second] = cycle.calls;
  const k = cycle.k;
  if (first.length !== 1 || second.length !== 2 || k === null)
    return null;
  const k_minus_1 = (k - 1) | 0;
  const doubled = second[0].after;
  return {
    other_order: (second[1].after + Math.imul(k_minus_1, second[0].after)) | 0,
    no_side_effect: [Math.imul(first[0].after, k), (doubled + Math.imul(k_minus_1, doubled)) | 0],
  };
}
