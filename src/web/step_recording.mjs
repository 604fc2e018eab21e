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
// Steps told and not yet written into cycles that are kept, for each cycle
// kept: five times the steps of a cycle, so that a long paste is written
// into cycles only once in five times the cycles kept.
const pending_per_cycle = 64;

// The last cycles of a run, each in a slot of a ring of numbers, so that a
// run of any length makes no object per cycle.
class cycle_ring {
  constructor(size) {
    this.size = size;
    this.slots = new Int32Array(size * slot_size);
    this.count = 0; // cycles begun
    this.texts = new Map(); // the text of each refusal kept, by its number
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
  case step_kind.refused: {
    const { text, cut } = texts.get(second);
    return { kind: 'refused', question: first, text, cut };
  }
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

// What the program tells of `steps` (five numbers each, as told()) with
// them: how many of them ask for B, each the start of a cycle, and the
// number in `steps` of each reply refused.
function find_marks(steps) {
  const refused = [];
  let cycles = 0;
  for (let i = 0; i < steps.length; i += step_size) {
    if (asks_for_b(steps, i))
      ++cycles;
    else if (steps[i] === step_kind.refused)
      refused.push(i / step_size);
  }
  return { cycles, refused };
}

// Whether the step at `i` in `steps` asks for B.
function asks_for_b(steps, i) {
  return steps[i] === asking && steps[i + 1] === question.B;
}

// Where, in `steps`, the last step of `kind` before `end` and at or after
// `from` starts, or -1.
function last_of_kind(steps, kind, from, end) {
  for (let i = end - step_size; i >= from; i -= step_size) {
    if (steps[i] === kind)
      return i;
  }
  return -1;
}

// Builds the cycles of one run from what the program tells, and keeps the
// last `keep`. A cycle begins when the program asks for B. `on_refused` is
// told of each reply refused, as { question, text, cut }, as it is told.
//
// A long paste makes a dozen steps a cycle, faster than the page could
// write each into a cycle as it comes, and all but the last cycles would be
// overwritten unread. So the steps told are kept as they come, in one
// copy, and written into their cycles only when a cycle is read. When the
// copy is full, the steps of cycles older than the last `keep` go
// unwritten; only if it is still full are the others written. As the
// steps come, the recorder only counts the cycles begun and takes each
// refused reply's text from the input, which is not kept.
export class step_recorder {
  #begun = 0; // cycles begun in the run
  #asked = question.B; // the question the program is asking
  #steps_told = 0; // in the run
  #refusals = 0; // replies refused in the run
  #last_asks_for_b = false; // whether the last step told asks for B
  // The steps told and not yet written into cycles, five numbers each: the
  // last of those told so far (see kept_from()).
  #pending;
  #pending_length = 0; // numbers
  // Writing into cycles: the slot of the cycle being written, once one
  // is, the question asked, and the number of the next refusal.
  #current = -1;
  #writing_asked = question.B;
  #next_refusal = 0;
  // Input, for showing a reply refused: the last piece taken, where the
  // reply being read starts, and its first bytes that were in pieces
  // before the last (the blanks before it skipped).
  #last_piece = new Uint8Array(0);
  #last_piece_at = 0;
  #reply_from = 0;
  #reply_head = new Uint8Array(refused_bytes + 1); // one more tells a cut
  #reply_head_length = 0;

  constructor({ keep = 1000, on_refused = () => {} } = {}) {
    this.ring = new cycle_ring(keep);
    this.on_refused = on_refused;
    this.changes = 0; // steps told in the run: the view redraws when it moves
    this.taken = 0; // bytes of input the program has taken
    this.#pending = new Int32Array(keep * pending_per_cycle * step_size);
  }

  // Cycles begun in the run.
  get count() {
    return this.#begun;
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
    this.#settle();
    return this.ring.cycle(number);
  }

  // The cycles kept, oldest first.
  kept() {
    this.#settle();
    const first = Math.max(1, this.count - this.ring.size + 1);
    return Array.from({ length: this.count - first + 1 }, (_, i) => this.cycle(first + i));
  }

  // Cycles begun, not counting the last if nothing of it is told yet but
  // that B is asked for.
  begun_with_steps() {
    return this.#begun - (this.#last_asks_for_b ? 1 : 0);
  }

  // The number of the last cycle kept whose results are both printed, or 0.
  // Looked for first among the steps not yet written, from the last, so
  // that the count shown while a paste runs writes none.
  last_finished() {
    const pending = this.#pending;
    const oldest = Math.max(1, this.#begun - this.ring.size + 1); // of those kept
    let number = this.#begun;
    for (let i = this.#pending_length - step_size; i >= 0; i -= step_size) {
      if (pending[i] === step_kind.result && pending[i + 1] === 2)
        return number;
      if (asks_for_b(pending, i) && --number < oldest)
        return 0;
    }
    this.#settle();
    for (let number = this.count; this.ring.at(number) >= 0; --number) {
      if (this.ring.slots[this.ring.at(number) + finished] === 1)
        return number;
    }
    return 0;
  }

  // The program took `bytes` of standard input.
  input(bytes) {
    this.#keep_reply_bytes(this.#last_piece, this.#last_piece_at);
    this.#last_piece = bytes;
    this.#last_piece_at = this.taken;
    this.taken += bytes.length;
  }

  // The steps the program logged, in the order it made them: `steps`
  // holds five numbers for each, its kind (as the program numbers them)
  // and four that depend on it; `input_read` is how many bytes of input the
  // program had taken when it made them, from which where a reply ended is
  // told by the bytes it had not consumed. `marks`, if given, is what the
  // program tells with them: { cycles, refused }, how many of them ask for
  // B and the number in `steps` of each reply refused, in order; then the
  // other steps are only kept as they are. A step told before any cycle
  // began has none to go in, and is not kept. `steps` and `marks` are read
  // only during the call.
  told(steps, input_read, marks = find_marks(steps)) {
    this.changes += steps.length / step_size;
    let replies_from = 0; // where the replies not yet accounted for start in `steps`
    for (const number of marks.refused) {
      const i = number * step_size;
      this.#account_for_replies(steps, replies_from, i, input_read);
      replies_from = i + step_size;
      this.#refused(input_read - (steps[i + 1] >>> 0), this.#steps_told + number);
    }
    this.#account_for_replies(steps, replies_from, steps.length, input_read);
    this.#begun += marks.cycles;
    if (steps.length > 0)
      this.#last_asks_for_b = asks_for_b(steps, steps.length - step_size);
    this.#keep_told(steps);
    this.#steps_told += steps.length / step_size;
  }

  // Of the steps from `from` to `end` in `steps`: the question asked last,
  // and where the last reply stored ended, if they hold any.
  #account_for_replies(steps, from, end, input_read) {
    const asked_at = last_of_kind(steps, asking, from, end);
    if (asked_at >= 0)
      this.#asked = steps[asked_at + 1];
    const stored_at = last_of_kind(steps, step_kind.reply, from, end);
    if (stored_at >= 0)
      this.#reply_ended(input_read - (steps[stored_at + 3] >>> 0));
  }

  // Keeps `steps` to write into cycles later: after the steps of cycles
  // too old to be kept go, if there is no room for them, and once those
  // kept are written, if there is still none.
  #keep_told(steps) {
    let from = 0;
    if (this.#pending_length + steps.length > this.#pending.length)
      from = this.#drop_old(steps);
    if (this.#pending_length + steps.length - from > this.#pending.length) {
      this.#write_pending();
      this.#write(steps, from, steps.length);
      return;
    }
    this.#pending.set(from === 0 ? steps : steps.subarray(from), this.#pending_length);
    this.#pending_length += steps.length - from;
  }

  // Drops the steps kept that belong to cycles too old to be kept, and
  // returns where in `steps`, about to be kept, those to keep start.
  #drop_old(steps) {
    const first_kept = this.#begun - this.ring.size + 1;
    if (first_kept <= this.ring.count + 1)
      return 0; // none are older than those kept
    const start = this.#start_of(first_kept, steps);
    // Writing goes on from the first kept cycle's beginning, where the steps
    // kept now start; the texts of the replies refused before it go.
    this.ring.count = first_kept - 1;
    this.#next_refusal = this.#refusals;
    for (const [number, { at }] of this.ring.texts) {
      if (at >= start) {
        this.#next_refusal = number;
        break;
      }
      this.ring.texts.delete(number);
    }
    const dropped = (start - this.#kept_from()) * step_size;
    if (dropped >= this.#pending_length) { // it starts among the steps about to be kept
      this.#pending_length = 0;
      return (start - this.#steps_told) * step_size;
    }
    this.#pending.copyWithin(0, dropped, this.#pending_length);
    this.#pending_length -= dropped;
    return 0;
  }

  // Where the steps kept unread start among the steps told: they are the
  // last told before the steps being told now.
  #kept_from() {
    return this.#steps_told - this.#pending_length / step_size;
  }

  // Where cycle `number`, not yet written, starts among the steps told: in
  // those kept, or in `steps`, about to be kept.
  #start_of(number, steps) {
    let left = this.#begun - number + 1; // cycles to go back over, from the last
    for (let i = steps.length - step_size; i >= 0; i -= step_size) {
      if (asks_for_b(steps, i) && --left === 0)
        return this.#steps_told + i / step_size;
    }
    for (let i = this.#pending_length - step_size; i >= 0; i -= step_size) {
      if (asks_for_b(this.#pending, i) && --left === 0)
        return this.#kept_from() + i / step_size;
    }
    return this.#kept_from(); // not reached: the cycles not written start in these
  }

  // Writes into their cycles the steps kept of those told, first dropping
  // those of cycles too old to be kept.
  #settle() {
    if (this.#pending_length === 0)
      return;
    this.#drop_old(this.#pending.subarray(0, 0));
    this.#write_pending();
  }

  #write_pending() {
    this.#write(this.#pending, 0, this.#pending_length);
    this.#pending_length = 0;
  }

  // Writes the steps from `from` to `end` in `steps` into their cycles'
  // slots. This runs for every step of the cycles kept, so it writes each
  // step into its slot itself.
  #write(steps, from, end) {
    const ring = this.ring;
    const slots = ring.slots;
    for (let i = from; i < end; i += step_size) {
      const kind = steps[i];
      if (kind === asking) {
        this.#writing_asked = steps[i + 1];
        if (this.#writing_asked === question.B)
          this.#current = ring.begin();
        continue;
      }
      const at = this.#current;
      if (at < 0) {
        if (kind === step_kind.refused) // a reply refused before any cycle: not kept
          ring.texts.delete(this.#next_refusal++);
        continue;
      }
      let first = steps[i + 1];
      let second = steps[i + 2];
      let third = steps[i + 3];
      if (kind === step_kind.reply) {
        third = second;
        second = first;
        first = this.#writing_asked;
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
        const number = this.#next_refusal++;
        if (!ring.add(at, kind, this.#writing_asked, number, 0, 0))
          ring.texts.delete(number);
        continue;
      } else {
        continue; // a kind this page does not know
      }
      ring.add(at, kind, first, second, third, 0);
    }
  }

  // A reply refused, the question asked, that ended at input position
  // `input_at`; told as step `at` of the run.
  #refused(input_at, at) {
    const refusal = { question: this.#asked, ...this.#reply_text(input_at) };
    this.ring.texts.set(this.#refusals++, { text: refusal.text, cut: refusal.cut, at });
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
  #keep_reply_bytes(bytes, at, until = at + bytes.length) {
    const head = this.#reply_head;
    const end = Math.min(bytes.length, until - at);
    for (let from = Math.max(0, this.#reply_from - at);
      from < end && this.#reply_head_length < head.length; ++from) {
      if (this.#reply_head_length > 0 || !is_space(bytes[from]))
        head[this.#reply_head_length++] = bytes[from];
    }
  }

  // The text of the reply that ended at input position `input_at`: from the
  // end of the reply before, without the blanks around it; the first bytes
  // only of a long one (`cut`).
  #reply_text(input_at) {
    this.#keep_reply_bytes(this.#last_piece, this.#last_piece_at, input_at);
    const cut = this.#reply_head_length > refused_bytes;
    const bytes = this.#reply_head.subarray(0, Math.min(this.#reply_head_length, refused_bytes));
    // A character cut at the end is left out, as a stream decoder leaves it.
    const text = new TextDecoder().decode(bytes, { stream: true }).trim();
    this.#reply_ended(input_at);
    return { text, cut };
  }

  // A reply ended at input position `input_at`: the next one starts there.
  #reply_ended(input_at) {
    this.#reply_from = input_at;
    this.#reply_head_length = 0;
  }
}
