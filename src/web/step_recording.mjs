// The cycles of a run as the program itself tells them, for the step view:
// each question it asks, each reply it stores or refuses, B set from the
// value entered, each call of c (the cell's address, the value read there
// and the value stored) and each result printed, in the order it made them.
// Nothing is read out of the program's output, and nothing is computed: a
// cycle is the steps the program told, and a refused reply's own bytes,
// which are found in the input by the position the program tells.

// The questions, as the program numbers them.
export const question = Object.freeze({ B: 0, K: 1, go_on: 2 });

// The kinds of step, as the program numbers them: asking is not kept, the
// others are the kinds of step a cycle holds.
const asking = 1;
export const step_kind = Object.freeze({ reply: 2, refused: 3, set: 4, call: 5, result: 6 });

// Of a refused reply, the bytes kept to show it.
const refused_bytes = 48;

// The blanks the program skips before a reply, as bytes.
function is_space(byte) {
  return byte === 0x20 || (byte >= 0x09 && byte <= 0x0d);
}

// A cycle's slot in the ring: a header, then its steps, five numbers each:
// kind, and four that depend on it (see cycle_ring.cycle()). The header's
// fields, by where they are in it:
const cycle_number = 0; // from 1 in the run
const step_count = 1; // steps kept
const left_out = 2; // steps told and not kept: refusals past the room left for the rest
const finished = 3; // 1 once both results are printed
const updates = 4; // steps told, from the cycle's start
const sets = 5; // times B was set: the instruction under way is one less
const header_size = 6;
const step_size = 5;
// Steps kept of a cycle: the ten of a cycle as the program makes it, and
// refusals in the room that is left; a refusal that would take the room of
// the steps to come is counted, not kept.
const steps_kept = 32;
const steps_of_a_cycle = 10;
const slot_size = header_size + steps_kept * step_size;

// The last cycles of a run, each in a slot of a ring of numbers, so that a
// run of any length makes no object per cycle.
class cycle_ring {
  constructor(size) {
    this.size = size;
    this.slots = new Int32Array(size * slot_size);
    this.count = 0; // cycles begun
    this.texts = new Map(); // the text of each refusal kept, by its number
    this.refusals = 0; // refusals told in the run
  }

  // Where cycle `number`'s slot starts, or -1 if it is not kept.
  at(number) {
    if (number < 1 || number > this.count || number <= this.count - this.size)
      return -1;
    return ((number - 1) % this.size) * slot_size;
  }

  // Begins a cycle; returns where its slot starts. The slot's refusals'
  // texts go with the cycle that held it. Its steps are not cleared: only
  // those it counts are read.
  begin() {
    const number = ++this.count;
    const at = ((number - 1) % this.size) * slot_size;
    if (this.texts.size > 0)
      this.forget_texts(at);
    const slots = this.slots;
    slots[at + cycle_number] = number;
    slots[at + step_count] = 0;
    slots[at + left_out] = 0;
    slots[at + finished] = 0;
    slots[at + updates] = 0;
    slots[at + sets] = 0;
    return at;
  }

  forget_texts(at) {
    const slots = this.slots;
    for (let i = 0; i < slots[at + step_count]; ++i) {
      const step = at + header_size + i * step_size;
      if (slots[step] === step_kind.refused)
        this.texts.delete(slots[step + 2]);
    }
  }

  // Adds a step to the cycle at `at`, unless it is a refusal for which no
  // room is left.
  add(at, kind, first, second, third, fourth) {
    const slots = this.slots;
    ++slots[at + updates];
    const count = slots[at + step_count];
    const room = kind === step_kind.refused ? steps_kept - steps_of_a_cycle : steps_kept;
    if (count >= room) {
      ++slots[at + left_out];
      return false;
    }
    const step = at + header_size + count * step_size;
    slots[step] = kind;
    slots[step + 1] = first;
    slots[step + 2] = second;
    slots[step + 3] = third;
    slots[step + 4] = fourth;
    slots[at + step_count] = count + 1;
    return true;
  }

  // Cycle `number` read out of its slot, or null if it is not kept: see
  // step_recorder.cycle().
  cycle(number) {
    const at = this.at(number);
    if (at < 0)
      return null;
    const slots = this.slots;
    const cycle = {
      number, b: null, b_cell: null, k: null, k_cell: null, reply: null, reply_cell: null,
      results: [null, null], calls: [[], []], steps: [],
      left_out: slots[at + left_out], finished: slots[at + finished] === 1,
      updates: slots[at + updates],
    };
    for (let i = 0; i < slots[at + step_count]; ++i) {
      const step = read_step(slots, at + header_size + i * step_size, cycle, this.texts);
      cycle.steps.push(step);
    }
    return cycle;
  }
}

// The step at `at` in `slots`, as an object; fills in what it tells of `cycle`.
function read_step(slots, at, cycle, texts) {
  const [kind, first, second, third, fourth] = slots.subarray(at, at + step_size);
  switch (kind) {
  case step_kind.refused:
    return { kind: 'refused', question: first, ...texts.get(second) };
  case step_kind.reply: {
    const [value_name, cell_name] = [['b', 'b_cell'], ['k', 'k_cell'], ['reply', 'reply_cell']][first];
    cycle[value_name] = third;
    cycle[cell_name] = second >>> 0;
    return { kind: 'reply', question: first, cell: second >>> 0, value: third };
  }
  case step_kind.set:
    return { kind: 'set', instruction: first, cell: second >>> 0, value: third };
  case step_kind.call: {
    const calls = cycle.calls[first];
    const call = { kind: 'call', instruction: first, call: calls.length, cell: second >>> 0,
                   before: third, after: fourth };
    calls.push(call);
    return call;
  }
  default:
    cycle.results[first] = second;
    return { kind: 'result', instruction: first, value: second };
  }
}

