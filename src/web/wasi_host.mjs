// Runs a WASI command (preview 1) on a console of the caller's, in a page or
// in Node: the standard streams are the console's, and a read of standard
// input may wait for it. The module must have been instrumented by Binaryen's
// Asyncify for its fd_read and poll_oneoff imports: a wait unwinds the
// module's stack, awaits the console, and rewinds the stack to go on.
//
// The program gets one argument, its name, no environment and no
// directories. Functions of other import modules may be given beside the
// console. A module that imports anything else is refused before it runs,
// with the names of what it would miss.
//
// The standard streams are descriptors 0, 1 and 2; once closed, a read, a
// write, a description or a poll of one is EBADF. An address or a buffer
// that does not lie in the module's memory is EFAULT, and the call does
// nothing else.
//
// The console is an object with:
//   input        standard input, with these methods (byte_queue.mjs's
//                byte_queue has them):
//     take(max)  the bytes to hand over now, at most `max`, as a
//                Uint8Array; an empty one at the end of input; null when the
//                program must wait for input
//     wait()     a promise settled when input comes or ends
//     ready()    whether input is held that the program has not taken
//     ended()    whether input has ended (nothing more will come)
//     size       how many bytes it holds that the program has not taken
//   write(fd, bytes)  output for standard output (1) or standard error (2):
//                a view of the program's memory, which holds those bytes
//                only until write returns
//   pause()      a promise to await, or null: lets the caller's other work
//                run when the program has kept it waiting for long enough
//   input_awaited()     told when the program finds no input and waits
//                for it: in a read of standard input, or in a poll that
//                waits for standard input (perhaps with clocks)
//   input_taken(bytes)  told each time the program has taken input: the
//                bytes that take() gave
//   attach(memory)      if the console has it: told of the module's memory
//                (a WebAssembly.Memory) before the module runs

const errno = Object.freeze({ success: 0, badf: 8, fault: 21, inval: 28 });

// The program's one argument, as the C string it gets.
const program_name = new TextEncoder().encode('raddoppio\0');

const filetype_character_device = 2;
const rights = Object.freeze({
  fd_read: 1n << 1n,
  fd_write: 1n << 6n,
  poll_fd_readwrite: 1n << 27n,
});
const eventtype = Object.freeze({ clock: 0, fd_read: 1, fd_write: 2 });
const clockid = Object.freeze({ realtime: 0, monotonic: 1 });
const subclockflags_abstime = 1;
const eventrwflags_hangup = 1;
const subscription_size = 48;
const event_size = 32;
const fdstat_size = 24;
const iovec_size = 8;

// The longest delay setTimeout takes; a longer one fires at once. Longer
// waits are made of waits this long.
const longest_timeout_ms = 2 ** 31 - 1;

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

// Instantiates `module` (a compiled WebAssembly.Module) on `console`, with
// `other_imports`, the functions of other import modules by module and name
// (as { module: { name: function } }). Resolves with the instance and
// `run()`, which runs it and resolves with its exit status. Rejects, naming
// them, if the module imports anything this host and `other_imports` do not
// provide.
export async function instantiate_wasi_program(module, console, other_imports = {}) {
  const host = new wasi_host(console);
  const instance = await WebAssembly.instantiate(module, host.imports(module, other_imports));
  return { instance, run: () => host.run(instance) };
}

// Runs `module` on `console`, with `other_imports`. Resolves with the
// program's exit status; rejects if the module is refused (see above) or
// traps.
export async function run_wasi_program(module, console, other_imports = {}) {
  return (await instantiate_wasi_program(module, console, other_imports)).run();
}

class wasi_host {
  #closed;
  #console;
  #data;
  #instance;
  #memory;
  #pending;
  #poll_started;

  constructor(console) {
    this.#console = console;
    this.#instance = null;
    this.#memory = null;
    this.#data = 0;
    this.#pending = null; // what an unwound module waits for
    this.#closed = new Set(); // the standard streams closed
    this.#poll_started = null; // when a poll that waits was first called
  }

