// The console of one run of the program in the page, as the WASI host uses
// it (see wasi_host.mjs): typed input queued for the program, its output
// handed to the page as text, turns that let the page draw, and the waits
// for input. It also passes on what the program tells of its steps, for
// the step view.

import { byte_queue } from './byte_queue.mjs';
import { after_next_frame } from './frames.mjs';

export class page_console {
  // `page`: told of the run as it goes:
  //   output(text, fd)   the program printed `text` on standard output (1) or error (2)
  //   waiting()          the program has started waiting for input
  //   took_input(bytes)  the program has taken `bytes` of input (a Uint8Array)
  // `read_size`: the most input handed over at a time; `slice_ms`: how long
  // the program may run before the page gets its turn again.
  constructor(page, { read_size, slice_ms }) {
    this.page = page;
    this.slice_ms = slice_ms;
    this.input = new byte_queue(read_size);
    this.decoders = [null, new TextDecoder(), new TextDecoder()];
    this.is_waiting = false;
    this.slice_start = performance.now();
    this.bytes_read = 0; // of standard input, taken by the program
    this.step_input = null; // the step recorder's, once step_imports() gave it
  }

  write(fd, bytes) {
    this.page.output(this.decoders[fd].decode(bytes, { stream: true }), fd);
  }

  pause() {
    if (performance.now() - this.slice_start < this.slice_ms)
      return null;
    return after_next_frame().then(() => {
      this.slice_start = performance.now();
    });
  }

  input_awaited() {
    if (this.is_waiting)
      return;
    this.is_waiting = true;
    this.page.waiting();
  }

  input_taken(bytes) {
    this.bytes_read += bytes.length;
    if (this.is_waiting) { // a wait is not the program's running time
      this.is_waiting = false;
      this.slice_start = performance.now();
    }
    this.page.took_input(bytes);
    this.step_input?.(bytes);
  }

  // The functions the program imports to tell of its steps (module
  // "raddoppio"), passed on to `steps` in the order the program calls them,
  // with the input it takes (see step_recording.mjs). The program tells
  // where a reply ended by the input it has read and not yet consumed; the
  // console, which counts the bytes it gave, makes that a position. Nothing
  // `steps` does can end the run: once it throws, the steps go nowhere and
  // `failed(error)` is told, once.
  step_imports(steps, failed) {
    let working = true;
    const stop = (error) => {
      working = false;
      this.step_input = null;
      failed(error);
    };
    const input_at = (pending) => this.bytes_read - (pending >>> 0);
    // Each import in a function of its own, without a spread of its
    // arguments: they are called a dozen times a cycle.
    const guarded = (tell) => (first, second, third) => {
      if (!working)
        return;
      try {
        tell(first, second, third);
      } catch (error) {
        stop(error);
      }
    };
    this.step_input = guarded((bytes) => steps.input(bytes));
    return {
      asking: guarded((asked) => steps.asking(asked)),
      reply_stored: guarded((cell, value, pending) =>
        steps.reply_stored(cell >>> 0, value, input_at(pending))),
      reply_refused: guarded((pending) => steps.reply_refused(input_at(pending))),
      set: guarded((cell, value) => steps.set(cell >>> 0, value)),
      doubled: guarded((cell, before, after) => steps.doubled(cell >>> 0, before, after)),
      printed: guarded((instruction, value) => steps.printed(instruction, value)),
    };
  }
}
