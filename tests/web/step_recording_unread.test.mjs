// step_recording.mjs: the steps the recorder keeps unread until a cycle is
// read, however the reads fall among the steps told, and the counts it
// gives without reading them.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { question, step_recorder } from '../../src/web/step_recording.mjs';
import { tell_cycle } from './support/cycles.mjs';

// A recorder that notes every call it is told, in order: the steps
// (copied) with the input read, and each piece of input.
class taping_recorder extends step_recorder {
  tape = [];

  told(steps, input_read, marks) {
    this.tape.push({ steps: [...steps], input_read });
    super.told(steps, input_read, marks);
  }

  input(bytes) {
    this.tape.push({ bytes });
    super.input(bytes);
  }
}

// The cycles read out of `recorder`, as the tests compare them.
function cycles_of(recorder) {
  return { count: recorder.count, last_finished: recorder.last_finished(),
           kept: recorder.kept() };
}

describe('the steps kept unread', () => {
  it('give the same cycles whenever the cycles are read between the steps told', () => {
    // 400 cycles, two replies refused before B in every fifth, and 300 in
    // the 200th; a recorder keeping 3 holds 192 steps unread, some fifteen
    // cycles, fewer than the 200th has.
    const taping = new taping_recorder({ keep: 3 });
    for (let number = 1; number <= 400; ++number) {
      const refused = number === 200 ? Array.from({ length: 300 }, (_, i) => `f${i}`)
        : number % 5 === 0 ? [`r${number}`, `s${number}`] : [];
      tell_cycle(taping, number, number % 7 - 3, 1, { refused });
    }
    const calls = taping.tape;
    let expected = null; // as read after every call, where nothing is left unread
    const flood_end = calls.findIndex((call) => call.bytes?.length === 5 &&
                                      new TextDecoder().decode(call.bytes) === 'f299\n');
    // Read after every call; never until the end; now and then, which
    // leaves some steps unread and writes others, in every order; or after
    // every call from some point after the 200th cycle's refusals filled
    // the room, with steps left unread since.
    const after_flood = Array.from({ length: 16 }, (_, k) => [1, flood_end + 20 * k]);
    for (const [every, from] of [[1, 0], [7, 0], [23, 0], [61, 0], [97, 0], [1000000, 0],
                                 ...after_flood]) {
      const how = `read every ${every} calls from the ${from}th`;
      const recorder = new step_recorder({ keep: 3 });
      calls.forEach((call, i) => {
        if (call.steps === undefined)
          recorder.input(call.bytes);
        else
          recorder.told(Int32Array.from(call.steps), call.input_read);
        if (i >= from && i % every === every - 1) { // B is the cycle's number, once read
          assert.deepEqual(recorder.kept().map((cycle) => [cycle.number, cycle.b ?? cycle.number]),
                           [recorder.count - 2, recorder.count - 1, recorder.count]
                             .filter((number) => number >= 1).map((number) => [number, number]),
                           `${how}: the cycles kept after call ${i}`);
        }
      });
      expected ??= cycles_of(recorder);
      assert.deepEqual(cycles_of(recorder), expected, how);
      assert.equal(recorder.ring.texts.size, 2, `${how}: the last two texts`);
    }
  });

  it('number the refusals the same whether or not a cycle had begun', () => {
    const recorder = new step_recorder();
    const refuse = (text) => {
      recorder.input(new TextEncoder().encode(`${text}\n`));
      recorder.reply_refused(recorder.taken);
    };
    refuse('before');
    recorder.doubled(0xd58, 1, 2); // steps of no cycle, not kept
    recorder.printed(1, 8);
    tell_cycle(recorder, 3, 5, 1, { refused: ['first', 'second'] });
    assert.deepEqual(recorder.cycle(1).steps.filter((step) => step.kind === 'refused')
      .map((step) => step.text), ['first', 'second']);
    assert.equal(recorder.ring.texts.size, 2, 'the text refused before any cycle is not held');
  });

  it('keep the text of a reply refused among other steps told with it, as older ones go', () => {
    // The cycle's steps come in one piece, the refusal last; before them,
    // as many steps as it takes for the piece to find the room full.
    for (let before = 0; before < 70; ++before) {
      const recorder = new step_recorder({ keep: 1 });
      recorder.told([1, question.B, 0, 0, 0], 0);
      for (let i = 0; i < before; ++i)
        recorder.told([7, 0, 0, 0, 0], 0); // of no kind the page knows: kept unread all the same
      recorder.input(new TextEncoder().encode('3\nabc\n'));
      recorder.told([1, question.B, 0, 0, 0, 2, 0x10, 3, 4, 0, 1, question.K, 0, 0, 0,
                     3, 0, 0, 0, 0], 6);
      assert.deepEqual(recorder.cycle(2).steps.map((step) => step.text ?? step.kind),
                       ['reply', 'abc'], `after ${before} steps`);
    }
  });

  it('count the cycles begun with a step without writing them', () => {
    const recorder = new step_recorder();
    assert.equal(recorder.begun_with_steps(), 0);
    recorder.asking(question.B);
    assert.deepEqual([recorder.count, recorder.begun_with_steps()], [1, 0]);
    recorder.reply_stored(0x10, 3, recorder.taken);
    assert.equal(recorder.begun_with_steps(), 1);
  });

  it('tell the last finished cycle from its second result, whatever else the steps hold', () => {
    const recorder = new step_recorder();
    tell_cycle(recorder, 3, 5, 1);
    recorder.asking(question.B);
    recorder.reply_stored(0x10, 2, recorder.taken);
    recorder.asking(question.K);
    // A reply refused with two bytes of input after it: its first number is 2.
    recorder.input(new TextEncoder().encode('x\n7\n'));
    recorder.reply_refused(recorder.taken - 2);
    assert.equal(recorder.last_finished(), 1);
    recorder.printed(1, 8);
    assert.equal(recorder.last_finished(), 1, 'the first result alone does not finish it');
    recorder.printed(2, 14);
    assert.equal(recorder.last_finished(), 2);
  });
});
