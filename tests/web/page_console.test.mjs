// The run's console (page_console.mjs) in Node, with a page that notes what
// it is told: output as text, the program's turns, its waits for input, and
// where each of its steps falls in its streams.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { page_console } from '../../src/web/page_console.mjs';
import { capacity, step_size } from '../../src/web/step_log.mjs';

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
  });

  it('counts a turn from where it began when input was there without a wait', () => {
    now = 3000;
    const console = new page_console(noting_page(), { read_size: 16, slice_ms: 8 });
    now = 3010;
    console.input_taken(encoder.encode('1\n'));
    assert.notEqual(console.pause(), null, 'taking input without a wait began a new turn');
  });

  // A log of steps in a memory of its own, laid out as step_log.mjs says
  // (or with the capacity and step size given), at `address`; `logged()`
  // writes steps into it, as the program would, after those not yet read.
  function program_log({ address = 64, room = capacity, size = step_size } = {}) {
    const memory = new WebAssembly.Memory({ initial: 1 });
    const words = new Int32Array(memory.buffer);
    const at = address / 4;
    words.set([0, room, size], at);
    return {
      memory, words, address,
      logged(...steps) {
        const count = words[at];
        steps.forEach((step, i) => words.set(step, at + 3 + (count + i) * size));
        words[at] = count + steps.length;
      },
    };
  }

  // A recorder that notes what it is given, in order.
  function noting_recorder(read) {
    return { record: (steps) => read.push([...steps].join(' ')),
             input: (bytes) => read.push(`input ${bytes.length}`) };
  }

  it('reads the program\'s log of steps when it takes input, waits, pauses, and when asked',
     () => {
       const read = [];
       const console = new page_console(noting_page(), { read_size: 16, slice_ms: 0 });
       const log = program_log();
       console.attach(log.memory);
       const calls = console.step_imports(noting_recorder(read),
                                          () => assert.fail('no step failed'));
       // Steps logged before the log's place is told are not read, wherever
       // they are: here, a log of two steps at the memory's start.
       log.logged([1, 1, 0, 0]);
       log.words.set([2, capacity, step_size, 1, 0, 0, 0, 3, 0, 0, 0]);
       console.read_steps();
       assert.deepEqual(read, []);
       log.words.fill(0, 0, 11);
       calls.log(log.address);
       log.logged([2, 16, 3, 1]);
       console.input_taken(encoder.encode('12 x\n'));
       log.logged([3, 2, 0, 0]);
       console.input_awaited();
       console.input_awaited(); // the same wait: nothing logged since
       log.logged([6, 2, -7, 0]);
       assert.notEqual(console.pause(), null);
       log.logged([5, 16, 3, 6], [1, 0, 0, 0]);
       calls.full();
       log.logged([4, 16, 3, 0]);
       console.read_steps();
       console.read_steps();
       // The steps logged before the input come before it: where a reply
       // ended is found from the input handed over before.
       assert.deepEqual(read, ['1 1 0 0 2 16 3 1', 'input 5', '3 2 0 0', '6 2 -7 0',
                               '5 16 3 6 1 0 0 0', '4 16 3 0']);
       assert.deepEqual([...log.words.subarray(16, 19)], [0, capacity, step_size],
                        'the log emptied');
     });

  it('records nothing of a log laid out otherwise, and says why, once', () => {
    for (const layout of [{ room: capacity + 1 }, { size: step_size + 1 }]) {
      const read = [];
      const failures = [];
      const console = new page_console(noting_page(), { read_size: 16, slice_ms: 8 });
      const log = program_log(layout);
      console.attach(log.memory);
      const calls = console.step_imports(noting_recorder(read),
                                         (error) => failures.push(error.message));
      calls.log(log.address);
      log.logged([1, 0, 0, 0]);
      console.input_taken(encoder.encode('1\n'));
      console.read_steps();
      assert.deepEqual(read, []);
      assert.deepEqual(failures, [`the program logs ${layout.room ?? capacity} steps of ` +
                                  `${layout.size ?? step_size} numbers; the page reads ` +
                                  `${capacity} of ${step_size}`]);
    }
  });

  it('goes on when the steps fail: told once, and no step passed on after', () => {
    const passed = [];
    const failures = [];
    const console = new page_console(noting_page(), { read_size: 16, slice_ms: 8 });
    const log = program_log();
    console.attach(log.memory);
    const failing = new Error('the view failed');
    const calls = console.step_imports({
      record: () => {
        throw failing;
      },
      input: () => passed.push('input'),
    }, (error) => failures.push(error));
    calls.log(log.address);
    console.input_taken(encoder.encode('1\n'));
    log.logged([1, 1, 0, 0]);
    assert.doesNotThrow(() => calls.full());
    log.logged([1, 1, 0, 0]);
    console.input_taken(encoder.encode('4\n'));
    console.read_steps();
    assert.deepEqual(passed, ['input']);
    assert.deepEqual(failures, [failing]);
  });

  it('goes on when taking note of the input fails: told once, and nothing passed on after', () => {
    const failures = [];
    const console = new page_console(noting_page(), { read_size: 16, slice_ms: 8 });
    const log = program_log();
    console.attach(log.memory);
    const recorded = [];
    const calls = console.step_imports({
      record: () => recorded.push('recorded'),
      input: () => {
        throw new Error('the recording failed');
      },
    }, (error) => failures.push(error.message));
    calls.log(log.address);
    console.input_taken(encoder.encode('1\n'));
    log.logged([1, 1, 0, 0]);
    console.input_taken(encoder.encode('4\n'));
    console.read_steps();
    assert.deepEqual([recorded, failures], [[], ['the recording failed']]);
  });
});
