// The run's console (page_console.mjs) in Node, with a page that notes what
// it is told: output as text, the program's turns, its waits for input, and
// where each of its steps falls in its streams.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { page_console } from '../../src/web/page_console.mjs';

const encoder = new TextEncoder();

// A page that notes what the console tells it, in order.
function noting_page() {
  const heard = [];
  return {
    heard,
    output: (text, fd) => heard.push(['output', fd, text]),
    waiting: () => heard.push(['waiting']),
    took_input: (bytes) => heard.push(['took', new TextDecoder().decode(bytes)]),
  };
}

describe('page_console', () => {
  // A page in view whose frames are drawn at once, and a clock the tests
  // move. (The page stays for turns still pending when a test ends: this
  // file runs in a process of its own.)
  let now = 0;
  before(() => {
    Object.assign(globalThis, {
      requestAnimationFrame: (draw) => setImmediate(draw),
      document: { hidden: false },
      addEventListener: () => {},
      removeEventListener: () => {},
    });
    performance.now = () => now;
  });
  after(() => {
    delete performance.now;
  });

  it('hands output on as text, a character cut between writes kept whole, by stream',
     () => {
       const page = noting_page();
       const console = new page_console(page, { read_size: 16, slice_ms: 8 });
       const euro = encoder.encode('€'); // three bytes
       console.write(1, euro.subarray(0, 2));
       console.write(2, encoder.encode('e'));
       console.write(1, euro.subarray(2));
       console.write(2, encoder.encode('é!'));
       assert.deepEqual(page.heard, [['output', 1, ''], ['output', 2, 'e'], ['output', 1, '€'],
                                     ['output', 2, 'é!']]);
     });

  it('queues input for the program, handed over in pieces of at most read_size', () => {
    const console = new page_console(noting_page(), { read_size: 4, slice_ms: 8 });
    console.input.push('123456\n');
    assert.equal(console.input.take(100).length, 4);
    assert.equal(console.input.take(100).length, 3);
  });

  it('lets the page draw once the program has run for slice_ms, and counts again after',
     async () => {
       now = 1000;
       const console = new page_console(noting_page(), { read_size: 16, slice_ms: 8 });
       now = 1007.9;
       assert.equal(console.pause(), null);
       now = 1008;
       const pause = console.pause();
       assert.notEqual(pause, null, 'no turn for the page after slice_ms');
       now = 1010;
       await pause;
       now = 1017.9;
       assert.equal(console.pause(), null, 'the slice not counted from the frame');
       now = 1018;
       assert.notEqual(console.pause(), null);
     });

  it('tells the page of a wait once, until the program takes input', () => {
    now = 2000;
    const page = noting_page();
    const console = new page_console(page, { read_size: 16, slice_ms: 8 });
    assert.equal(console.is_waiting, false);
    console.input_awaited();
    console.input_awaited(); // a wait made of several, as a long poll's
    assert.equal(console.is_waiting, true);
    now = 2100; // the wait took long: it is not the program's running time
    console.input_taken(encoder.encode('1\n'));
    assert.equal(console.is_waiting, false);
    assert.equal(console.pause(), null, 'the wait counted as running time');
    console.input_awaited();
    console.input_taken(encoder.encode('4\n'));
    assert.deepEqual(page.heard, [['waiting'], ['took', '1\n'], ['waiting'], ['took', '4\n']]);
    assert.equal(console.bytes_read, 4);
  });

  it('counts a turn from where it began when input was there without a wait', () => {
    now = 3000;
    const console = new page_console(noting_page(), { read_size: 16, slice_ms: 8 });
    now = 3010;
    console.input_taken(encoder.encode('1\n'));
    assert.notEqual(console.pause(), null, 'taking input without a wait began a new turn');
  });

  it('reads the program\'s log of steps when it takes input, waits, pauses, and when asked',
     () => {
       const read = [];
       const console = new page_console(noting_page(), { read_size: 16, slice_ms: 0 });
       const memory = new WebAssembly.Memory({ initial: 1 });
       console.attach(memory);
       const words = new Int32Array(memory.buffer);
       // Where the program keeps it: its count of steps, how many ask for B,
       // how many are refusals, the steps it has room for, the steps (five
       // numbers each), then where the refusals are among them.
       const log = 64;
       const room = 6;
       const calls = console.step_imports({
         told: (steps, input_read, { cycles, refused }) => read.push(
           `${[...steps].join(' ')} at ${input_read}, ${cycles} cycles, refused ${[...refused]}`),
         input: (bytes) => read.push(`input ${bytes.length}`),
       }, () => assert.fail('no step failed'));
       // Steps logged before the log's place is told are not read, wherever they are.
       words.set([1, 1, 0, 1, 1, 0, 0, 0, 0]);
       words[log / 4] = 1;
       console.read_steps();
       words.fill(0, 0, 9);
       calls.log(log);
       words[log / 4 + 3] = room;
       const logged = (steps, cycles = 0, refused = []) => {
         steps.forEach((step, i) => words.set(step, log / 4 + 4 + i * 5));
         words.set(refused, log / 4 + 4 + room * 5);
         words.set([steps.length, cycles, refused.length], log / 4);
       };
       logged([[1, 0, 0, 0, 0], [2, 16, 3, 1, 0]], 1);
       console.input_taken(encoder.encode('12 x\n'));
       logged([[3, 2, 0, 0, 0]], 0, [0]);
       console.input_awaited();
       console.input_awaited(); // the same wait: nothing logged since
       logged([[6, 2, -7, 0, 0]]);
       assert.notEqual(console.pause(), null);
       logged([[5, 16, 3, 6, 0], [1, 0, 0, 0, 0], [3, 1, 0, 0, 0]], 1, [2]);
       calls.full();
       logged([[4, 16, 3, 0, 0]]);
       console.read_steps();
       console.read_steps();
       assert.deepEqual(read, [
         '1 0 0 0 0 2 16 3 1 0 at 0, 1 cycles, refused ', 'input 5',
         '3 2 0 0 0 at 5, 0 cycles, refused 0', '6 2 -7 0 0 at 5, 0 cycles, refused ',
         '5 16 3 6 0 1 0 0 0 0 3 1 0 0 0 at 5, 1 cycles, refused 2',
         '4 16 3 0 0 at 5, 0 cycles, refused ']);
       assert.deepEqual([...words.subarray(log / 4, log / 4 + 4)], [0, 0, 0, room],
                        'the log emptied');
     });

  it('goes on when the steps fail: told once, and no step passed on after', () => {
    const passed = [];
    const failures = [];
    const console = new page_console(noting_page(), { read_size: 16, slice_ms: 8 });
    const memory = new WebAssembly.Memory({ initial: 1 });
    console.attach(memory);
    const words = new Int32Array(memory.buffer);
    const failing = new Error('the view failed');
    const calls = console.step_imports({
      told: () => {
        throw failing;
      },
      input: () => passed.push('input'),
    }, (error) => failures.push(error));
    calls.log(0);
    console.input_taken(encoder.encode('1\n'));
    words.set([1, 1, 0, 0, 0, 0]);
    assert.doesNotThrow(() => calls.full());
    words.set([1, 1, 0, 0, 0, 0]);
    console.input_taken(encoder.encode('4\n'));
    console.read_steps();
    assert.deepEqual(passed, ['input']);
    assert.deepEqual(failures, [failing]);
  });

  it('goes on when taking note of the input fails: told once, and nothing passed on after', () => {
    const failures = [];
    const console = new page_console(noting_page(), { read_size: 16, slice_ms: 8 });
    const memory = new WebAssembly.Memory({ initial: 1 });
    console.attach(memory);
    const told = [];
    const calls = console.step_imports({
      told: () => told.push('told'),
      input: () => {
        throw new Error('the recording failed');
      },
    }, (error) => failures.push(error.message));
    calls.log(0);
    console.input_taken(encoder.encode('1\n'));
    new Int32Array(memory.buffer).set([1, 1, 0, 0, 0, 0]);
    console.input_taken(encoder.encode('4\n'));
    console.read_steps();
    assert.deepEqual([told, failures], [[], ['the recording failed']]);
  });
});
