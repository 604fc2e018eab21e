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

// The question that the output `text` up to `end` (all of it by default),
// which ends with a prompt, asks: told by the end of each prompt.
export function question_of(text, end = text.length) {
  if (text.endsWith(' foglio excel: ', end))
    return question.B;
  if (text.endsWith(' preferibilmente (4): ', end))
    return question.K;
  if (text.endsWith(' and 1 to continue)? ', end))
    return question.continue;
  return question.other;
}

// A result line in the output: "Istruzione 1: 8" and a line end.
const result_label = 'Istruzione ';

// The result line that starts at `at` in `text`: { instruction (0 or 1),
// value, end (after its line end) }, or null if there is none there, or
// only its start.
function result_at(text, at) {
  let i = at + result_label.length;
  const instruction = text.charCodeAt(i) - 0x31; // '1' or '2'
  if ((instruction !== 0 && instruction !== 1) || !text.startsWith(': ', i + 1))
    return null;
  i += 3;
  const negative = text.charCodeAt(i) === 0x2d; // '-'
  if (negative)
    ++i;
  let value = 0;
  const digits = i;
  for (let digit; (digit = text.charCodeAt(i) - 0x30) >= 0 && digit <= 9; ++i)
    value = value * 10 + digit;
  if (i === digits || text.charCodeAt(i) !== 0x0a) // '\n'
    return null;
  return { instruction, value: negative ? -value : value, end: i + 1 };
}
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

// Where a cycle's fields are in its slot of the ring (see cycle_ring).
const slot = Object.freeze({
  b: 0, b_cell: 1, k: 2, k_cell: 3, reply: 4, reply_cell: 5, results: 6, // and 7
  known: 8, // which of k, reply and the results are known (the bits below)
  updates: 9, // changes to the cycle, from its start
  call_counts: 10, // and 11: the calls of c of each instruction
  calls: 12, // [cell, before, after] for each call kept, instruction by instruction
});
const known = Object.freeze({ k: 1, reply: 2, results: [4, 8] });
// Calls of c kept of an instruction: the program makes one in the first,
// two in the second. Others would be counted, and not kept.
const calls_kept = 4;
const slot_size = slot.calls + 2 * calls_kept * 3;

// The last cycles of a run, each in a slot of a ring of numbers, so that a
// run of any length makes no object per cycle. A cycle read out of it is an
// object: `number` (from 1 in the run); `b` and `b_cell`, the value entered
// for B and the cell it was stored in; `k` and `k_cell`, the same for K
// (null until read); `calls`, the calls of c of each instruction, as
// { cell, before, after }; `results`, the two results printed (null until
// printed); `reply` and `reply_cell`, to the continue question (null until
// read); and `updates`, how many changes it has had.
class cycle_ring {
  constructor(size) {
    this.size = size;
    this.slots = new Int32Array(size * slot_size);
    this.count = 0; // cycles begun
  }

  // Begins a cycle; returns where its slot starts.
  begin(b_cell, b) {
    const at = (this.count++ % this.size) * slot_size;
    this.slots.fill(0, at, at + slot_size);
    this.slots[at + slot.b] = b;
    this.slots[at + slot.b_cell] = b_cell;
    return at;
  }

  // Cycle `number`, read out of its slot; null if it is not kept.
  cycle(number) {
    if (number < 1 || number > this.count || number <= this.count - this.size)
      return null;
    const slots = this.slots;
    const at = ((number - 1) % this.size) * slot_size;
    const has = (bit) => (slots[at + slot.known] & bit) !== 0;
    const calls = [0, 1].map((instruction) => {
      const count = Math.min(calls_kept, slots[at + slot.call_counts + instruction]);
      return Array.from({ length: count }, (_, i) => {
        const call = at + slot.calls + (instruction * calls_kept + i) * 3;
        return { cell: slots[call] >>> 0, before: slots[call + 1], after: slots[call + 2] };
      });
    });
    return {
      number,
      b: slots[at + slot.b],
      b_cell: slots[at + slot.b_cell] >>> 0,
      k: has(known.k) ? slots[at + slot.k] : null,
      k_cell: has(known.k) ? slots[at + slot.k_cell] >>> 0 : null,
      calls,
      results: [0, 1].map((i) => (has(known.results[i]) ? slots[at + slot.results + i] : null)),
      reply: has(known.reply) ? slots[at + slot.reply] : null,
      reply_cell: has(known.reply) ? slots[at + slot.reply_cell] >>> 0 : null,
      updates: slots[at + slot.updates],
    };
  }
}

