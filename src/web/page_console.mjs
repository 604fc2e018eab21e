// The console of one run of the program in the page, as the WASI host uses
// it (see wasi_host.mjs): typed input queued for the program, its output
// handed to the page as text, turns that let the page draw, and the waits
// for input. It also hands the steps the program logs to the step
// recorder (step_recording.mjs), for the step view.

import { byte_queue } from './byte_queue.mjs';
import { after_next_frame } from './frames.mjs';
import { capacity, header_fields, step_size } from './step_log.mjs';

// Where each field of the log's header is (see step_log.mjs).
const [count_field, capacity_field, step_size_field] =
  ['count', 'capacity', 'step_size'].map((name) => header_fields.indexOf(name));

export class page_console {
  #decoders;
  #log;
  #memory;
  #page;
  #recorder;
  #recorder_failed;
  #slice_ms;
  #slice_start;

  // `page`: told of the run as it goes:
  //   output(text, fd)   the program printed `text` on standard output (1) or error (2)
  //   waiting()          the program has started waiting for input
  //   took_input(bytes)  the program has taken `bytes` of input (a Uint8Array)
  // `read_size`: the most input handed over at a time; `slice_ms`: how long
  // the program may run before the page gets its turn again.
  constructor(page, { read_size, slice_ms }) {
    this.#page = page;
    this.#slice_ms = slice_ms;
    this.input = new byte_queue(read_size);
    this.#decoders = [null, new TextDecoder(), new TextDecoder()];
    this.is_waiting = false;
    this.#slice_start = performance.now();
    this.#memory = null; // the module's, once attached
    this.#recorder = null; // where the steps go, once step_imports() named it
    this.#recorder_failed = null;
    this.#log = null; // where the program's log of steps is in its memory
  }

  write(fd, bytes) {
    this.#page.output(this.#decoders[fd].decode(bytes, { stream: true }), fd);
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
    this.#page.waiting();
  }

  // The program has taken `bytes` of input. The steps it logged before are
  // recorded first: the recorder finds where a reply ended from the input
  // handed over before it (see step_recorder).
  input_taken(bytes) {
    this.read_steps();
    if (this.is_waiting) { // a wait is not the program's running time
      this.is_waiting = false;
      this.#slice_start = performance.now();
    }
    this.#page.took_input(bytes);
    this.#to_recorder((recorder) => recorder.input(bytes));
  }

  // The module's memory, where the program keeps the log of its steps.
  attach(memory) {
    this.#memory = memory;
  }

  // The functions the program imports to report its steps (module
  // "raddoppio"): where its log of steps is in its memory, as it starts,
  // and that the log is full. The steps logged go to `recorder.record()`
  // whenever the console reads the log: as the program takes input, waits
  // for input, lets the page draw, when the log is full, and when the run
  // has ended (read_steps()). Nothing the recorder does can end the run:
  // once it throws, the steps go nowhere and `failed(error)` is told, once;
  // so it is if the program lays its log out otherwise than step_log.mjs
  // says.
  step_imports(recorder, failed) {
    this.#recorder = recorder;
    this.#recorder_failed = failed;
    return {
      log: (address) => {
        this.#log = address >>> 0;
        this.#to_recorder(() => this.#check_layout());
      },
      full: () => this.read_steps(),
    };
  }

  // Passes the steps logged since the log was last read on to the
  // recorder, and empties the log.
  read_steps() {
    if (this.#log === null)
      return;
    this.#to_recorder((recorder) => {
      const header = this.#header();
      const count = header[count_field];
      if (count === 0)
        return;
      recorder.record(new Int32Array(this.#memory.buffer, this.#log + header.byteLength,
                                     count * step_size));
      header[count_field] = 0;
    });
  }

  #header() {
    return new Int32Array(this.#memory.buffer, this.#log, header_fields.length);
  }

  // Throws unless the program's log is laid out as the page reads it.
  #check_layout() {
    const header = this.#header();
    if (header[capacity_field] !== capacity || header[step_size_field] !== step_size) {
      throw new Error(`the program logs ${header[capacity_field]} steps of ` +
                      `${header[step_size_field]} numbers; the page reads ${capacity} of ` +
                      `${step_size}`);
    }
  }

  // Runs `work` on the recorder while there is one; if it throws, the
  // recorder is told nothing more.
  #to_recorder(work) {
    if (this.#recorder === null)
      return;
    try {
      work(this.#recorder);
    } catch (error) {
      this.#recorder = null;
      this.#recorder_failed(error);
    }
  }
}
