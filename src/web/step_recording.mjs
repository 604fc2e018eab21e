// The cycles of a run as the program reports them, for the step view: each
// question it asks, each reply it stores or refuses, B set from the value
// entered, each call of c (the cell's address, the value read there and
// the value stored) and each result printed, in the order it made them.
// Nothing is read out of the program's output, and nothing is computed: a
// cycle is the steps the program logged (step_log.mjs), and a refused
// reply's own bytes, found in the input where the program says it ended.

import { reply_scanner } from './reply_scanner.mjs';
import { field, kinds, questions, step_size } from './step_log.mjs';

const asking = kinds.asking.number;
const stored = kinds.stored.number;
const refused = kinds.refused.number;
const set = kinds.set.number;
const doubled = kinds.doubled.number;
const printed = kinds.printed.number;
// Where the fields read as the steps come are in a step.
const asking_question = field('asking', 'question');
const stored_unread = field('stored', 'unread');
const refused_unread = field('refused', 'unread');
const printed_instruction = field('printed', 'instruction');

// Refusals kept to be said beside the reply field and to a screen reader:
// the last few; the others are counted.
const recent_refusals = 3;

// A cycle's slot in the ring: room for `slot_room` steps, then its header.
// A step in a slot is its kind, then the question asked (of a reply) or
// the instruction under way (of B set, a call or a result), then the
// fields the log gives it; but a refusal's step holds instead the
// refusal's place among those its cycle keeps (`refusal_place`), which are
// kept beside the ring with their bytes.
//
// What a slot keeps, the one rule: a cycle as the program makes it logs
// ten steps besides its refusals (the replies to B, K and "Continuo", B set
// twice, the three calls and the two results), and a refusal is kept while
// the steps of those ten that the cycle has still to log would still fit
// in the slot beside it; after that, refusals are counted (`left_out`).
// So a cycle keeps its first `refusal_room` refusals, to B, to K or to
// "Continuo", wherever they come, and every one of its ten steps. (A cycle
// that logs more than ten steps besides its refusals, which the program
// never makes, keeps steps while its slot has room; the refusals past that
// are counted, the other steps not.)
const slot_step = 1 + step_size;
const slot_room = 32;
const steps_of_a_cycle = 10;
const refusal_room = slot_room - steps_of_a_cycle;
const refusal_place = 2;
// The header's fields, where they are in the slot:
const header_steps = slot_room * slot_step; // steps kept
const header_refusals = header_steps + 1; // refusals kept
const header_left_out = header_steps + 2; // refusals logged and not kept
const header_logged = header_steps + 3; // steps logged, from the cycle's start
const slot_size = header_steps + 4;
// Slots made at first: the ring grows to the cycles it keeps as they come.
const first_slots = 16;

// Builds the cycles of one run from the steps the program logs, and keeps
// the last `keep` of them in a ring of numbers, so that a run of any
// length makes no object per cycle. A cycle begins when the program asks
// for B. Each step is written into its cycle as it comes.
//
// The program says where a reply ended by the input it had read and not
// consumed, so the steps must be recorded before the input handed over
// after them is (see input()): page_console.mjs reads the log first.
export class step_recorder {
  #asked = questions.B; // the question being asked
  #current = -1; // where the slot of the cycle under way starts, once one has begun
  #keep;
  #last_finished = 0; // the number of the last cycle whose results are both printed
  #recent = []; // the last refusals, oldest first
  #refusals = 0; // replies refused in the run
  // The refusals the slots keep, `refusal_room` for each slot, in the order
  // of its cycle's: { question, bytes, cut, length } (see reply_scanner.mjs).
  #kept_refusals = [];
  #sets = 0; // times B was set in the cycle under way
  #slots = new Int32Array(0);
  #scanner = new reply_scanner(); // the input, for the refused replies' bytes

  constructor({ keep = 1000 } = {}) {
    this.#keep = keep;
    this.count = 0; // cycles begun
    this.logged = 0; // steps logged in the run: the view redraws when it moves
  }