// Builds the cycles of one run from what the program tells and prints, and
// keeps the last `keep`. `on_cycle(number)` is told of a cycle once both its
// results are printed, and again when its continue reply comes;
// `on_refused(refusal)` of each reply refused, as { question, text, cut }.
export class step_recorder {
  constructor({ keep = 1000, on_cycle = () => {}, on_refused = () => {} } = {}) {
    this.ring = new cycle_ring(keep);
    this.on_cycle = on_cycle;
    this.on_refused = on_refused;
    this.current = -1; // where the slot of the cycle being built starts, once one is
    this.instruction = 0; // of the current cycle: 0 until its first result, then 1
    // Steps told before the output that precedes them was placed, five
    // numbers each: what, and where in the output; the cell and two values
    // (see tell()). Refusals keep their text aside.
    this.queued = [];
    this.next_queued = 0;
    this.refusals = [];
    this.printed = 0; // bytes of output placed
    this.carried = ''; // the end of the output placed (see carried_chars)
    // Input, for showing a reply refused: how many bytes the program has
    // taken, the last piece taken, where the reply being read starts, and
    // its first bytes that were in pieces before the last (the blanks
    // before it skipped).
    this.taken = 0;
    this.last_piece = new Uint8Array(0);
    this.last_piece_at = 0;
    this.reply_from = 0;
    this.reply_head = new Uint8Array(refused_bytes + 1); // one more tells a cut
    this.reply_head_length = 0;
  }

  // Cycles begun in the run.
  get count() {
    return this.ring.count;
  }

  // Cycle `number`, if it is kept (see cycle_ring), else null.
  cycle(number) {
    return this.ring.cycle(number);
  }

  // The cycles kept, oldest first.
  kept() {
    const first = Math.max(1, this.count - this.ring.size + 1);
    return Array.from({ length: this.count - first + 1 }, (_, i) => this.cycle(first + i));
  }

  // The program took `bytes` of standard input.
  input(bytes) {
    this.keep_reply_bytes(this.last_piece, this.last_piece_at);
    this.last_piece = bytes;
    this.last_piece_at = this.taken;
    this.taken += bytes.length;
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
    let searched_to = 0;
    for (let at = searched.indexOf(result_label); at !== -1;
      at = searched.indexOf(result_label, at + 1)) {
      const found = result_at(searched, at);
      if (found === null)
        continue;
      searched_to = found.end;
      this.steps_until(start + at, searched, start); // those before its line
      this.result(found.instruction, found.value);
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
      this.happened(queued[at], queued[at + 2], queued[at + 3], queued[at + 4], searched,
                    queued[at + 1] - start);
    }
  }

  // A step of the program, with `output` up to `end` the output before it
  // (which only replies look at).
  happened(kind, cell, first, second, output, end = output.length) {
    if (kind === told.doubled)
      this.call(cell, first, second);
    else if (kind === told.stored)
      this.stored(cell, first, question_of(output, end));
    else
      this.on_refused({ question: question_of(output, end), ...this.refusals.shift() });
  }

  stored(cell, value, asked) {
    if (asked === question.B) {
      this.current = this.ring.begin(cell, value);
      this.instruction = 0;
      return;
    }
    const at = this.current;
    if (at < 0 || (asked !== question.K && asked !== question.continue))
      return;
    const slots = this.ring.slots;
    const [value_at, cell_at, bit] = asked === question.K ? [slot.k, slot.k_cell, known.k]
      : [slot.reply, slot.reply_cell, known.reply];
    slots[at + value_at] = value;
    slots[at + cell_at] = cell;
    slots[at + slot.known] |= bit;
    ++slots[at + slot.updates];
    if (asked === question.continue)
      this.on_cycle(this.count);
  }

  call(cell, before, after) {
    const at = this.current;
    if (at < 0)
      return;
    const slots = this.ring.slots;
    const made = slots[at + slot.call_counts + this.instruction]++;
    ++slots[at + slot.updates];
    if (made >= calls_kept)
      return;
    const call = at + slot.calls + (this.instruction * calls_kept + made) * 3;
    slots[call] = cell;
    slots[call + 1] = before;
    slots[call + 2] = after;
  }

  result(instruction, value) {
    const at = this.current;
    const slots = this.ring.slots;
    if (at < 0 || (slots[at + slot.known] & known.results[instruction]) !== 0)
      return;
    slots[at + slot.results + instruction] = value;
    slots[at + slot.known] |= known.results[instruction];
    ++slots[at + slot.updates];
    this.instruction = 1;
    if (instruction === 1)
      this.on_cycle(this.count);
  }