  // The WASI calls this host provides, with `other_imports`, for the
  // module's imports. Throws, naming them, if the module imports anything
  // else.
  imports(module, other_imports) {
    const wasi = {
      args_get: (...args) => this.#args_get(...args),
      args_sizes_get: (...args) => this.#args_sizes_get(...args),
      environ_get: () => errno.success,
      environ_sizes_get: (...args) => this.#environ_sizes_get(...args),
      fd_close: (fd) => this.#fd_close(fd),
      fd_fdstat_get: (...args) => this.#fd_fdstat_get(...args),
      fd_prestat_get: () => errno.badf, // no directories are opened to the program
      fd_read: (...args) => this.#fd_read(...args),
      fd_write: (...args) => this.#fd_write(...args),
      poll_oneoff: (...args) => this.#poll_oneoff(...args),
      proc_exit: (status) => {
        throw new program_exit(status >>> 0);
      },
    };
    const provided = { ...other_imports, wasi_snapshot_preview1: wasi };
    const missing = [];
    for (const { module: name, name: field, kind } of WebAssembly.Module.imports(module)) {
      const functions = Object.prototype.hasOwnProperty.call(provided, name) ? provided[name] : {};
      if (kind !== 'function' || !Object.prototype.hasOwnProperty.call(functions, field) ||
          typeof functions[field] !== 'function')
        missing.push(`${name}.${field}`);
    }
    if (missing.length > 0)
      throw new Error(`the program needs what this page does not provide: ${missing.join(', ')}`);
    return provided;
  }

  async run(instance) {
    this.#instance = instance;
    this.#memory = instance.exports.memory;
    this.#console.attach?.(this.#memory);
    const exports = instance.exports;
    // The unwound stack goes in a page of its own, after the program's
    // memory, which the program never grows into: it allocates nothing.
    // Its end is set here, its start at each unwind.
    this.#data = this.#memory.grow(1) * page_size;
    new Int32Array(this.#memory.buffer, this.#data, 2)[1] = this.#data + page_size;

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
      await this.#pending;
      this.#pending = null;
      exports.asyncify_start_rewind(this.#data);
    }
  }

  #view() {
    return new DataView(this.#memory.buffer);
  }

  // Whether the `size` bytes at `address` lie in the module's memory.
  #in_memory(address, size) {
    return address + size <= this.#memory.buffer.byteLength;
  }

