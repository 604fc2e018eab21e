// The console of one run of the program in the page, as the WASI host uses
// it (see wasi_host.mjs): typed input queued for the program, its output
// handed to the page as text, turns that let the page draw, and the waits
// for input. It also passes on what the program tells of its steps, for
// the step view.

import { byte_queue } from './byte_queue.mjs';
import { after_next_frame } from './frames.mjs';

export class page_console {
  #decoders;
  #slice_ms;
  #slice_start;
  #step_log;
  #steps_failed;

  // `page`: told of the run as it goes:
  //   output(text, fd)   the program printed `text` on standard output (1) or error (2)
  //   waiting()          the program has started waiting for input
  //   took_input(bytes)  the program has taken `bytes` of input (a Uint8Array)
  // `read_size`: the most input handed over at a time; `slice_ms`: how long
  // the program may run before the page gets its turn again.
  constructor(page, { read_size, slice_ms }) {
    this.page = page;
    this.#slice_ms = slice_ms;
    this.input = new byte_queue(read_size);
    this.#decoders = [null, new TextDecoder(), new TextDecoder()];
    this.is_waiting = false;
    this.#slice_start = performance.now();
    this.bytes_read = 0; // of standard input, taken by the program
    this.memory = null; // the module's, once attached
    this.steps = null; // what the steps go to, once step_imports() named it
    this.#steps_failed = null;
    this.#step_log = null; // where the program's log of steps is in its memory
  }

  write(fd, bytes) {
    this.page.output(this.#decoders[fd].decode(bytes, { stream: true }), fd);
  }

  pause() {
    if (performance.now() - this.#slice_start < this.#slice_ms)
      return null;
    this.read_steps();
    return after_next_frame().then(() => {
      this.#slice_start = performance.now();
    });
  }

  input_awaited() {
    if (this.is_waiting)
      return;
    this.read_steps();
    this.is_waiting = true;
    this.page.waiting();
  }

  input_taken(bytes) {
    this.read_steps();
    this.bytes_read += bytes.length;
    if (this.is_waiting) { // a wait is not the program's running time
      this.is_waiting = false;
      this.#slice_start = performance.now();
    }
    this.page.took_input(bytes);
    if (this.steps !== null) {
      try {
        this.steps.input(bytes);
      } catch (error) {
        this.steps = null;
        this.#steps_failed(error);
      }
    }
  }

  // The module's memory, where the program keeps the log of its steps.
  attach(memory) {
    this.memory = memory;
  }

  // The functions the program imports to tell of its steps (module
  // "raddoppio"): where the log of the steps is in its memory, as it starts,
  // and that the log is full. The steps logged are passed on to
  // `steps.told()` (see step_recording.mjs) whenever the console reads the
  // log: as the program takes input (before it is counted, so that where a
  // reply ended can be told from the input the program has read and not
  // consumed), as it waits for input, as it lets the page draw, when the
  // log is full, and when the run has ended (read_steps()). Nothing `steps`
  // does can end the run: once it throws, the steps go nowhere and
  // `failed(error)` is told, once.
  step_imports(steps, failed) {
    this.steps = steps;
    this.#steps_failed = failed;
    return {
      log: (address) => {
        this.#step_log = address >>> 0;
      },
      full: () => this.read_steps(),
    };
  }

  // Passes the steps logged since the last read on to the step recorder, and
  // empties the log. The log, as the program keeps it: its count of steps,
  // how many of them ask for B, how many are replies refused, the steps it
  // has room for, then that many steps of five numbers each, then where each
  // reply refused is among them (see step_recorder.told()).
  read_steps() {
    if (this.#step_log === null || this.steps === null)
      return;
    const header = new Int32Array(this.memory.buffer, this.#step_log, 4);
    const [count, cycles, refused, room] = header;
    if (count === 0)
      return;
    const steps_at = this.#step_log + header.byteLength;
    try {
      this.steps.told(new Int32Array(this.memory.buffer, steps_at, count * 5), this.bytes_read, {
        cycles, refused: new Int32Array(this.memory.buffer, steps_at + room * 5 * 4, refused) });
    } catch (error) {
      this.steps = null;
      this.#steps_failed(error);
    }
    header.fill(0, 0, 3);
  }
}
