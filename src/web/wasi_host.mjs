// Runs a WASI command (preview 1) on a console of the caller's, in a page or
// in Node: the standard streams are the console's, and a read of standard
// input may wait for it. The module must have been instrumented by Binaryen's
// Asyncify for its fd_read and poll_oneoff imports: a wait unwinds the
// module's stack, awaits the console, and rewinds the stack to go on.
//
// The console is an object with:
//   input        standard input, with these methods (terminal.mjs's
//                line_input has them):
//     take(max)  the bytes to hand over now, at most `max`, as a
//                Uint8Array; an empty one at the end of input; null when the
//                program must wait for input
//     wait()     a promise settled when input comes or ends
//     ready()    whether input is held that the program has not taken
//     ended()    whether input has ended (nothing more will come)
//   write(fd, bytes)  output for standard output (1) or standard error (2)
//   pause()      a promise to await, or null: lets the caller's other work
//                run when the program has kept it waiting for long enough
//   waiting(on)  told when the program starts waiting for input (true), and
//                each time it has taken input (false)

const errno = Object.freeze({ success: 0, badf: 8, nosys: 52 });

const filetype_character_device = 2;
const rights = Object.freeze({
  fd_read: 1n << 1n,
  fd_write: 1n << 6n,
  poll_fd_readwrite: 1n << 27n,
});
const eventtype = Object.freeze({ clock: 0, fd_read: 1, fd_write: 2 });
const subscription_size = 48;
const event_size = 32;

// Asyncify's states, as asyncify_get_state() gives them.
const unwinding = 1;
const rewinding = 2;

// Bytes kept for the module's stack while it is unwound: the program's calls
// down to a read are a few hundred bytes; a page leaves room to spare.
const page_size = 65536;

// Ends a run of the program: thrown by proc_exit through the module's frames.
class program_exit extends Error {
  constructor(status) {
    super(`exit ${status}`);
    this.status = status;
  }
}

// Runs `module` (a compiled WebAssembly.Module) on `console`. Resolves with
// the program's exit status; rejects if the module traps or is not a WASI
// command made for this.
export async function run_wasi_program(module, console) {
  const host = new wasi_host(console);
  const instance = await WebAssembly.instantiate(module, host.imports(module));
  return host.run(instance);
}

class wasi_host {
  constructor(console) {
    this.console = console;
    this.instance = null;
    this.memory = null;
    this.data = 0;
    this.pending = null; // what an unwound module waits for
    this.output_closed = false;
    this.poll_deadline = null; // of a poll that waits
  }

  // The module's imports: those of WASI it uses, and for any other one it
  // names, a function that answers ENOSYS.
  imports(module) {
    const wasi = {
      fd_read: (...args) => this.fd_read(...args),
      fd_write: (...args) => this.fd_write(...args),
      fd_fdstat_get: (...args) => this.fd_fdstat_get(...args),
      fd_close: (fd) => this.fd_close(fd),
      poll_oneoff: (...args) => this.poll_oneoff(...args),
      proc_exit: (status) => {
        throw new program_exit(status);
      },
    };
    const imports = {};
    for (const { module: name, name: field, kind } of WebAssembly.Module.imports(module)) {
      if (kind !== 'function')
        continue;
      imports[name] ??= {};
      const provided = name === 'wasi_snapshot_preview1' ? wasi[field] : undefined;
      imports[name][field] = provided ?? (() => errno.nosys);
    }
    return imports;
  }

  async run(instance) {
    this.instance = instance;
    this.memory = instance.exports.memory;
    const exports = instance.exports;
    // The unwound stack goes in a page of its own, after the program's
    // memory, which the program never grows into: it allocates nothing.
    this.data = this.memory.grow(1) * page_size;
    const words = new Int32Array(this.memory.buffer, this.data, 2);
    words[0] = this.data + 8;
    words[1] = this.data + page_size;

    for (;;) {
      try {
        exports._start();
      } catch (error) {
        if (error instanceof program_exit)
          return error.status;
        throw error;
      }
      if (exports.asyncify_get_state() !== unwinding)
        return 0; // main returned without calling exit
      exports.asyncify_stop_unwind();
      await this.pending;
      this.pending = null;
      exports.asyncify_start_rewind(this.data);
    }
  }

  view() {
    return new DataView(this.memory.buffer);
  }

  // Unwinds the module until `promise` settles; the import that calls this
  // is called again once the module has been rewound.
  suspend(promise) {
    const words = new Int32Array(this.memory.buffer, this.data, 2);
    words[0] = this.data + 8;
    this.pending = promise;
    this.instance.exports.asyncify_start_unwind(this.data);
  }

  // Whether this call of an import is the one made again after a rewind.
  resuming() {
    const exports = this.instance.exports;
    if (exports.asyncify_get_state() !== rewinding)
      return false;
    exports.asyncify_stop_rewind();
    return true;
  }

  // The buffers of an iovec array: [address, length] pairs.
  *buffers(iovs, count) {
    const view = this.view();
    for (let i = 0; i < count; ++i)
      yield [view.getUint32(iovs + 8 * i, true), view.getUint32(iovs + 8 * i + 4, true)];
  }