// Builds the cycles of one run from what the program tells, and keeps the
// last `keep`. A cycle begins when the program asks for B. `on_refused` is
// told of each reply refused, as { question, text, cut }.
export class step_recorder {
  constructor({ keep = 1000, on_refused = () => {} } = {}) {
    this.ring = new cycle_ring(keep);
    this.on_refused = on_refused;
    this.current = -1; // where the slot of the cycle under way starts, once one is
    this.asked = question.B; // the question the program is asking
    this.changes = 0; // steps told in the run: the view redraws when it moves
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

  // Cycle `number`, if it is kept, else null: an object with `number`; `b`
  // and `b_cell`, the value entered for B and the cell it was stored in;
  // `k` and `k_cell`, the same for K; `reply` and `reply_cell`, to the
  // continue question (each null until read); `results`, the two results
  // printed (null until printed); `calls`, the calls of c of each
  // instruction; `steps`, every step kept in the order the program made
  // them: { kind: 'refused', question, text, cut }, { kind: 'reply',
  // question, cell, value }, { kind: 'set', instruction, cell, value },
  // { kind: 'call', instruction, call, cell, before, after } or { kind:
  // 'result', instruction, value }; `left_out`, the refusals told and not
  // kept; `finished`, whether both results are printed; and `updates`, how
  // many steps it has been told.
  cycle(number) {
    return this.ring.cycle(number);
  }

  // The cycles kept, oldest first.
  kept() {
    const first = Math.max(1, this.count - this.ring.size + 1);
    return Array.from({ length: this.count - first + 1 }, (_, i) => this.cycle(first + i));
  }

  // The number of the last cycle whose results are both printed, or 0.
  last_finished() {
    for (let number = this.count; this.ring.at(number) >= 0; --number) {
      if (this.ring.slots[this.ring.at(number) + finished] === 1)
        return number;
    }
    return 0;
  }

  // The program took `bytes` of standard input.
  input(bytes) {
    this.keep_reply_bytes(this.last_piece, this.last_piece_at);
    this.last_piece = bytes;
    this.last_piece_at = this.taken;
    this.taken += bytes.length;
  }

  // The steps the program logged, in the order it made them: `steps`
  // holds five numbers for each, its kind (as the program numbers them)
  // and four that depend on it; `input_read` is how many bytes of input the
  // program had taken when it made them, from which where a reply ended is
  // told by the bytes it had not consumed. A step told before any cycle
  // began has none to go in, and is not kept. This runs a dozen times a
  // cycle, so it writes each step into its cycle's slot itself.
  told(steps, input_read) {
    const ring = this.ring;
    const slots = ring.slots;
    this.changes += steps.length / 5;
    for (let i = 0; i < steps.length; i += 5) {
      const kind = steps[i];
      if (kind === asking) {
        this.asked = steps[i + 1];
        if (this.asked === question.B)
          this.current = ring.begin();
        continue;
      }
      const at = this.current;
      if (at < 0)
        continue;
      let first = steps[i + 1];
      let second = steps[i + 2];
      let third = steps[i + 3];
      if (kind === step_kind.reply) {
        this.reply_ended(input_read - (third >>> 0));
        third = second;
        second = first;
        first = this.asked;
      } else if (kind === step_kind.set) {
        // The instruction that B is set for: the first, then the second.
        third = second;
        second = first;
        first = Math.min(1, slots[at + sets]++);
      } else if (kind === step_kind.call) {
        ring.add(at, kind, Math.max(0, Math.min(1, slots[at + sets] - 1)), first, second, third);
        continue;
      } else if (kind === step_kind.result) {
        if (first !== 1 && first !== 2)
          continue;
        --first;
        third = 0;
        if (first === 1)
          slots[at + finished] = 1;
      } else if (kind === step_kind.refused) {
        this.refused(at, input_read - (first >>> 0));
        continue;
      } else {
        continue; // a kind this page does not know
      }
      ring.add(at, kind, first, second, third, 0);
    }
  }

  // A reply refused, in the cycle at `at`, that ended at input position
  // `input_at`.
  refused(at, input_at) {
    const refusal = { question: this.asked, ...this.reply_text(input_at) };
    const number = this.ring.refusals++;
    if (this.ring.add(at, step_kind.refused, this.asked, number, 0, 0))
      this.ring.texts.set(number, { text: refusal.text, cut: refusal.cut });
    this.on_refused(refusal);
  }

  // Each step as the program tells it, one at a time (see told()).
  asking(asked) {
    this.told([asking, asked, 0, 0, 0], this.taken);
  }

  reply_stored(cell, value, input_at) {
    this.told([step_kind.reply, cell, value, this.taken - input_at, 0], this.taken);
  }

  reply_refused(input_at) {
    this.told([step_kind.refused, this.taken - input_at, 0, 0, 0], this.taken);
  }

  set(cell, value) {
    this.told([step_kind.set, cell, value, 0, 0], this.taken);
  }

  doubled(cell, before, after) {
    this.told([step_kind.call, cell, before, after, 0], this.taken);
  }

  printed(instruction, value) {
    this.told([step_kind.result, instruction, value, 0, 0], this.taken);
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
