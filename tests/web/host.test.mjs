// The page's WASI host in Node: the program run as the page runs it
// (instrumented by Asyncify), with the same bytes as through a pipe, every
// prompt out before each wait, the end of input, and the program made to
// pause; each call of the host on its own, made by a small hand-written
// module (fixtures/calls.wat); and how a run ends, as the page's status
// tells it (run_outcome.mjs).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';

import { byte_queue } from '../../src/web/byte_queue.mjs';
import { run_to_end } from '../../src/web/run_outcome.mjs';
import { instantiate_wasi_program, run_wasi_program } from '../../src/web/wasi_host.mjs';
import { async_program_file } from './support/paths.mjs';
import { prompts, through_a_pipe } from './support/transcripts.mjs';

const module = new WebAssembly.Module(readFileSync(async_program_file));
const decoder = new TextDecoder();
const errno = { success: 0, badf: 8, inval: 28 };

// Typed input that hands over at most `most` bytes a read, when set.
class input_in_pieces extends byte_queue {
  constructor(most) {
    super();
    this.most = most;
  }
  take(max) {
    return super.take(this.most === 0 ? max : Math.min(max, this.most));
  }
}

// A console that types the next of `replies` each time the program waits
// (null: ends the input), and notes what the output was at each wait.
class scripted_console {
  constructor(replies, { pause_every = 0, piece = 0 } = {}) {
    this.input = new input_in_pieces(piece);
    this.replies = [...replies];
    this.output = '';
    this.errors = '';
    this.at_waits = [];
    this.pause_every = pause_every;
    this.reads = 0;
    this.pauses = 0;
  }
  write(fd, bytes) {
    if (fd === 1)
      this.output += decoder.decode(bytes);
    else
      this.errors += decoder.decode(bytes);
  }
  pause() {
    ++this.reads;
    if (this.pause_every === 0 || this.reads % this.pause_every !== 0)
      return null;
    ++this.pauses;
    return new Promise((resolve) => setImmediate(resolve));
  }
  input_taken() {}
  input_awaited() {
    this.at_waits.push(this.output);
    const reply = this.replies.shift();
    queueMicrotask(() => (reply === null || reply === undefined ? this.input.end()
                                                                : this.input.push(reply)));
  }
}

// What the program tells of its steps, which these tests leave to the step
// view's own.
const steps = { raddoppio: { doubled() {}, reply_stored() {}, reply_refused() {} } };

async function run(replies, options) {
  const console = new scripted_console(replies, options);
  const status = await run_wasi_program(module, console, steps);
  return { status, console };
}

describe('the program under the page host', () => {
  it('waits at each prompt with the prompt out, and prints what a pipe gets', async () => {
    const { status, console } = await run(['1\n', '4\n', '1\n', 'x\n', '2\n', '4\n', '0\n']);
    const piped = through_a_pipe('1\n4\n1\nx\n2\n4\n0\n');
    assert.equal(status, 0);
    assert.equal(console.output, piped.output);
    const endings = console.at_waits.map((output) =>
      Object.entries(prompts).find(([, prompt]) => output.endsWith(prompt))?.[0]);
    assert.deepEqual(endings, ['B', 'K', 'C', 'B', 'B', 'K', 'C']);
  });

  it('takes replies typed ahead without waiting', async () => {
    const { status, console } = await run([]);
    assert.equal(status, 0); // ended at the first wait: no reply is scripted
    const typed = new scripted_console([]);
    typed.input.push('1 4 1\n'.repeat(5000) + '2 4 0\n');
    assert.equal(await run_wasi_program(module, typed, steps), 0);
    assert.equal(typed.at_waits.length, 0);
    assert.equal(typed.output, through_a_pipe('1 4 1\n'.repeat(5000) + '2 4 0\n').output);
    assert.equal(console.output, `${prompts.B}\n`);
  });

  it('takes a line longer than its read buffer whole', async () => {
    // 64 KiB are read at a time: the leading zeros run past one read, and
    // the blanks past the next.
    const input = `${'0'.repeat(70_000)}1 ${' '.repeat(70_000)}4 0\n`;
    const { status, console } = await run([input]);
    assert.equal(status, 0);
    assert.equal(console.output, through_a_pipe(input).output);
  });

  it('ends with status 0 and a line end when input ends at a prompt', async () => {
    for (const [replies, piped] of [[[null], ''], [['1\n', null], '1\n'],
                                    [['1\n', '4\n', null], '1\n4\n']]) {
      const { status, console } = await run(replies);
      assert.equal(status, 0);
      assert.equal(console.output, `${through_a_pipe(piped).output}\n`);
      assert.equal(console.errors, '');
    }
  });

  it('gives the same bytes when read in small pieces and made to pause on every read',
     async () => {
       const input = `${'7 -3 1\n'.repeat(300)}7 -3 0\n`;
       const { status, console } = await run([input], { pause_every: 1, piece: 5 });
       assert.equal(status, 0);
       assert.ok(console.pauses > 300, `${console.pauses} pauses`);
       assert.equal(console.output, through_a_pipe(input).output);
     });
});