  // Records `steps`, as the log holds them: `step_size` numbers each, in
  // the order the program made them. A step logged before any cycle began
  // has none to go in, and is not kept; nor is one of a kind the page does
  // not know. `steps` is read only during the call.
  record(steps) {
    this.logged += steps.length / step_size;
    for (let i = 0; i < steps.length; i += step_size) {
      const kind = steps[i];
      let which = 0; // the question asked, or the instruction under way
      if (kind === asking) {
        this.#asked = steps[i + asking_question];
        if (this.#asked === questions.B)
          this.#begin();
        continue;
      } else if (kind === stored) {
        this.#scanner.skip(this.#reply_end(steps[i + stored_unread]));
        which = this.#asked;
      } else if (kind === set) {
        which = Math.min(1, this.#sets++); // the first instruction, then the second
      } else if (kind === doubled) {
        which = Math.max(0, Math.min(1, this.#sets - 1));
      } else if (kind === printed) {
        which = steps[i + printed_instruction] - 1;
        if (which !== 0 && which !== 1)
          continue;
        if (which === 1)
          this.#last_finished = this.count; // 0 before any cycle
      } else {
        if (kind === refused)
          this.#refused(this.#reply_end(steps[i + refused_unread]));
        continue;
      }
      if (this.#current >= 0)
        this.#add(kind, which, steps, i);
    }
  }

  // The program took `bytes` of standard input, after the steps recorded
  // so far. `bytes` is read until the next call.
  input(bytes) {
    this.#scanner.take(bytes);
  }

  // Cycles begun, not counting the last if nothing of it is logged yet but
  // that B is asked for.
  begun_with_steps() {
    const nothing_yet = this.#current >= 0 && this.#slots[this.#current + header_logged] === 0;
    return this.count - (nothing_yet ? 1 : 0);
  }

  // The number of the last cycle kept whose results are both printed, or 0.
  last_finished() {
    return this.#at(this.#last_finished) < 0 ? 0 : this.#last_finished;
  }

  // The question the program asks, or asked last (see step_log.mjs).
  get asked() {
    return this.#asked;
  }

  // Replies refused in the run.
  get refusals() {
    return this.#refusals;
  }

  // The last refusals of the run after the first `since`, oldest first, as
  // many as are kept to be said: each { question, text, cut, length } (see
  // cycle()).
  last_refusals(since) {
    const after = Math.min(this.#recent.length, this.#refusals - since);
    return this.#recent.slice(this.#recent.length - Math.max(0, after)).map(refusal_of);
  }

  // Cycle `number`, if it is kept, else null: an object with `number`; `b`
  // and `b_cell`, the value entered for B and the cell it was stored in;
  // `k` and `k_cell`, the same for K (each null until read); `results`,
  // the two results printed (null until printed); `calls`, the calls of c
  // of each instruction; `steps`, every step kept in the order the program
  // made them: { kind: 'refused', question, text, cut, length } (`text` the
  // reply's first bytes without the blanks around it, `cut` if it has more,
  // `length` its characters), { kind: 'reply', question, cell, value },
  // { kind: 'set', instruction, cell, value }, { kind: 'call', instruction,
  // call, cell, before, after } or { kind: 'result', instruction, value };
  // `left_out`, the refusals logged and not kept (see the slot's rule);
  // `finished`, whether both results are printed; and `logged`, how many
  // steps it has been logged.
  cycle(number) {
    const at = this.#at(number);
    if (at < 0)
      return null;
    const slots = this.#slots;
    const cycle = {
      number, b: null, b_cell: null, k: null, k_cell: null, results: [null, null],
      calls: [[], []], steps: [], left_out: slots[at + header_left_out],
      logged: slots[at + header_logged],
    };
    const first_refusal = at / slot_size * refusal_room;
    const refusal = (place) => this.#kept_refusals[first_refusal + place];
    for (let i = 0; i < slots[at + header_steps]; ++i)
      cycle.steps.push(read_step(slots, at + i * slot_step, cycle, refusal));
    cycle.finished = cycle.results[1] !== null;
    return cycle;
  }

  // The cycles kept, oldest first.
  kept() {
    const first = Math.max(1, this.count - this.#keep + 1);
    return Array.from({ length: this.count - first + 1 }, (_, i) => this.cycle(first + i));
  }

  // Where cycle `number`'s slot starts, or -1 if it is not kept.
  #at(number) {
    if (number < 1 || number > this.count || number <= this.count - this.#keep)
      return -1;
    return ((number - 1) % this.#keep) * slot_size;
  }

  // Begins a cycle in the next slot, which the cycle it held, if any,
  // leaves; its refusals are taken over as the new cycle's come.
  #begin() {
    const index = (this.count++) % this.#keep;
    const at = index * slot_size;
    if (at >= this.#slots.length) {
      const grown = new Int32Array(Math.min(this.#keep, Math.max(first_slots, 2 * this.count)) *
                                   slot_size);
      grown.set(this.#slots);
      this.#slots = grown;
    }
    this.#slots.fill(0, at + header_steps, at + slot_size);
    this.#current = at;
    this.#sets = 0;
  }

  // Where the reply whose step says the program had `unread` bytes of
  // input read and not consumed ended, as an input position.
  #reply_end(unread) {
    return this.#scanner.taken - (unread >>> 0);
  }

  // Adds the step at `i` in `steps`, of kind `kind`, no refusal, to the
  // cycle under way, with `which` (the question or the instruction) after
  // its kind, if the slot has room for it, as it has for every step of a
  // cycle the program makes.
  #add(kind, which, steps, i) {
    const slots = this.#slots;
    ++slots[this.#current + header_logged];
    if (slots[this.#current + header_steps] >= slot_room)
      return;
    const step = this.#next_step(kind, which);
    for (let j = 1; j < step_size; ++j)
      slots[step + 1 + j] = steps[i + j];
  }

  // A reply refused, to the question being asked, that ended at input
  // position `end`: among the last refusals, and in its cycle kept by the
  // slot's rule, or counted.
  #refused(end) {
    const refusal = { question: this.#asked, ...this.#scanner.reply(end) };
    ++this.#refusals;
    this.#recent.push(refusal);
    if (this.#recent.length > recent_refusals)
      this.#recent.shift();
    const at = this.#current;
    if (at < 0)
      return;
    const slots = this.#slots;
    ++slots[at + header_logged];
    const place = slots[at + header_refusals];
    // The ten steps fit beside fewer than `refusal_room` refusals.
    if (place >= refusal_room || slots[at + header_steps] >= slot_room) {
      ++slots[at + header_left_out];
      return;
    }
    const step = this.#next_step(refused, this.#asked);
    slots[step + refusal_place] = place;
    this.#kept_refusals[at / slot_size * refusal_room + place] = refusal;
    slots[at + header_refusals] = place + 1;
  }

  // Writes a step of kind `kind`, with `which` after its kind, as the next
  // step of the cycle under way, whose slot has room for it. Returns where
  // the step starts.
  #next_step(kind, which) {
    const at = this.#current;
    const slots = this.#slots;
    const count = slots[at + header_steps];
    const step = at + count * slot_step;
    slots[step] = kind;
    slots[step + 1] = which;
    slots[at + header_steps] = count + 1;
    return step;
  }
}

// A refusal kept, as the page shows it: its bytes as text, a character
// cut at the end of the bytes kept left out, as a stream decoder leaves it.
function refusal_of({ question, bytes, cut, length }) {
  return { question, text: new TextDecoder().decode(bytes, { stream: true }), cut, length };
}

// Where each field read out of a slot is, after a step's kind and the
// question or instruction that follows it.
const slot_field = (kind, name) => 1 + field(kind, name);
const stored_cell = slot_field('stored', 'cell');
const stored_value = slot_field('stored', 'value');
const set_cell = slot_field('set', 'cell');
const set_value = slot_field('set', 'value');
const doubled_cell = slot_field('doubled', 'cell');
const doubled_before = slot_field('doubled', 'before');
const doubled_after = slot_field('doubled', 'after');
const printed_value = slot_field('printed', 'value');

// The step at `at` in `slots` (see the slot's layout), as an object; fills
// in what it tells of `cycle`. `refusal(place)`: the refusal kept at
// `place` among the cycle's.
function read_step(slots, at, cycle, refusal) {
  const which = slots[at + 1];
  switch (slots[at]) {
  case refused:
    return { kind: 'refused', ...refusal_of(refusal(slots[at + refusal_place])) };
  case stored: {
    const cell = slots[at + stored_cell] >>> 0;
    const value = slots[at + stored_value];
    if (which === questions.B)
      [cycle.b, cycle.b_cell] = [value, cell];
    else if (which === questions.K)
      [cycle.k, cycle.k_cell] = [value, cell];
    return { kind: 'reply', question: which, cell, value };
  }
  case set:
    return { kind: 'set', instruction: which, cell: slots[at + set_cell] >>> 0,
             value: slots[at + set_value] };
  case doubled: {
    const calls = cycle.calls[which];
    const call = { kind: 'call', instruction: which, call: calls.length,
                   cell: slots[at + doubled_cell] >>> 0, before: slots[at + doubled_before],
                   after: slots[at + doubled_after] };
    calls.push(call);
    return call;
  }
  default:
    cycle.results[which] = slots[at + printed_value];
    return { kind: 'result', instruction: which, value: slots[at + printed_value] };
  }
}
