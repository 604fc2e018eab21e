// The console of one run of the program in the page, as the WASI host uses
// it (see wasi_host.mjs): typed input queued for the program, its output
// handed to the page as text, turns that let the page draw, and the waits
// for input. It also places what the program tells of its steps in its
// streams, for the step view.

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
    this.bytes_written = 0; // to standard output
  }

  write(fd, bytes) {
    if (fd === 1)
      this.bytes_written += bytes.length;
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
  }

  // The functions the program imports to tell of its steps (module
  // "raddoppio"), passed on to `steps` with where each step happened: after
  // `input_at` bytes of standard input consumed and `output_at` bytes of
  // standard output printed. The program tells what it holds back: input
  // read and not yet consumed, output printed and not yet written.
  step_imports(steps) {
    const output_at = (pending) => this.bytes_written + (pending >>> 0);
    const input_at = (pending) => this.bytes_read - (pending >>> 0);
    return {
      doubled: (cell, before, after, output_pending) =>
        steps.doubled(cell >>> 0, before, after, output_at(output_pending)),
      reply_stored: (cell, value, input_pending, output_pending) =>
        steps.reply_stored(cell >>> 0, value, input_at(input_pending), output_at(output_pending)),
      reply_refused: (input_pending, output_pending) =>
        steps.reply_refused(input_at(input_pending), output_at(output_pending)),
    };
  }
}