  fd_read(fd, iovs, iovs_len, nread) {
    const resumed = this.resuming();
    if (fd !== 0)
      return errno.badf;
    let room = 0;
    for (const [, length] of this.buffers(iovs, iovs_len))
      room += length;
    if (room === 0) {
      this.view().setUint32(nread, 0, true);
      return errno.success;
    }
    const pause = resumed ? null : this.console.pause();
    if (pause !== null) {
      this.suspend(pause);
      return errno.success; // not seen: the module unwinds
    }
    const bytes = this.console.input.take(room);
    if (bytes === null) {
      this.console.waiting(true);
      this.suspend(this.console.input.wait());
      return errno.success;
    }
    this.console.waiting(false);
    let done = 0;
    for (const [address, length] of this.buffers(iovs, iovs_len)) {
      if (done === bytes.length)
        break;
      const piece = bytes.subarray(done, done + length);
      new Uint8Array(this.memory.buffer, address, piece.length).set(piece);
      done += piece.length;
    }
    this.view().setUint32(nread, done, true);
    return errno.success;
  }

  fd_write(fd, iovs, iovs_len, nwritten) {
    if ((fd !== 1 && fd !== 2) || (fd === 1 && this.output_closed))
      return errno.badf;
    let written = 0;
    for (const [address, length] of this.buffers(iovs, iovs_len)) {
      if (length === 0)
        continue;
      // A copy: the module's memory is reused as soon as this returns.
      this.console.write(fd, new Uint8Array(this.memory.buffer, address, length).slice());
      written += length;
    }
    this.view().setUint32(nwritten, written, true);
    return errno.success;
  }

  // The standard streams are a terminal: a character device that cannot
  // seek, as isatty() asks.
  fd_fdstat_get(fd, stat) {
    if (fd < 0 || fd > 2)
      return errno.badf;
    const view = this.view();
    const base = fd === 0 ? rights.fd_read : rights.fd_write;
    view.setUint8(stat, filetype_character_device);
    view.setUint16(stat + 2, 0, true);
    view.setBigUint64(stat + 8, base | rights.poll_fd_readwrite, true);
    view.setBigUint64(stat + 16, 0n, true);
    return errno.success;
  }

  // Closing standard output cannot fail here: everything written was
  // handed over as it was written.
  fd_close(fd) {
    if (fd < 0 || fd > 2)
      return errno.badf;
    if (fd === 1)
      this.output_closed = true;
    return errno.success;
  }

  // Input counts as ready while the console holds bytes the program has not
  // taken; output is always ready. When no event is ready, a clock with no
  // time left fires at once; otherwise the program waits for input, for its
  // end, or for the clock.
  poll_oneoff(subscriptions, events, count, nevents) {
    const resumed = this.resuming();
    const view = this.view();
    const now = performance.now();
    let deadline = Infinity;
    for (let i = 0; i < count; ++i) {
      const at = subscriptions + i * subscription_size;
      if (view.getUint8(at + 8) !== eventtype.clock)
        continue;
      const absolute = (view.getUint16(at + 40, true) & 1) !== 0;
      const timeout = absolute ? 0 : Number(view.getBigUint64(at + 24, true)) / 1e6; // ms
      deadline = Math.min(deadline, now + timeout);
    }
    if (resumed && this.poll_deadline !== null)
      deadline = this.poll_deadline; // the wait's own, not one counted again
    const blocking = deadline > now;

    const fired = [];
    for (let i = 0; i < count; ++i) {
      const at = subscriptions + i * subscription_size;
      const userdata = view.getBigUint64(at, true);
      const type = view.getUint8(at + 8);
      const fd = view.getUint32(at + 16, true);
      if (type === eventtype.clock)
        continue;
      if (fd > 2 || (type === eventtype.fd_read && fd !== 0) ||
          (type === eventtype.fd_write && fd === 0))
        fired.push({ userdata, type, error: errno.badf });
      else if (type === eventtype.fd_write)
        fired.push({ userdata, type, error: errno.success });
      else if (this.console.input.ready() || (blocking && this.console.input.ended()))
        fired.push({ userdata, type, error: errno.success });
    }
    if (fired.length === 0 && blocking) {
      this.poll_deadline = deadline;
      const wake = [this.console.input.wait()];
      if (deadline !== Infinity)
        wake.push(new Promise((resolve) => setTimeout(resolve, deadline - now)));
      this.suspend(Promise.race(wake));
      return errno.success; // not seen: the module unwinds
    }
    this.poll_deadline = null;
    if (fired.length === 0) {
      for (let i = 0; i < count; ++i) {
        const at = subscriptions + i * subscription_size;
        if (view.getUint8(at + 8) === eventtype.clock)
          fired.push({ userdata: view.getBigUint64(at, true), type: eventtype.clock,
                       error: errno.success });
      }
    }
    fired.forEach((event, i) => {
      const at = events + i * event_size;
      new Uint8Array(this.memory.buffer, at, event_size).fill(0);
      view.setBigUint64(at, event.userdata, true);
      view.setUint16(at + 8, event.error, true);
      view.setUint8(at + 10, event.type);
    });
    view.setUint32(nevents, fired.length, true);
    return errno.success;
  }
}
