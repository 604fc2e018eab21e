// The cycles of a run as the program reports them, for the step view: each
// question it asks, each reply it stores or refuses, B set from the value
// entered, each call of c (the cell's address, the value read there and
// the value stored) and each result printed, in the order it made them.
// Nothing is read out of the program's output, and nothing is computed: a
// cycle is the steps the program logged (step_log.mjs), and a refused
// reply's own bytes, found in the input where the program says it ended.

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

// Of a refused reply, the bytes kept to show it.
const refused_bytes = 48;
// Refusals kept to be said beside the reply field and to a screen reader:
// the last few; the others are counted.
const recent_refusals = 3;

// The blanks the program skips before a reply, as bytes.
function is_space(byte) {
  return byte === 0x20 || (byte >= 0x09 && byte <= 0x0d);
}

// A cycle's slot in the ring: its steps, each as the log has it but with
// the question asked (of a reply) or the instruction under way (of B set,
// a call or a result) after its kind; then its header. Steps kept of a
// cycle: the ten of a cycle as the program makes it, and refusals in the
// room that is left; a refusal that would take the room of the steps to
// come is counted, not kept.
const slot_step = 1 + step_size;
const steps_kept = 32;
const steps_of_a_cycle = 10;
const refusal_room = steps_kept - steps_of_a_cycle;
// The header's fields, where they are in the slot:
const step_count = steps_kept * slot_step; // steps kept
const left_out = step_count + 1; // refusals logged and not kept, past the room for the rest
const updates = step_count + 2; // steps logged, from the cycle's start
const refusals_kept = step_count + 3; // of the cycle, each in the texts of its slot
const slot_size = step_count + 4;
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
  #sets = 0; // times B was set in the cycle under way
  #slots = new Int32Array(0);
  #taken = 0; // bytes of input the program has taken
  #texts = []; // the refusals kept, `refusal_room` for each slot
  // Input, for showing a reply refused: the last piece taken and where it
  // starts, and how far the bytes of the reply being read have been looked
  // at (see #look_at()).
  #piece = new Uint8Array(0);
  #piece_at = 0;
  #looked_to = 0;
  #reply = { head: new Uint8Array(refused_bytes), length: 0, chars: 0, seen_chars: 0, more: false };

  constructor({ keep = 1000 } = {}) {
    this.#keep = keep;
    this.count = 0; // cycles begun
    this.changes = 0; // steps logged in the run: the view redraws when it moves
  }

  // Records `steps`, as the log holds them: `step_size` numbers each, in
  // the order the program made them. A step logged before any cycle began
  // has none to go in, and is not kept; nor is one of a kind the page does
  // not know. `steps` is read only during the call.
  record(steps) {
    this.changes += steps.length / step_size;
    for (let i = 0; i < steps.length; i += step_size) {
      const kind = steps[i];
      let which = 0; // the question asked, or the instruction under way
      if (kind === asking) {
        this.#asked = steps[i + asking_question];
        if (this.#asked === questions.B)
          this.#begin();
        continue;
      } else if (kind === stored) {
        this.#reply_ended(this.#taken - (steps[i + stored_unread] >>> 0));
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
          this.#refused(this.#taken - (steps[i + refused_unread] >>> 0));
        continue;
      }
      if (this.#current >= 0)
        this.#add(kind, which, steps, i);
    }
  }

  // The program took `bytes` of standard input, after the steps recorded
  // so far.
  input(bytes) {
    this.#look_at(this.#piece, this.#piece_at, this.#piece_at + this.#piece.length);
    this.#piece = bytes;
    this.#piece_at = this.#taken;
    this.#taken += bytes.length;
  }

  // Cycles begun, not counting the last if nothing of it is logged yet but
  // that B is asked for.
  begun_with_steps() {
    const nothing_yet = this.#current >= 0 && this.#slots[this.#current + updates] === 0;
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
  // the two results
  // printed (null until printed); `calls`, the calls of c of each
  // instruction; `steps`, every step kept in the order the program made
  // them: { kind: 'refused', question, text, cut, length } (`text` the
  // reply's first bytes without the blanks around it, `cut` if it has more,
  // `length` its characters), { kind: 'reply', question, cell, value },
  // { kind: 'set', instruction, cell, value }, { kind: 'call', instruction,
  // call, cell, before, after } or { kind: 'result', instruction, value };
  // `left_out`, the refusals logged and not kept; `finished`, whether both
  // results are printed; and `updates`, how many steps it has been logged.
  cycle(number) {
    const at = this.#at(number);
    if (at < 0)
      return null;
    const slots = this.#slots;
    const cycle = {
      number, b: null, b_cell: null, k: null, k_cell: null, results: [null, null],
      calls: [[], []], steps: [], left_out: slots[at + left_out], updates: slots[at + updates],
    };
    const texts = { all: this.#texts, from: at / slot_size * refusal_room };
    for (let i = 0; i < slots[at + step_count]; ++i)
      cycle.steps.push(read_step(slots, at + i * slot_step, cycle, texts));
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
  // leaves; its refusals' texts are taken over as the new cycle's come.
  #begin() {
    const index = (this.count++) % this.#keep;
    const at = index * slot_size;
    if (at >= this.#slots.length) {
      const grown = new Int32Array(Math.min(this.#keep, Math.max(first_slots, 2 * this.count)) *
                                   slot_size);
      grown.set(this.#slots);
      this.#slots = grown;
    }
    this.#slots.fill(0, at + step_count, at + slot_size);
    this.#current = at;
    this.#sets = 0;
  }

  // Adds the step at `i` in `steps`, of kind `kind`, to the cycle under
  // way, with `which` (the question or the instruction) after its kind; a
  // refusal only while there is room for it. Returns whether it was kept.
  #add(kind, which, steps, i) {
    const at = this.#current;
    const slots = this.#slots;
    ++slots[at + updates];
    const count = slots[at + step_count];
    if (count >= (kind === refused ? refusal_room : steps_kept)) {
      ++slots[at + left_out];
      return false;
    }
    const step = at + count * slot_step;
    slots[step] = kind;
    slots[step + 1] = which;
    for (let j = 1; j < step_size; ++j)
      slots[step + 1 + j] = steps[i + j];
    slots[at + step_count] = count + 1;
    return true;
  }

  // A reply refused, to the question being asked, that ended at input
  // position `end`: kept in its cycle if there is room, and among the
  // last refusals.
  #refused(end) {
    const refusal = { question: this.#asked, ...this.#reply_bytes(end) };
    ++this.#refusals;
    this.#recent.push(refusal);
    if (this.#recent.length > recent_refusals)
      this.#recent.shift();
    const at = this.#current;
    if (at < 0)
      return;
    // In its cycle, the step holds where the refusal is among the cycle's.
    const kept = this.#slots[at + refusals_kept];
    const step = new Int32Array(step_size);
    step[0] = refused;
    step[refused_unread] = kept;
    if (!this.#add(refused, this.#asked, step, 0))
      return;
    this.#texts[at / slot_size * refusal_room + kept] = refusal;
    this.#slots[at + refusals_kept] = kept + 1;
  }

  // Looks at the bytes of the reply being read that `bytes`, taken at
  // input position `at`, holds before input position `until`, and keeps
  // what is needed to show it: its first `refused_bytes` bytes after the
  // blanks before it, its characters up to its last that is no blank, and
  // whether any but blanks come after the bytes kept. Each byte is looked
  // at once: a piece once, whole, as the next comes, unless a reply ended
  // in it, from where the last did (`#looked_to`).
  #look_at(bytes, at, until) {
    const reply = this.#reply;
    const end = Math.min(bytes.length, until - at);
    for (let i = Math.max(0, this.#looked_to - at); i < end; ++i) {
      const byte = bytes[i];
      if (is_space(byte)) {
        if (reply.length === 0)
          continue;
      } else {
        reply.more ||= reply.length >= refused_bytes;
        reply.chars = reply.seen_chars + ((byte & 0xc0) === 0x80 ? 0 : 1);
      }
      if ((byte & 0xc0) !== 0x80)
        ++reply.seen_chars;
      if (reply.length < refused_bytes)
        reply.head[reply.length] = byte;
      ++reply.length;
    }
  }

  // The bytes of the reply that ended at input position `end`, from the
  // end of the reply before: { bytes, cut, length } (see cycle()).
  #reply_bytes(end) {
    this.#look_at(this.#piece, this.#piece_at, end);
    const reply = this.#reply;
    let kept = Math.min(reply.length, refused_bytes);
    while (kept > 0 && is_space(reply.head[kept - 1]))
      --kept;
    const result = { bytes: reply.head.slice(0, kept), cut: reply.more, length: reply.chars };
    this.#reply_ended(end);
    return result;
  }

  // A reply ended at input position `end`: the next one starts there.
  #reply_ended(end) {
    this.#looked_to = end;
    const reply = this.#reply;
    reply.length = 0;
    reply.chars = 0;
    reply.seen_chars = 0;
    reply.more = false;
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
const refused_text = slot_field('refused', 'unread');
const set_cell = slot_field('set', 'cell');
const set_value = slot_field('set', 'value');
const doubled_cell = slot_field('doubled', 'cell');
const doubled_before = slot_field('doubled', 'before');
const doubled_after = slot_field('doubled', 'after');
const printed_value = slot_field('printed', 'value');

// The step at `at` in `slots` (see the ring's layout), as an object; fills
// in what it tells of `cycle`. `texts`: where the refusals the cycle keeps
// are, `from` on in `all`; a refusal's step holds where it is among them in
// place of `unread`.
function read_step(slots, at, cycle, texts) {
  const which = slots[at + 1];
  switch (slots[at]) {
  case refused:
    return { kind: 'refused', ...refusal_of(texts.all[texts.from + slots[at + refused_text]]) };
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