  // Keeps, of `bytes` taken at input position `at`, what the reply being
  // read holds of them, up to `refused_bytes` and one more, without the
  // blanks before it. Only up to the input position `until`. Each piece is
  // kept from once between two replies' ends: by input() as the next piece
  // comes, or by reply_text() as the reply ends in it.
  keep_reply_bytes(bytes, at, until = at + bytes.length) {
    const head = this.reply_head;
    const end = Math.min(bytes.length, until - at);
    for (let from = Math.max(0, this.reply_from - at);
      from < end && this.reply_head_length < head.length; ++from) {
      if (this.reply_head_length > 0 || !is_space(bytes[from]))
        head[this.reply_head_length++] = bytes[from];
    }
  }

  // The text of the reply that ended at input position `input_at`: from the
  // end of the reply before, without the blanks around it; the first bytes
  // only of a long one (`cut`).
  reply_text(input_at) {
    this.keep_reply_bytes(this.last_piece, this.last_piece_at, input_at);
    const cut = this.reply_head_length > refused_bytes;
    const bytes = this.reply_head.subarray(0, Math.min(this.reply_head_length, refused_bytes));
    // A character cut at the end is left out, as a stream decoder leaves it.
    const text = new TextDecoder().decode(bytes, { stream: true }).trim();
    this.reply_ended(input_at);
    return { text, cut };
  }

