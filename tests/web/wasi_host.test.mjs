// The page's WASI host in Node: each call of the host on its own, made by a
// small hand-written module (fixtures/calls.wat) over memory filled with a
// pattern; the program run as the page runs it (instrumented by Asyncify),
// with the same bytes as through a pipe, every prompt out before each wait,
// the end of input, and the program made to pause; and how a run ends, as
// the page's status tells it (run_outcome.mjs).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';

import { byte_queue } from '../../src/web/byte_queue.mjs';
import { run_to_end } from '../../src/web/run_outcome.mjs';
import { instantiate_wasi_program, run_wasi_program } from '../../src/web/wasi_host.mjs';
import { async_program_file, module_in, needs_built, needs_tools, program_file }
  from './support/paths.mjs';
import { prompts, through_a_pipe } from './support/transcripts.mjs';

// The program, compiled when a test first runs it.
const raddoppio = () => module_in(async_program_file);
const decoder = new TextDecoder();
const errno = { success: 0, badf: 8, fault: 21, inval: 28 };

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
// (null: ends the input), and notes what the output was at each wait, each
// write (its descriptor and size), and what it was told of the input, in
// order ('awaited', or 'took' and the bytes taken).
class scripted_console {
  constructor(replies, { pause_every = 0, piece = 0 } = {}) {
    this.input = new input_in_pieces(piece);
    this.replies = [...replies];
    this.output = '';
    this.errors = '';
    this.at_waits = [];
    this.writes = [];
    this.told = [];
    this.pause_every = pause_every;
    this.reads = 0;
    this.pauses = 0;
  }
  write(fd, bytes) {
    this.writes.push([fd, bytes.length]);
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
  input_taken(bytes) {
    this.told.push(`took ${decoder.decode(bytes)}`);
  }
  input_awaited() {
    this.told.push('awaited');
    this.at_waits.push(this.output);
    const reply = this.replies.shift();
    queueMicrotask(() => (reply === null || reply === undefined ? this.input.end()
                                                                : this.input.push(reply)));
  }
}

// What the program tells of its steps, which these tests leave to the step
// view's own: every function of the module "raddoppio" it imports, doing
// nothing.
const no_steps = () => ({ raddoppio: Object.fromEntries(WebAssembly.Module.imports(raddoppio())
  .filter((wanted) => wanted.module === 'raddoppio').map(({ name }) => [name, () => {}])) });

async function run(replies, options) {
  const console = new scripted_console(replies, options);
  const status = await run_wasi_program(raddoppio(), console, no_steps());
  return { status, console };
}

// The small module, assembled by wabt's wat2wasm and instrumented as the
// program is.
const scratch = mkdtempSync(join(tmpdir(), 'raddoppio-host-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

// With `asyncify` false, the module is only assembled: for a module that
// is refused before it runs.
function assemble(name, wat, { asyncify = true } = {}) {
  const source = join(scratch, `${name}.wat`);
  const plain = join(scratch, `${name}.wasm`);
  const instrumented = join(scratch, `${name}-async.wasm`);
  writeFileSync(source, wat);
  const steps = [['wat2wasm', [source, '-o', plain]]];
  if (asyncify)
    steps.push(['wasm-opt', [plain, '--asyncify', '--pass-arg=asyncify-imports@' +
                             'wasi_snapshot_preview1.fd_read,wasi_snapshot_preview1.poll_oneoff',
                             '-o', instrumented]]);
  for (const [tool, args] of steps) {
    const done = spawnSync(tool, args, { encoding: 'utf8' });
    if (done.status !== 0)
      throw new Error(`${tool}: ${done.error ?? done.stderr}`);
  }
  return new WebAssembly.Module(readFileSync(asyncify ? instrumented : plain));
}

// The module of fixtures/calls.wat, assembled when a test first runs it.
let calls_module = null;
function calls_program() {
  calls_module ??= assemble('calls', readFileSync(new URL('fixtures/calls.wat', import.meta.url),
                                                  'utf8'));
  return calls_module;
}
// What the tests of the small modules need.
const assembling = needs_tools(['wat2wasm', 'wabt'], ['wasm-opt', 'binaryen']);
const call = { fd_read: 0, fd_write: 1, poll_oneoff: 2, args_sizes_get: 3, args_get: 4,
               environ_sizes_get: 5, environ_get: 6, fd_prestat_get: 7, fd_close: 8,
               fd_fdstat_get: 9, proc_exit: 10 };
const call_size = 24;
// Every byte of the module's memory before a test writes in it: not zero,
// so that a call that leaves out a byte it owes shows.
const pattern = 0xa5;
// The end of the module's memory while it runs: its page, and the page the
// host adds for the unwound stack.
const memory_end = 2 * 65536;

// Makes the module call each of `calls` ([name, ...arguments]) in turn, once
// `setup(view)` has written in its memory what they read; `starting()` is
// called just before the run. Resolves with each call's result, the memory
// before the run (a copy) and after it, the exit status, and the time the
// run took.
async function make_calls(calls, { setup = () => {}, starting = () => {},
                                   console = new scripted_console([]) } = {}) {
  const { instance, run: run_it } = await instantiate_wasi_program(calls_program(), console);
  const memory = instance.exports.memory;
  new Uint8Array(memory.buffer).fill(pattern);
  const before = new DataView(memory.buffer);
  calls.forEach(([name, ...args], i) => {
    before.setUint32(call_size * i, call[name], true);
    args.forEach((arg, j) => before.setUint32(call_size * i + 4 + 4 * j, arg, true));
  });
  before.setUint32(call_size * calls.length, 0xffffffff, true); // the end of the list
  setup(before);
  const copy = new Uint8Array(memory.buffer).slice();
  starting();
  const started = performance.now();
  const status = await run_it();
  const ms = performance.now() - started;
  const view = new DataView(memory.buffer);
  const results = calls.map((_, i) => view.getInt32(call_size * i + 20, true));
  return { results, before: copy, view, status, ms, console };
}

// Makes the one call `name` with `args` (see make_calls); its result is `result`.
async function make_call(name, args, options) {
  const done = await make_calls([[name, ...args]], options);
  return { ...done, result: done.results[0] };
}

function bytes_at(view, at, count) {
  return [...new Uint8Array(view.buffer, at, count)];
}

function text_bytes(text) {
  return [...new TextEncoder().encode(text)];
}

function put_bytes(view, at, text) {
  new Uint8Array(view.buffer, at, text.length).set(new TextEncoder().encode(text));
}

// Writes an iovec array at `at`: [address, length] pairs.
function put_iovecs(view, at, buffers) {
  buffers.forEach(([address, length], i) => {
    view.setUint32(at + 8 * i, address, true);
    view.setUint32(at + 8 * i + 4, length, true);
  });
}

// The first offset from `from` on where two memories differ, or -1.
function first_difference(a, b, from) {
  for (let at = from; at < Math.min(a.length, b.length); ++at) {
    if (a[at] !== b[at])
      return at;
  }
  return -1;
}

const iovs = 1024;
const nread = 1500; // and nwritten

describe('the page host, call by call', assembling, () => {
  it('passes the exit status on, as the unsigned number it is', async () => {
    for (const [code, status] of [[0, 0], [1, 1], [7, 7], [-1, 2 ** 32 - 1],
                                  [2 ** 31, 2 ** 31]]) {
      const done = await make_calls([['proc_exit', code], ['fd_close', 1]]);
      assert.equal(done.status, status, `exit ${code}`);
      assert.equal(done.view.getUint32(call_size + 20, true), pattern * 0x01010101,
                   'a call made after the exit');
    }
  });

  it('writes every buffer of an iovec array, and reads into each', async () => {
    for (const fd of [1, 2]) {
      const written = await make_call('fd_write', [fd, iovs, 3, nread], {
        setup(view) {
          put_iovecs(view, iovs, [[1100, 2], [1200, 0], [1300, 3]]);
          put_bytes(view, 1100, 'ab');
          put_bytes(view, 1300, 'cde');
        },
      });
      assert.equal(written.result, errno.success);
      assert.equal(fd === 1 ? written.console.output : written.console.errors, 'abcde');
      assert.deepEqual(written.console.writes, [[fd, 2], [fd, 3]],
                       'an empty buffer is not handed on');
      assert.equal(written.view.getUint32(nread, true), 5);
    }

    const console = new scripted_console([]);
    console.input.push('12345678\nrest');
    const read = await make_call('fd_read', [0, iovs, 2, nread], {
      console,
      setup: (view) => put_iovecs(view, iovs, [[1100, 3], [1200, 5]]),
    });
    assert.equal(read.result, errno.success);
    assert.equal(read.view.getUint32(nread, true), 8);
    assert.deepEqual(bytes_at(read.view, 1100, 4), [...text_bytes('123'), pattern],
                     'no more than the first buffer holds');
    assert.deepEqual(bytes_at(read.view, 1200, 6), [...text_bytes('45678'), pattern]);
    assert.equal(console.input.size, 5, 'what did not fit is left for the next read');
    assert.deepEqual(console.told, ['took 12345678']);
  });

  it('reads into no room at once, taking nothing and waiting for nothing', async () => {
    for (const [queued, buffers] of [['', [[1100, 0]]], ['', []], ['7\n', [[1100, 0], [1200, 0]]]]) {
      const console = new scripted_console([]);
      console.input.push(queued);
      const read = await make_call('fd_read', [0, iovs, buffers.length, nread], {
        console, setup: (view) => put_iovecs(view, iovs, buffers),
      });
      assert.equal(read.result, errno.success);
      assert.equal(read.view.getUint32(nread, true), 0);
      assert.deepEqual(console.told, []);
      assert.equal(console.reads, 0, 'the console was asked for a pause');
      assert.equal(console.input.size, queued.length);
    }
  });

  it('waits out the pause the console asks for before it takes input', async () => {
    const console = new scripted_console([]);
    console.input.push('7\n');
    let release;
    let asked = 0;
    console.pause = () => {
      ++asked;
      return new Promise((resolve) => { release = resolve; });
    };
    const reading = make_call('fd_read', [0, iovs, 1, nread], {
      console, setup: (view) => put_iovecs(view, iovs, [[1100, 10]]),
    });
    await new Promise((resolve) => setTimeout(resolve, 30));
    assert.equal(console.input.size, 2, 'input taken during the pause');
    release();
    const read = await reading;
    assert.equal(read.result, errno.success);
    assert.equal(read.view.getUint32(nread, true), 2);
    assert.equal(asked, 1, 'a pause asked for once more after it');
    assert.deepEqual(console.told, ['took 7\n']);
  });

  it('reads only standard input, and writes only standard output and error', async () => {
    const console = new scripted_console([]);
    console.input.push('in');
    const done = await make_calls([
      ...[1, 2, 3, -1].map((fd) => ['fd_read', fd, iovs, 1, nread]),
      ...[0, 3, -1].map((fd) => ['fd_write', fd, iovs, 1, nread]),
    ], { console, setup: (view) => put_iovecs(view, iovs, [[1100, 2]]) });
    assert.deepEqual(done.results, Array(7).fill(errno.badf));
    assert.deepEqual([console.writes, console.told, console.input.size], [[], [], 2]);
  });

  it('passes a trap on, and an error of the console', async () => {
    const traps = assemble('traps', `(module
      (import "wasi_snapshot_preview1" "fd_close" (func (param i32) (result i32)))
      (memory (export "memory") 1)
      (func (export "_start") unreachable))`);
    await assert.rejects(run_wasi_program(traps, new scripted_console([])),
                         WebAssembly.RuntimeError);
    const console = new scripted_console([]);
    console.write = () => {
      throw new Error('the page is gone');
    };
    await assert.rejects(make_call('fd_write', [1, iovs, 1, nread], {
      console, setup: (view) => put_iovecs(view, iovs, [[1100, 2]]),
    }), /the page is gone/);
  });

  it('closes each standard stream for good; the others go on', async () => {
    const poll_at = 2048;
    const events_at = 4096;
    const nevents_at = 6144;
    const out_iovs = 1600;
    for (const fd of [0, 1, 2]) {
      const console = new scripted_console([]);
      console.input.push('in');
      const others = [0, 1, 2].filter((other) => other !== fd);
      const done = await make_calls([
        ['fd_close', fd], ['fd_close', fd], ['fd_fdstat_get', fd, 1700],
        ['fd_read', fd, iovs, 1, nread], ['fd_write', fd, out_iovs, 1, nread],
        ['poll_oneoff', poll_at, events_at, 2, nevents_at],
        ...others.map((other) => (other === 0 ? ['fd_read', 0, iovs, 1, nread]
                                              : ['fd_write', other, out_iovs, 1, nread])),
        ...others.map((other) => ['fd_fdstat_get', other, 1800]),
      ], {
        console,
        setup(view) {
          put_iovecs(view, iovs, [[1100, 10]]);
          put_iovecs(view, out_iovs, [[1650, 3]]);
          put_bytes(view, 1650, 'out');
          for (const [i, type] of [1, 2].entries()) { // fd_read, fd_write
            view.setBigUint64(poll_at + 48 * i, BigInt(i + 1), true);
            view.setUint8(poll_at + 48 * i + 8, type);
            view.setUint32(poll_at + 48 * i + 16, fd, true);
          }
        },
      });
      assert.deepEqual(done.results, [errno.success, errno.badf, errno.badf, errno.badf,
                                      errno.badf, errno.success, errno.success, errno.success,
                                      errno.success, errno.success], `fd ${fd} closed`);
      assert.equal(done.view.getUint32(nevents_at, true), 2);
      for (const i of [0, 1])
        assert.equal(done.view.getUint16(events_at + 32 * i + 8, true), errno.badf);
      assert.deepEqual(done.console.writes, others.filter((other) => other !== 0)
        .map((other) => [other, 3]), `fd ${fd} closed: what was written`);
      assert.deepEqual(done.console.told, fd === 0 ? [] : ['took in'],
                       `fd ${fd} closed: the input taken`);
    }
    const others = await make_calls([['fd_close', 3], ['fd_close', -1], ['fd_close', 2 ** 31]]);
    assert.deepEqual(others.results, [errno.badf, errno.badf, errno.badf]);
  });

  it('describes the standard streams as terminals, and nothing else', async () => {
    const stat = 1700;
    const poll = 1n << 27n;
    for (const [fd, rights] of [[0, 1n << 1n | poll], [1, 1n << 6n | poll],
                                [2, 1n << 6n | poll]]) {
      const done = await make_call('fd_fdstat_get', [fd, stat]);
      assert.equal(done.result, errno.success);
      const expected = new DataView(new ArrayBuffer(24));
      expected.setUint8(0, 2); // a character device, with no flags
      expected.setBigUint64(8, rights, true); // and no rights to pass on
      assert.deepEqual(bytes_at(done.view, stat, 25),
                       [...new Uint8Array(expected.buffer), pattern], `fd ${fd}`);
    }
    for (const fd of [3, -1, 2 ** 31]) {
      const done = await make_call('fd_fdstat_get', [fd, stat]);
      assert.equal(done.result, errno.badf);
      assert.equal(first_difference(done.before, new Uint8Array(done.view.buffer), 256), -1,
                   `fd ${fd}: memory written`);
    }
  });

  it('gives the program its name, no environment and no directories', async () => {
    const sizes = await make_call('args_sizes_get', [1100, 1104]);
    assert.deepEqual([sizes.result, sizes.view.getUint32(1100, true),
                      sizes.view.getUint32(1104, true)], [errno.success, 1, 10]);
    const args = await make_call('args_get', [1100, 1200]);
    assert.equal(args.result, errno.success);
    assert.deepEqual([args.view.getUint32(1100, true), args.view.getUint8(1104)], [1200, pattern]);
    assert.deepEqual(bytes_at(args.view, 1200, 11), [...text_bytes('raddoppio\0'), pattern]);
    const environ = await make_call('environ_sizes_get', [1100, 1104]);
    assert.deepEqual([environ.result, environ.view.getUint32(1100, true),
                      environ.view.getUint32(1104, true)], [errno.success, 0, 0]);
    const strings = await make_call('environ_get', [1100, 1200]);
    assert.equal(strings.result, errno.success);
    assert.equal(first_difference(strings.before, new Uint8Array(strings.view.buffer), 256), -1,
                 'an environment written');
    const preopened = await make_call('fd_prestat_get', [3, 1100]);
    assert.equal(preopened.result, errno.badf, 'wasi-libc stops looking for directories here');
  });

  // Calls given an address or a buffer out of memory, and the same calls
  // given the last bytes of memory (those of the page the host adds, which
  // hold zeros: an empty buffer, a clock that fires at once), which they
  // may use. The iovec array at `iovs` is `iovecs` ([[1100, 4]] unless
  // set); the subscriptions at `poll_list` are two for output, ready at
  // once.
  const poll_list = 2048;
  const event_list = 4096;
  const nevents = 6144;
  const end = memory_end;
  const bounds = [
    { name: 'fd_read: the iovec array', call: ['fd_read', 0, end - 4, 1, nread],
      fits: { call: ['fd_read', 0, end - 8, 1, nread] } },
    { name: 'fd_read: a buffer', call: ['fd_read', 0, iovs, 2, nread],
      iovecs: [[1100, 1], [end - 3, 4]], fits: { iovecs: [[1100, 1], [end - 3, 3]] } },
    { name: 'fd_read: a buffer at 2 GiB', call: ['fd_read', 0, iovs, 1, nread],
      iovecs: [[2 ** 31, 1]] },
    { name: 'fd_read: the count of bytes read', call: ['fd_read', 0, iovs, 1, end - 3],
      fits: { call: ['fd_read', 0, iovs, 1, end - 4] } },
    { name: 'fd_read: 2^29 iovecs', call: ['fd_read', 0, iovs, 2 ** 29, nread] },
    { name: 'fd_write: the iovec array', call: ['fd_write', 1, end - 4, 1, nread],
      fits: { call: ['fd_write', 1, end - 8, 1, nread] } },
    { name: 'fd_write: a buffer', call: ['fd_write', 1, iovs, 2, nread],
      iovecs: [[1100, 1], [end - 3, 4]], fits: { iovecs: [[1100, 1], [end - 3, 3]] } },
    { name: 'fd_write: a buffer of 4 GiB', call: ['fd_write', 2, iovs, 1, nread],
      iovecs: [[1100, 2 ** 32 - 1]] },
    { name: 'fd_write: the count of bytes written', call: ['fd_write', 1, iovs, 1, -4],
      fits: { call: ['fd_write', 1, iovs, 1, end - 4] } },
    { name: 'fd_fdstat_get', call: ['fd_fdstat_get', 1, end - 23],
      fits: { call: ['fd_fdstat_get', 1, end - 24] } },
    { name: 'args_sizes_get: the count', call: ['args_sizes_get', end - 3, 1100],
      fits: { call: ['args_sizes_get', end - 4, 1100] } },
    { name: 'args_sizes_get: the size', call: ['args_sizes_get', 1100, end],
      fits: { call: ['args_sizes_get', 1100, end - 4] } },
    { name: 'args_get: the pointers', call: ['args_get', end - 2, 1200],
      fits: { call: ['args_get', end - 4, 1200] } },
    { name: 'args_get: the strings', call: ['args_get', 1100, end - 9],
      fits: { call: ['args_get', 1100, end - 10] } },
    { name: 'environ_sizes_get: the count', call: ['environ_sizes_get', -1, 1100],
      fits: { call: ['environ_sizes_get', end - 4, 1100] } },
    { name: 'environ_sizes_get: the size', call: ['environ_sizes_get', 1100, end - 1],
      fits: { call: ['environ_sizes_get', 1100, end - 4] } },
    { name: 'poll_oneoff: the subscriptions',
      call: ['poll_oneoff', end - 95, event_list, 2, nevents],
      fits: { call: ['poll_oneoff', end - 96, event_list, 2, nevents] } },
    { name: 'poll_oneoff: the events', call: ['poll_oneoff', poll_list, end - 63, 2, nevents],
      fits: { call: ['poll_oneoff', poll_list, end - 64, 2, nevents] } },
    { name: 'poll_oneoff: the count of events',
      call: ['poll_oneoff', poll_list, event_list, 1, end - 2],
      fits: { call: ['poll_oneoff', poll_list, event_list, 1, end - 4] } },
    { name: 'poll_oneoff: 2^32 - 1 subscriptions',
      call: ['poll_oneoff', poll_list, event_list, -1, nevents] },
  ];

  // Makes `made` ([name, ...arguments]) with `iovecs` at `iovs`, input
  // queued and output to write.
  function call_near_the_end([name, ...args], iovecs) {
    const console = new scripted_console([]);
    console.input.push('1234');
    return make_call(name, args, {
      console,
      setup(view) {
        for (const at of [poll_list, poll_list + 48]) {
          view.setUint8(at + 8, 2);
          view.setUint32(at + 16, 1, true);
        }
        put_iovecs(view, iovs, iovecs);
        put_bytes(view, 1100, 'abcd');
      },
    });
  }

  for (const c of bounds) {
    it(`answers EFAULT out of memory, and does nothing else: ${c.name}`, async () => {
      const iovecs = c.iovecs ?? [[1100, 4]];
      const done = await call_near_the_end(c.call, iovecs);
      assert.equal(done.result, errno.fault);
      assert.deepEqual(done.console.writes, [], 'written');
      assert.deepEqual(done.console.told, [], 'input taken');
      assert.equal(first_difference(done.before, new Uint8Array(done.view.buffer, 0, 65536),
                                    256), -1, 'memory written');
      if (c.fits === undefined)
        return;
      const fits = await call_near_the_end(c.fits.call ?? c.call, c.fits.iovecs ?? iovecs);
      assert.equal(fits.result, errno.success, 'at the very end of memory');
    });
  }

  it('refuses a module that imports what is not given, naming it', async () => {
    const given = { raddoppio: { doubled() {}, count: 3 },
                    wasi_snapshot_preview1: { path_open() {} } };
    const cases = [
      ['(import "wasi_snapshot_preview1" "path_open" (func))', 'wasi_snapshot_preview1.path_open'],
      ['(import "env" "extra" (func))', 'env.extra'],
      ['(import "env" "fd_write" (func))', 'env.fd_write'],
      ['(import "raddoppio" "fd_write" (func))', 'raddoppio.fd_write'],
      ['(import "wasi_snapshot_preview1" "fd_write" (global i32))',
       'wasi_snapshot_preview1.fd_write'],
      ['(import "raddoppio" "doubled" (global i32))', 'raddoppio.doubled'],
      ['(import "raddoppio" "count" (func))', 'raddoppio.count'],
      ['(import "raddoppio" "missing" (func))', 'raddoppio.missing'],
      ['(import "wasi_snapshot_preview1" "toString" (func))', 'wasi_snapshot_preview1.toString'],
      ['(import "constructor" "assign" (func))', 'constructor.assign'],
      ['(import "raddoppio" "hasOwnProperty" (func))', 'raddoppio.hasOwnProperty'],
    ];
    for (const [wat, name] of cases) {
      const needs = assemble('needs', `(module ${wat}
        (import "wasi_snapshot_preview1" "fd_close" (func (param i32) (result i32)))
        (memory (export "memory") 1)
        (func (export "_start")))`, { asyncify: false });
      await assert.rejects(run_wasi_program(needs, new scripted_console([]), given),
                           new RegExp(`: ${name.replace('.', '\\.')}$`), name);
    }
    const two = assemble('two', `(module
      (import "wasi_snapshot_preview1" "path_open" (func))
      (import "env" "extra" (func))
      (memory (export "memory") 1)
      (func (export "_start")))`, { asyncify: false });
    await assert.rejects(run_wasi_program(two, new scripted_console([])),
                         /provide: wasi_snapshot_preview1\.path_open, env\.extra$/);
  });

  it('runs a module with the functions given beside the console', async () => {
    let told = null;
    const uses = assemble('uses', `(module
      (import "raddoppio" "doubled" (func $doubled (param i32)))
      (import "wasi_snapshot_preview1" "proc_exit" (func $exit (param i32)))
      (memory (export "memory") 1)
      (func (export "_start") (call $doubled (i32.const 42)) (call $exit (i32.const 3))))`);
    const status = await run_wasi_program(uses, new scripted_console([]), {
      raddoppio: { doubled: (value) => { told = value; } },
    });
    assert.deepEqual([status, told], [3, 42]);
  });
});

describe('poll_oneoff', assembling, () => {
  const type = { clock: 0, fd_read: 1, fd_write: 2 };
  const hangup = 1;
  const ms = 1_000_000n; // nanoseconds
  const subscriptions = 2048;
  const events = 4096;
  const nevents = 6144;

  // Subscriptions as the program writes them; `timeout` in nanoseconds,
  // or a function giving it, for absolute times.
  function put_subscriptions(view, list) {
    list.forEach((s, i) => {
      const at = subscriptions + 48 * i;
      new Uint8Array(view.buffer, at, 48).fill(0);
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

  // The events reported, each with whether the bytes between its fields
  // are zero.
  function events_of(view) {
    const list = [];
    for (let i = 0; i < view.getUint32(nevents, true); ++i) {
      const at = events + 32 * i;
      const bytes = bytes_at(view, at, 32);
      list.push({ userdata: Number(view.getBigUint64(at, true)),
                  error: view.getUint16(at + 8, true), type: view.getUint8(at + 10),
                  nbytes: Number(view.getBigUint64(at + 16, true)),
                  flags: view.getUint16(at + 24, true),
                  padded: [...bytes.slice(11, 16), ...bytes.slice(26)].every((b) => b === 0) });
    }
    return list;
  }

  const fd_read = (userdata, fd = 0) => ({ userdata, type: type.fd_read, fd });
  const fd_write = (userdata, fd = 1) => ({ userdata, type: type.fd_write, fd });
  const clock = (userdata, timeout, more = {}) => ({ userdata, type: type.clock, timeout,
                                                     ...more });
  const fired = (userdata, kind, { error = errno.success, flags = 0, nbytes = 0 } = {}) =>
    ({ userdata, type: kind, error, nbytes, flags, padded: true });

  // A console that notes the waits it is told of, and answers none.
  function quiet_console() {
    const console = new scripted_console([]);
    console.input_awaited = () => console.told.push('awaited');
    return console;
  }

  function poll(list, console = quiet_console(), starting = () => {}) {
    return make_call('poll_oneoff', [subscriptions, events, list.length, nevents],
                     { console, starting, setup: (view) => put_subscriptions(view, list) });
  }

  // input: what standard input holds ('queued': a line; 'ended'; 'late': a
  // line 30 ms after the call; nothing); events expected, how long the call
  // takes at least (a call without returns at once: before a timer of no
  // delay, set as it starts, fires; one with, before a timer of 5 s),
  // whether it waits for input (and tells the console) and whether it sets
  // a timer.
  const cases = [
    { name: 'no subscription', list: [], result: errno.inval },
    { name: 'an unknown type', list: [{ userdata: 1, type: 7, fd: 0 }], result: errno.inval },
    { name: 'a probe for input: only the clock with no time left fires',
      list: [fd_read(1), clock(2, 0n)], events: [fired(2, type.clock)] },
    { name: 'input queued: only the input fires, with the bytes there are',
      input: 'queued', list: [fd_read(1), clock(2, 10_000n * ms)],
      events: [fired(1, type.fd_read, { nbytes: 2 })] },
    { name: 'input ended: a hang-up',
      input: 'ended', list: [fd_read(1)],
      events: [fired(1, type.fd_read, { flags: hangup })] },
    { name: 'input queued, then ended: ready, not yet a hang-up',
      input: 'queued and ended', list: [fd_read(1)],
      events: [fired(1, type.fd_read, { nbytes: 2 })] },
    { name: 'output is always ready', list: [fd_write(1), fd_write(2, 2)],
      events: [fired(1, type.fd_write), fired(2, type.fd_write)] },
    { name: 'descriptors that are not standard streams',
      list: [fd_read(1, 1), fd_read(2, 5), fd_write(3, 0), fd_write(4, 3)],
      events: [fired(1, type.fd_read, { error: errno.badf }),
               fired(2, type.fd_read, { error: errno.badf }),
               fired(3, type.fd_write, { error: errno.badf }),
               fired(4, type.fd_write, { error: errno.badf })] },
    { name: 'a clock this host does not have', list: [clock(1, 0n, { clock: 2 })],
      events: [fired(1, type.clock, { error: errno.inval })] },
    { name: 'waits for input, and the clock is left',
      input: 'late', list: [fd_read(1), clock(2, 10_000n * ms)],
      events: [fired(1, type.fd_read, { nbytes: 2 })], least_ms: 25, awaited: true,
      timer: true },
    { name: 'waits for input alone, without a timer',
      input: 'late', list: [fd_read(1)], events: [fired(1, type.fd_read, { nbytes: 2 })],
      least_ms: 25, awaited: true },
    { name: 'waits for input among clocks',
      input: 'late', list: [clock(1, 10_000n * ms), fd_read(2), clock(3, 20_000n * ms)],
      events: [fired(2, type.fd_read, { nbytes: 2 })], least_ms: 25, awaited: true,
      timer: true },
    { name: 'waits for the first clock to fire, and reports it alone',
      list: [fd_read(1), clock(2, 10_000n * ms), clock(3, 50n * ms)],
      events: [fired(3, type.clock)], least_ms: 45, awaited: true, timer: true },
    { name: 'waits for a clock alone: no wait for input, though input comes',
      input: 'late', list: [clock(1, 80n * ms)], events: [fired(1, type.clock)], least_ms: 75,
      timer: true },
    { name: 'a relative real-time clock',
      list: [clock(1, 50n * ms, { clock: 0 })], events: [fired(1, type.clock)], least_ms: 45,
      timer: true },
    { name: 'an absolute real-time clock, in the future',
      list: [clock(1, () => BigInt(Date.now() + 50) * ms, { clock: 0, absolute: true })],
      events: [fired(1, type.clock)], least_ms: 40, timer: true },
    { name: 'an absolute real-time clock, passed',
      list: [clock(1, () => BigInt(Date.now() - 50) * ms, { clock: 0, absolute: true })],
      events: [fired(1, type.clock)] },
    { name: 'an absolute monotonic clock, in the future',
      list: [clock(1, () => BigInt(Math.round((performance.now() + 50) * 1e6)),
                   { absolute: true })],
      events: [fired(1, type.clock)], least_ms: 40, timer: true },
    { name: 'an absolute monotonic clock, passed',
      list: [fd_read(1), clock(2, 0n, { absolute: true })], events: [fired(2, type.clock)] },
  ];

  for (const c of cases) {
    it(c.name, { timeout: 5000 }, async () => {
      const console = quiet_console();
      if (c.input?.startsWith('queued'))
        console.input.push('1\n');
      if (c.input?.endsWith('ended'))
        console.input.end();
      // Timers the host leaves behind would fire after the call.
      const host_timers = new Set();
      let timers_set = 0;
      let input_waits = 0;
      const wait = console.input.wait.bind(console.input);
      console.input.wait = () => {
        ++input_waits;
        return wait();
      };
      const { setTimeout: set, clearTimeout: clear } = globalThis;
      let late = null;
      // A timer that must not have fired once the call returns, whatever the
      // machine's load: of no delay for a call that returns at once; of 5 s,
      // far past any clock the call should wait for, for one that waits.
      let sentinel = null;
      let sentinel_fired = false;
      const starting = () => {
        if (c.input === 'late')
          late = set(() => console.input.push('1\n'), 30);
        sentinel = set(() => { sentinel_fired = true; }, c.least_ms === undefined ? 0 : 5000);
      };
      globalThis.setTimeout = (fn, delay) => {
        ++timers_set;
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
        done = await poll(c.list, console, starting);
      } finally {
        globalThis.setTimeout = set;
        globalThis.clearTimeout = clear;
        clear(late);
        clear(sentinel);
      }
      assert.equal(done.result, c.result ?? errno.success);
      if (c.events === undefined)
        return;
      assert.deepEqual(events_of(done.view), c.events);
      assert.ok(done.ms >= (c.least_ms ?? 0), `${done.ms} ms`);
      assert.equal(sentinel_fired, false, c.least_ms === undefined
        ? 'the call waited for a timer' : 'the call waited for the clock it should have left');
      assert.deepEqual(console.told, c.awaited ? ['awaited'] : []);
      assert.equal(input_waits > 0, c.awaited === true, `${input_waits} waits for input`);
      if (!c.timer)
        assert.equal(timers_set, 0, 'timers set');
      assert.equal(host_timers.size, 0, 'a timer was left running');
      for (const timer of host_timers)
        clear(timer);
    });
  }

  it('tells the console of a wait for input, as a read does, and the read takes the reply',
     { timeout: 5000 }, async () => {
       const console = new scripted_console(['1\n']);
       const done = await make_calls([
         ['poll_oneoff', subscriptions, events, 2, nevents], ['fd_read', 0, iovs, 1, nread]], {
         console,
         setup(view) {
           put_subscriptions(view, [fd_read(1), clock(2, 3000n * ms)]);
           put_iovecs(view, iovs, [[1100, 10]]);
         },
       });
       assert.deepEqual(done.results, [errno.success, errno.success]);
       assert.deepEqual(events_of(done.view), [fired(1, type.fd_read, { nbytes: 2 })]);
       // The input fired, not the clock: the wait was told, and answered.
       assert.deepEqual(console.told, ['awaited', 'took 1\n']);
     });

  // Time that passes only by the host's timers: performance.now() and
  // Date.now() stand still, and a timer, when `fires(count)` lets the
  // count-th fire, moves them on by its delay and fires. Notes the delays.
  class fake_time {
    constructor(fires) {
      this.now = 1000;
      this.delays = [];
      this.saved = { setTimeout, clearTimeout, date_now: Date.now };
      performance.now = () => this.now;
      Date.now = () => 1_700_000_000_000 + this.now;
      globalThis.setTimeout = (fn, delay) => {
        const timer = { cleared: false };
        this.delays.push(delay);
        if (fires(this.delays.length)) {
          setImmediate(() => {
            if (timer.cleared)
              return;
            this.now += delay;
            fn();
          });
        }
        return timer;
      };
      globalThis.clearTimeout = (timer) => {
        if (timer !== null && timer !== undefined)
          timer.cleared = true;
      };
    }

    restore() {
      delete performance.now;
      Date.now = this.saved.date_now;
      globalThis.setTimeout = this.saved.setTimeout;
      globalThis.clearTimeout = this.saved.clearTimeout;
    }
  }

  const longest_timer_ms = 2 ** 31 - 1;
  const days_30 = 30n * 24n * 3600n * 1000n * ms;

  it('waits for a clock longer than a timer can take in pieces a timer takes',
     { timeout: 5000 }, async () => {
       for (const list of [[clock(1, days_30)],
                           [clock(1, 1000n * ms + days_30, { absolute: true })],
                           [clock(1, (1_700_000_000_000n + 1000n) * ms + days_30,
                                  { clock: 0, absolute: true })]]) {
         const time = new fake_time(() => true);
         let done;
         try {
           done = await poll(list);
         } finally {
           time.restore();
         }
         assert.deepEqual(events_of(done.view), [fired(1, type.clock)]);
         assert.deepEqual(time.delays, [longest_timer_ms, 30 * 24 * 3600 * 1000 - longest_timer_ms]);
       }
     });

  it('waits for input with a long clock on one timer, without spinning', { timeout: 5000 },
     async () => {
       const real_set = setTimeout;
       const console = quiet_console();
       // The input comes once the poll waits for it, however long it took
       // to begin.
       console.input_awaited = () => {
         console.told.push('awaited');
         real_set(() => console.input.push('1\n'), 50);
       };
       const time = new fake_time(() => false);
       let done;
       try {
         done = await poll([fd_read(1), clock(2, days_30)], console);
       } finally {
         time.restore();
       }
       assert.deepEqual(events_of(done.view), [fired(1, type.fd_read, { nbytes: 2 })]);
       assert.deepEqual(time.delays, [longest_timer_ms]);
       assert.deepEqual(console.told, ['awaited']);
     });

  it('fires a clock whose time has come exactly, without a timer', { timeout: 5000 },
     async () => {
       for (const list of [[clock(1, 0n)], [clock(1, 1000n * ms, { absolute: true })],
                           [clock(1, (1_700_000_000_000n + 1000n) * ms,
                                  { clock: 0, absolute: true })]]) {
         const time = new fake_time(() => false);
         let done;
         try {
           const real_set = time.saved.setTimeout;
           done = await Promise.race([
             poll(list), new Promise((resolve) => real_set(() => resolve(null), 1000))]);
         } finally {
           time.restore();
         }
         assert.notEqual(done, null, 'the poll waits for a timer that time alone would fire');
         assert.deepEqual(events_of(done.view), [fired(1, type.clock)]);
         assert.deepEqual(time.delays, []);
       }
     });
});

// Last, as the slowest: they run the program, and through a pipe.
describe('the program under the page host', needs_built(async_program_file, program_file),
         () => {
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
    assert.equal(await run_wasi_program(raddoppio(), typed, no_steps()), 0);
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

describe('how a run ends, as the status tells it',
         { ...needs_built(async_program_file), ...assembling }, () => {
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
      [raddoppio(), new scripted_console(['1 4 0\n']), 'Programma terminato, stato di uscita: 0',
       ''],
      [raddoppio(), new scripted_console([null]), 'Programma terminato, stato di uscita: 0', ''],
      [needs, new scripted_console([]),
       'Programma non avviato: il modulo WebAssembly è stato rifiutato.',
       /^Error: the program needs what this page does not provide: env\.extra$/],
      [() => Promise.reject(new WebAssembly.CompileError('not a module')), new scripted_console([]),
       'Programma non avviato: il modulo WebAssembly è stato rifiutato.',
       /^CompileError: not a module$/],
      [trap, new scripted_console([]),
       'Programma interrotto: il modulo WebAssembly si è fermato per un errore (trap).',
       /^RuntimeError: unreachable/],
      [raddoppio(), failing_write, 'Programma interrotto da un errore della pagina.',
       /^TypeError: the page cannot write$/],
    ];
    for (const [program, console, status, detail] of cases) {
      const ended = await run_to_end(typeof program === 'function' ? program()
                                                                   : Promise.resolve(program),
                                     console, no_steps());
      if (detail === '') {
        assert.deepEqual(ended, { status, detail });
        continue;
      }
      assert.equal(ended.status, `${status} ${told.detail}`);
      assert.match(ended.detail, detail);
    }
  });
});