  // Whether `fd` is a standard stream still open.
  #is_open(fd) {
    return fd >= 0 && fd <= 2 && !this.#closed.has(fd);
  }

  // Unwinds the module until `promise` settles; the import that calls this
  // is called again once the module has been rewound.
  #suspend(promise) {
    const words = new Int32Array(this.#memory.buffer, this.#data, 2);
    words[0] = this.#data + 8;
    this.#pending = promise;
    this.#instance.exports.asyncify_start_unwind(this.#data);
  }

  // Whether this call of an import is the one made again after a rewind.
  #resuming() {
    const exports = this.#instance.exports;
    if (exports.asyncify_get_state() !== rewinding)
      return false;
    exports.asyncify_stop_rewind();
    return true;
  }

  #args_sizes_get(count, size) {
    count >>>= 0;
    size >>>= 0;
    if (!this.#in_memory(count, 4) || !this.#in_memory(size, 4))
      return errno.fault;
    this.#view().setUint32(count, 1, true);
    this.#view().setUint32(size, program_name.length, true);
    return errno.success;
  }

  #args_get(pointers, buffer) {
    pointers >>>= 0;
    buffer >>>= 0;
    if (!this.#in_memory(pointers, 4) || !this.#in_memory(buffer, program_name.length))
      return errno.fault;
    new Uint8Array(this.#memory.buffer, buffer, program_name.length).set(program_name);
    this.#view().setUint32(pointers, buffer, true);
    return errno.success;
  }

  #environ_sizes_get(count, size) {
    count >>>= 0;
    size >>>= 0;
    if (!this.#in_memory(count, 4) || !this.#in_memory(size, 4))
      return errno.fault;
    this.#view().setUint32(count, 0, true);
    this.#view().setUint32(size, 0, true);
    return errno.success;
  }

  // The buffers of the iovec array of `count` at `iovs`, as [address, length]
  // pairs; null if the array or a buffer does not lie in memory.
  #buffers(iovs, count) {
    if (!this.#in_memory(iovs, iovec_size * count))
      return null;
    const view = this.#view();
    const list = [];
    for (let at = iovs; at < iovs + iovec_size * count; at += iovec_size) {
      const buffer = [view.getUint32(at, true), view.getUint32(at + 4, true)];
      if (!this.#in_memory(...buffer))
        return null;
      list.push(buffer);
    }
    return list;
  }

  #fd_read(fd, iovs, iovs_len, nread) {
    const resumed = this.#resuming();
    if (fd !== 0 || !this.#is_open(fd))
      return errno.badf;
    nread >>>= 0;
    const buffers = this.#buffers(iovs >>> 0, iovs_len >>> 0);
    if (buffers === null || !this.#in_memory(nread, 4))
      return errno.fault;
    let room = 0;
    for (const [, length] of buffers)
      room += length;
    if (room === 0) {
      this.#view().setUint32(nread, 0, true);
      return errno.success;
    }
    const pause = resumed ? null : this.#console.pause();
    if (pause !== null) {
      this.#suspend(pause);
      return errno.success; // not seen: the module unwinds
    }
    const bytes = this.#console.input.take(room);
    if (bytes === null) {
      this.#console.input_awaited();
      this.#suspend(this.#console.input.wait());
      return errno.success;
    }
    this.#console.input_taken(bytes);
    let done = 0;
    for (const [address, length] of buffers) {
      const piece = bytes.subarray(done, done + length);
      new Uint8Array(this.#memory.buffer, address, piece.length).set(piece);
      done += piece.length;
    }
    this.#view().setUint32(nread, done, true);
    return errno.success;
  }

  #fd_write(fd, iovs, iovs_len, nwritten) {
    if (fd === 0 || !this.#is_open(fd))
      return errno.badf;
    nwritten >>>= 0;
    const buffers = this.#buffers(iovs >>> 0, iovs_len >>> 0);
    if (buffers === null || !this.#in_memory(nwritten, 4))
      return errno.fault;
    let written = 0;
    for (const [address, length] of buffers) {
      if (length === 0)
        continue;
      this.#console.write(fd, new Uint8Array(this.#memory.buffer, address, length));
      written += length;
    }
    this.#view().setUint32(nwritten, written, true);
    return errno.success;
  }

  // The standard streams are a terminal: a character device that cannot
  // seek, as isatty() asks.
  #fd_fdstat_get(fd, stat) {
    if (!this.#is_open(fd))
      return errno.badf;
    stat >>>= 0;
    if (!this.#in_memory(stat, fdstat_size))
      return errno.fault;
    const view = this.#view();
    const base = fd === 0 ? rights.fd_read : rights.fd_write;
    new Uint8Array(this.#memory.buffer, stat, fdstat_size).fill(0);
    view.setUint8(stat, filetype_character_device);
    view.setBigUint64(stat + 8, base | rights.poll_fd_readwrite, true);
    return errno.success;
  }

  // Closing standard output cannot fail here: everything written was
  // handed over as it was written.
  #fd_close(fd) {
    if (!this.#is_open(fd))
      return errno.badf;
    this.#closed.add(fd);
    return errno.success;
  }

  // Waits until at least one of `count` subscriptions has an event, and
  // reports those that have, as WASI defines it: standard input is ready
  // while the console holds bytes the program has not taken or input has
  // ended; output is always ready; a clock fires once its time, relative to
  // the call or absolute, has come. No subscription, or one of an unknown
  // type, is EINVAL; a descriptor that is not a standard stream, or a clock
  // other than the real-time and the monotonic one, is an event with its
  // error. A wait for standard input is told to the console as a read's is.
  #poll_oneoff(subscriptions, events, count, nevents) {
    const resumed = this.#resuming();
    [subscriptions, events, count, nevents] = [subscriptions >>> 0, events >>> 0, count >>> 0,
                                               nevents >>> 0];
    if (count === 0)
      return errno.inval;
    if (!this.#in_memory(subscriptions, subscription_size * count) ||
        !this.#in_memory(events, event_size * count) || !this.#in_memory(nevents, 4))
      return errno.fault;
    const view = this.#view();
    const polled = [];
    for (let i = 0; i < count; ++i) {
      const at = subscriptions + i * subscription_size;
      const type = view.getUint8(at + 8);
      if (type !== eventtype.clock && type !== eventtype.fd_read && type !== eventtype.fd_write)
        return errno.inval;
      polled.push({
        userdata: view.getBigUint64(at, true),
        type,
        fd: view.getUint32(at + 16, true), // of fd_read and fd_write
        clock: view.getUint32(at + 16, true), // of a clock, and then:
        timeout: view.getBigUint64(at + 24, true),
        absolute: (view.getUint16(at + 40, true) & subclockflags_abstime) !== 0,
      });
    }
    const started = resumed ? this.#poll_started : performance.now();
    const fired = this.#events_now(polled, started);
    if (fired.length === 0) {
      this.#poll_started = started;
      // A read of any other descriptor, or of a closed one, has fired.
      const awaits_input = polled.some(({ type }) => type === eventtype.fd_read);
      if (awaits_input && !resumed) // once a wait, however many timers it takes
        this.#console.input_awaited();
      this.#suspend(this.#until_event(polled, started, awaits_input));
      return errno.success; // not seen: the module unwinds
    }
    this.#poll_started = null;
    fired.forEach((event, i) => {
      const at = events + i * event_size;
      new Uint8Array(this.#memory.buffer, at, event_size).fill(0);
      view.setBigUint64(at, event.userdata, true);
      view.setUint16(at + 8, event.error, true);
      view.setUint8(at + 10, event.type);
      view.setBigUint64(at + 16, BigInt(event.nbytes ?? 0), true);
      view.setUint16(at + 24, event.flags ?? 0, true);
    });
    view.setUint32(nevents, fired.length, true);
    return errno.success;
  }

  // The events of `polled` now, for a poll called at `started`.
  #events_now(polled, started) {
    const input = this.#console.input;
    const fired = [];
    for (const { userdata, type, fd, clock, timeout, absolute } of polled) {
      if (type === eventtype.clock) {
        const left = ms_left(clock, timeout, absolute, started);
        if (left === null)
          fired.push({ userdata, type, error: errno.inval });
        else if (left <= 0)
          fired.push({ userdata, type, error: errno.success });
      } else if (type === eventtype.fd_write) {
        fired.push({ userdata, type,
                     error: fd !== 0 && this.#is_open(fd) ? errno.success : errno.badf });
      } else if (fd !== 0 || !this.#is_open(fd)) {
        fired.push({ userdata, type, error: errno.badf });
      } else if (input.ready() || input.ended()) {
        fired.push({ userdata, type, error: errno.success, nbytes: input.size,
                     flags: input.ready() ? 0 : eventrwflags_hangup });
      }
    }
    return fired;
  }

  // Settles when standard input, if `awaits_input`, comes or ends, or when
  // the earliest clock of `polled` fires, or has come nearer by the longest
  // delay of a timer; its timer is cleared either way.
  #until_event(polled, started, awaits_input) {
    const wakes = [];
    if (awaits_input)
      wakes.push(this.#console.input.wait());
    const left = Math.min(...polled.filter(({ type }) => type === eventtype.clock)
      .map(({ clock, timeout, absolute }) => ms_left(clock, timeout, absolute, started)));
    let timer = null;
    if (Number.isFinite(left))
      wakes.push(new Promise((resolve) => {
        timer = setTimeout(resolve, Math.min(left, longest_timeout_ms));
      }));
    return Promise.race(wakes).finally(() => clearTimeout(timer));
  }
}

// How many milliseconds are left until a clock subscription fires: its
// `timeout` in nanoseconds on clock `clock`, absolute or counted from
// `started` (performance.now()). Null for a clock this host does not have.
function ms_left(clock, timeout, absolute, started) {
  const now = performance.now();
  if (clock !== clockid.realtime && clock !== clockid.monotonic)
    return null;
  if (!absolute)
    return started + Number(timeout) / 1e6 - now;
  const clock_now_ms = clock === clockid.realtime ? Date.now() : now;
  return Number(timeout) / 1e6 - clock_now_ms;
}