  // A reply ended at input position `input_at`: the next one starts there.
  reply_ended(input_at) {
    this.reply_from = input_at;
    this.reply_head_length = 0;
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

const minus = '\u2212'; // −, as in the explanation
const times = '\u00d7'; // ×

// A number as the page writes it: with the minus sign of the explanation.
export function number_text(value) {
  return value < 0 ? `${minus}${-value}` : `${value}`;
}

// K − 1 as the program computes it, in 32-bit arithmetic.
function k_minus_1(cycle) {
  return (cycle.k - 1) | 0;
}

// Whether `cycle` has what its instructions need: K, and the calls of c.
function complete(cycle) {
  return cycle.k !== null && cycle.calls[0].length === 1 && cycle.calls[1].length === 2;
}

// The instructions of `cycle` as written, then with the values the program
// used: [first, second], each { code, values, result } (`result` null until
// printed), or null while its values are not all known.
export function instructions(cycle) {
  const [first, second] = cycle.calls;
  const k = cycle.k;
  return [
    k !== null && first.length === 1 ? {
      code: `c(&B) ${times} K`,
      values: `${number_text(first[0].after)} ${times} ${number_text(k)}`,
      result: cycle.results[0],
    } : null,
    k !== null && second.length === 2 ? {
      code: `c(&B) + (K ${minus} 1) ${times} c(&B)`,
      values: `${number_text(second[0].after)} + ${number_text(k_minus_1(cycle))} ${times} ` +
              `${number_text(second[1].after)}`,
      result: cycle.results[1],
    } : null,
  ];
}

// What the two instructions of `cycle` would give, in the program's 32-bit
// arithmetic, each { values, result }: the second with its two calls in the
// other order (the later call's value as the addend), and both if c
// returned twice its argument without changing B (every call of an
// instruction then gives what its first call gave). Null while the cycle's
// values are not all known.
export function what_ifs(cycle) {
  if (!complete(cycle))
    return null;
  const [[first], [earlier, later]] = cycle.calls;
  const k = cycle.k;
  const factor = k_minus_1(cycle);
  const sum = (addend, multiplied) => ({
    values: `${number_text(addend)} + ${number_text(factor)} ${times} ${number_text(multiplied)}`,
    result: (addend + Math.imul(factor, multiplied)) | 0,
  });
  return {
    other_order: sum(later.after, earlier.after),
    no_side_effect: [
      { values: `${number_text(first.after)} ${times} ${number_text(k)}`,
        result: Math.imul(first.after, k) },
      sum(earlier.after, earlier.after),
    ],
  };
}

// One for each call of an instruction that is kept (calls_kept).
const ordinals = ['prima', 'seconda', 'terza', 'quarta'];

// One step of `cycle` told in a sentence; `steps` are the cycle's steps
// (cycle_steps) and `index` the step's place among them.
export function step_text(cycle, steps, index) {
  const step = steps[index];
  const instruction = `Istruzione ${step.instruction + 1}`;
  switch (step.kind) {
  case 'reply':
    if (step.question === question.B)
      return `Letta la risposta per B: number1 = ${number_text(step.value)}.`;
    if (step.question === question.K)
      return `Letta la risposta per K: number2 = ${number_text(step.value)}.`;
    return step.value === 1 ? 'Letta la risposta 1 a «Continuo»: un altro ciclo.'
      : `Letta la risposta ${number_text(step.value)} a «Continuo»: il programma termina.`;
  case 'reset':
    return step.instruction === 0
      ? `${instruction}: B = number1, quindi B vale ${number_text(step.value)}.`
      : `${instruction}: B = number1, quindi B torna a ${number_text(step.value)}.`;
  case 'call': {
    const calls = cycle.calls[step.instruction];
    const nth = ordinals[step.call];
    const which = calls.length === 1 ? 'c(&B)' : `${nth} c(&B)`;
    const earlier = step.call > 0 ? calls[step.call - 1] : null;
    const seen = earlier !== null && earlier.after === step.before
      ? `, il valore lasciato dalla ${ordinals[step.call - 1]} chiamata` : '';
    return `${instruction}, ${which}: legge ${number_text(step.before)} in B ` +
           `(${address_text(step.cell)})${seen}, vi scrive ${number_text(step.after)} ` +
           `e restituisce ${number_text(step.after)}.`;
  }
  default: {
    const written = instructions(cycle)[step.instruction];
    const values = written === null ? '' : `${written.values} = `;
    return `${instruction}: ${values}${number_text(step.value)}, stampato.`;
  }
  }
}

// The instruction evaluated at step `index` of `steps`, as parts of text
// ({ text, current }) from its code to its result: the call of c made at
// this step, marked as current, with the value it returned; each call made
// before it replaced by its value; and at the result, the values used.
// Null at a reply.
export function expression_at(cycle, steps, index) {
  const step = steps[index];
  if (step.kind === 'reply')
    return null;
  const written = instructions(cycle)[step.instruction];
  if (step.kind === 'result' && written !== null)
    return [{ text: `${written.values} = ${number_text(step.value)}`, current: false }];
  const calls = cycle.calls[step.instruction];
  const made = step.kind === 'call' ? step.call + 1 : 0;
  const call = (i) => {
    if (i === made - 1)
      return { text: `c(&B) → ${number_text(calls[i].after)}`, current: true };
    return { text: i < made ? number_text(calls[i].after) : 'c(&B)', current: false };
  };
  if (step.instruction === 0)
    return [call(0), { text: ` ${times} K`, current: false }];
  return [call(0), { text: ` + (K ${minus} 1) ${times} `, current: false }, call(1)];
}

// The cells at step `index` of `steps`, as the program had them: number1,
// number2 and B, each { name, cell, value } (value null before it is set,
// cell null while unknown), with `changed` on the one this step wrote and
// `was`, its value before (null if it had none).
export function cells_at(cycle, steps, index) {
  const cells = {
    number1: { name: 'number1', cell: cycle.b_cell, value: null, changed: false, was: null },
    number2: { name: 'number2', cell: cycle.k_cell, value: null, changed: false, was: null },
    B: { name: 'B', cell: cycle.calls.flat()[0]?.cell ?? null, value: null, changed: false,
         was: null },
  };
  steps.slice(0, index + 1).forEach((step, i) => {
    const now = i === index;
    let written = null;
    if (step.kind === 'reply' && step.question === question.B)
      written = cells.number1;
    else if (step.kind === 'reply' && step.question === question.K)
      written = cells.number2;
    else if (step.kind === 'reset' || step.kind === 'call')
      written = cells.B;
    if (written === null)
      return;
    if (now)
      written.was = written.value;
    written.value = step.kind === 'call' ? step.after : step.value;
    written.changed = now;
  });
  return [cells.number1, cells.number2, cells.B];
}

// What the page says of a reply the program refused, { text, cut } as the
// recorder tells it. A reply that starts as a number is refused only when
// the number does not fit: were it to fit, what follows it would be left
// for the next reply.
export function refusal_text({ text, cut }) {
  const shown = `«${text}${cut ? '…' : ''}»`;
  if (/^[+-]?\d/.test(text))
    return `${shown} è fuori dagli interi da ${minus}2147483648 a 2147483647: ` +
           'la domanda si ripete.';
  return `${shown} non è un numero intero: la domanda si ripete.`;
}