// The small module, assembled by wabt's wat2wasm and instrumented as the
// program is.
const scratch = mkdtempSync(join(tmpdir(), 'raddoppio-host-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

function assemble(name, wat) {
  const source = join(scratch, `${name}.wat`);
  const plain = join(scratch, `${name}.wasm`);
  const instrumented = join(scratch, `${name}-async.wasm`);
  writeFileSync(source, wat);
  for (const [tool, args] of [
    ['wat2wasm', [source, '-o', plain]],
    ['wasm-opt', [plain, '--asyncify', '--pass-arg=asyncify-imports@' +
                  'wasi_snapshot_preview1.fd_read,wasi_snapshot_preview1.poll_oneoff',
                  '-o', instrumented]]]) {
    const done = spawnSync(tool, args, { encoding: 'utf8' });
    if (done.status !== 0)
      throw new Error(`${tool}: ${done.error ?? done.stderr}`);
  }
  return new WebAssembly.Module(readFileSync(instrumented));
}

const calls_module = assemble('calls', readFileSync(new URL('fixtures/calls.wat',
                                                            import.meta.url), 'utf8'));
const call = { fd_read: 0, fd_write: 1, poll_oneoff: 2, args_sizes_get: 3, args_get: 4,
               environ_sizes_get: 5, environ_get: 6, fd_prestat_get: 7, proc_exit: 8 };

// Makes the module call `which` with `args`, once `setup(view)` has written
// in its memory what the call reads. Resolves with the call's result, the
// memory after it, the exit status, and the time the run took.
async function make_call(which, args, { setup = () => {}, console = new scripted_console([]) } = {}) {
  const { instance, run: run_it } = await instantiate_wasi_program(calls_module, console);
  const before = new DataView(instance.exports.memory.buffer);
  before.setUint32(0, which, true);
  args.forEach((arg, i) => before.setUint32(4 + 4 * i, arg, true));
  setup(before);
  const started = performance.now();
  const status = await run_it();
  const ms = performance.now() - started;
  const view = new DataView(instance.exports.memory.buffer);
  return { result: view.getInt32(32, true), view, status, ms, console };
}

function bytes_at(view, at, count) {
  return decoder.decode(new Uint8Array(view.buffer, at, count));
}

function put_bytes(view, at, text) {
  new Uint8Array(view.buffer, at, text.length).set(new TextEncoder().encode(text));
}

describe('the page host, call by call', () => {
  it('passes the exit status on', async () => {
    for (const code of [0, 1, 7]) {
      const { status } = await make_call(call.proc_exit, [code]);
      assert.equal(status, code);
    }
  });

  it('writes every buffer of an iovec array, and reads into each', async () => {
    const written = await make_call(call.fd_write, [1, 100, 3, 500], {
      setup(view) {
        for (const [i, [address, length, text]] of
          [[200, 2, 'ab'], [300, 0, ''], [400, 3, 'cde']].entries()) {
          view.setUint32(100 + 8 * i, address, true);
          view.setUint32(104 + 8 * i, length, true);
          put_bytes(view, address, text);
        }
      },
    });
    assert.equal(written.result, errno.success);
    assert.equal(written.console.output, 'abcde');
    assert.equal(written.view.getUint32(500, true), 5);

    const console = new scripted_console([]);
    console.input.push('12345678\nrest');
    const read = await make_call(call.fd_read, [0, 100, 2, 500], {
      console,
      setup(view) {
        view.setUint32(100, 200, true);
        view.setUint32(104, 3, true);
        view.setUint32(108, 300, true);
        view.setUint32(112, 5, true);
      },
    });
    assert.equal(read.result, errno.success);
    assert.equal(read.view.getUint32(500, true), 8);
    assert.equal(bytes_at(read.view, 200, 4), '123\0', 'no more than the first buffer holds');
    assert.equal(bytes_at(read.view, 300, 6), '45678\0');
    assert.equal(console.input.size, 5, 'what did not fit is left for the next read');
  });

  it('gives the program its name, no environment and no directories', async () => {
    const sizes = await make_call(call.args_sizes_get, [100, 104]);
    assert.deepEqual([sizes.result, sizes.view.getUint32(100, true),
                      sizes.view.getUint32(104, true)], [errno.success, 1, 10]);
    const args = await make_call(call.args_get, [200, 300]);
    assert.equal(args.view.getUint32(200, true), 300);
    assert.equal(bytes_at(args.view, 300, 10), 'raddoppio\0');
    const environ = await make_call(call.environ_sizes_get, [100, 104]);
    assert.deepEqual([environ.result, environ.view.getUint32(100, true),
                      environ.view.getUint32(104, true)], [errno.success, 0, 0]);
    const preopened = await make_call(call.fd_prestat_get, [3, 100]);
    assert.equal(preopened.result, errno.badf, 'wasi-libc stops looking for directories here');
  });

  it('refuses a module that imports a call it does not provide, naming it', async () => {
    const needs = assemble('needs', `(module
      (import "wasi_snapshot_preview1" "path_open"
        (func (param i32 i32 i32 i32 i32 i64 i64 i32 i32) (result i32)))
      (import "env" "extra" (func))
      (memory (export "memory") 1)
      (func (export "_start")))`);
    await assert.rejects(run_wasi_program(needs, new scripted_console([])),
                         /wasi_snapshot_preview1\.path_open, env\.extra/);
  });
});

describe('poll_oneoff', () => {
  const type = { clock: 0, fd_read: 1, fd_write: 2 };
  const hangup = 1;
  const ms = 1_000_000n; // nanoseconds
  const subscriptions = 1024;
  const events = 2048;
  const nevents = 4096;

  // Subscriptions as the program writes them; `timeout` in nanoseconds,
  // or a function giving it, for absolute times.
  function put_subscriptions(view, list) {
    list.forEach((s, i) => {
      const at = subscriptions + 48 * i;
      view.setBigUint64(at, BigInt(s.userdata), true);
      view.setUint8(at + 8, s.type);
      if (s.type !== type.clock) {
        view.setUint32(at + 16, s.fd, true);
        return;
      }
      view.setUint32(at + 16, s.clock ?? 1, true);
      view.setBigUint64(at + 24, typeof s.timeout === 'function' ? s.timeout() : s.timeout, true);
      view.setUint16(at + 40, s.absolute ? 1 : 0, true);
    });
  }

  function events_of(view) {
    const list = [];
    for (let i = 0; i < view.getUint32(nevents, true); ++i) {
      const at = events + 32 * i;
      list.push({ userdata: Number(view.getBigUint64(at, true)),
                  error: view.getUint16(at + 8, true), type: view.getUint8(at + 10),
                  flags: view.getUint16(at + 24, true) });
    }
    return list;
  }

  const fd_read = (userdata, fd = 0) => ({ userdata, type: type.fd_read, fd });
  const fd_write = (userdata, fd = 1) => ({ userdata, type: type.fd_write, fd });
  const clock = (userdata, timeout, more = {}) => ({ userdata, type: type.clock, timeout,
                                                     ...more });
  const fired = (userdata, kind, error = errno.success, flags = 0) =>
    ({ userdata, type: kind, error, flags });

  // input: what standard input holds ('queued': a line; 'ended'; 'late': a
  // line 30 ms after the call; nothing); events expected, and how long the
  // call may take.
  const cases = [
    { name: 'no subscription', list: [], result: errno.inval },
    { name: 'an unknown type', list: [{ userdata: 1, type: 7, fd: 0 }], result: errno.inval },
    { name: 'a probe for input: only the clock with no time left fires',
      list: [fd_read(1), clock(2, 0n)], events: [fired(2, type.clock)], most_ms: 100 },
    { name: 'input queued: only the input fires',
      input: 'queued', list: [fd_read(1), clock(2, 10_000n * ms)],
      events: [fired(1, type.fd_read)], most_ms: 100 },
    { name: 'input ended: a hang-up',
      input: 'ended', list: [fd_read(1)], events: [fired(1, type.fd_read, 0, hangup)],
      most_ms: 100 },
    { name: 'output is always ready', list: [fd_write(1), fd_write(2, 2)],
      events: [fired(1, type.fd_write), fired(2, type.fd_write)], most_ms: 100 },
    { name: 'descriptors that are not standard streams',
      list: [fd_read(1, 1), fd_read(2, 5), fd_write(3, 0)],
      events: [fired(1, type.fd_read, errno.badf), fired(2, type.fd_read, errno.badf),
               fired(3, type.fd_write, errno.badf)], most_ms: 100 },
    { name: 'a clock this host does not have', list: [clock(1, 0n, { clock: 2 })],
      events: [fired(1, type.clock, errno.inval)], most_ms: 100 },
    { name: 'waits for input, and the clock is left',
      input: 'late', list: [fd_read(1), clock(2, 10_000n * ms)],
      events: [fired(1, type.fd_read)], least_ms: 25, most_ms: 1000 },
    { name: 'waits for the first clock to fire, and reports it alone',
      list: [fd_read(1), clock(2, 10_000n * ms), clock(3, 50n * ms)],
      events: [fired(3, type.clock)], least_ms: 45, most_ms: 1000 },
    { name: 'an absolute real-time clock, in the future',
      list: [clock(1, () => BigInt(Date.now() + 50) * ms, { clock: 0, absolute: true })],
      events: [fired(1, type.clock)], least_ms: 40, most_ms: 1000 },
    { name: 'an absolute monotonic clock, passed',
      list: [fd_read(1), clock(2, 0n, { absolute: true })], events: [fired(2, type.clock)],
      most_ms: 100 },
  ];

  for (const c of cases) {
    it(c.name, async () => {
      const console = new scripted_console([]);
      if (c.input === 'queued')
        console.input.push('1\n');
      if (c.input === 'ended')
        console.input.end();
      // Timers the host leaves behind would fire after the call.
      const host_timers = new Set();
      const { setTimeout: set, clearTimeout: clear } = globalThis;
      // Input that comes 30 ms after the call is made, once the module is
      // ready (its making is not timed).
      let late = null;
      const type_late = () => {
        if (c.input === 'late')
          late = set(() => console.input.push('1\n'), 30);
      };
      globalThis.setTimeout = (fn, delay) => {
        const timer = set(() => {
          host_timers.delete(timer);
          fn();
        }, delay);
        host_timers.add(timer);
        return timer;
      };
      globalThis.clearTimeout = (timer) => {
        host_timers.delete(timer);
        clear(timer);
      };
      let done;
      try {
        done = await make_call(call.poll_oneoff, [subscriptions, events, c.list.length, nevents],
                               { console, setup: (view) => {
                                 put_subscriptions(view, c.list);
                                 type_late();
                               } });
      } finally {
        globalThis.setTimeout = set;
        globalThis.clearTimeout = clear;
        clearTimeout(late);
      }
      assert.equal(done.result, c.result ?? errno.success);
      if (c.events === undefined)
        return;
      assert.deepEqual(events_of(done.view), c.events);
      assert.ok(done.ms >= (c.least_ms ?? 0) && done.ms <= c.most_ms, `${done.ms} ms`);
      assert.equal(host_timers.size, 0, 'a timer was left running');
      for (const timer of host_timers)
        clear(timer);
    });
  }
});

describe('how a run ends, as the status tells it', () => {
  const told = { detail: 'Il dettaglio è nella trascrizione.' };

  it('tells the exit status, a module refused, a trap and an error of the host', async () => {
    const trap = assemble('trap', readFileSync(new URL('fixtures/trap.wat', import.meta.url),
                                               'utf8'));
    const needs = assemble('needs-extra', readFileSync(new URL('fixtures/needs.wat',
                                                                import.meta.url), 'utf8'));
    const failing_write = new scripted_console([]);
    failing_write.write = () => {
      throw new TypeError('the page cannot write');
    };
    const cases = [
      // module (or what makes the promise of one), console -> status, detail
      [module, new scripted_console(['1 4 0\n']), 'Programma terminato, stato di uscita: 0', ''],
      [module, new scripted_console([null]), 'Programma terminato, stato di uscita: 0', ''],
      [needs, new scripted_console([]),
       'Programma non avviato: il modulo WebAssembly è stato rifiutato.',
       /^Error: the program needs what this page does not provide: env\.extra$/],
      [() => Promise.reject(new WebAssembly.CompileError('not a module')), new scripted_console([]),
       'Programma non avviato: il modulo WebAssembly è stato rifiutato.',
       /^CompileError: not a module$/],
      [trap, new scripted_console([]),
       'Programma interrotto: il modulo WebAssembly si è fermato per un errore (trap).',
       /^RuntimeError: unreachable/],
      [module, failing_write, 'Programma interrotto da un errore della pagina.',
       /^TypeError: the page cannot write$/],
    ];
    for (const [program, console, status, detail] of cases) {
      const ended = await run_to_end(typeof program === 'function' ? program()
                                                                   : Promise.resolve(program),
                                     console, steps);
      if (detail === '') {
        assert.deepEqual(ended, { status, detail });
        continue;
      }
      assert.equal(ended.status, `${status} ${told.detail}`);
      assert.match(ended.detail, detail);
    }
  });
});
