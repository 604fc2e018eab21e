// step_recording.mjs: the cycles of a run as the program tells them, from
// the real program run by the page's host and console in Node (and from a
// build of it that prints other words), and from steps told by hand where
// the program would never tell them so.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, it } from 'node:test';

import { page_console } from '../../src/web/page_console.mjs';
import { question, step_recorder } from '../../src/web/step_recording.mjs';
import { run_wasi_program } from '../../src/web/wasi_host.mjs';
import { tell_cycle } from './support/cycles.mjs';
import { accented_program_file, async_program_file } from './support/paths.mjs';
import { through_a_pipe } from './support/transcripts.mjs';

const program = new WebAssembly.Module(readFileSync(async_program_file));

// Runs `module` in the page's console, typing the next of `replies` at each
// wait (all of it at once when `replies` is a string), with the steps
// recorded. Resolves with the recorder, the refusals told and the output.
async function run(replies, { keep, read_size = 4096, module = program } = {}) {
  const refusals = [];
  const recorder = new step_recorder({ keep, on_refused: (refusal) => refusals.push(refusal) });
  const queue = typeof replies === 'string' ? [replies, null] : [...replies, null];
  let output = '';
  const console = new page_console({
    output(text, fd) {
      if (fd === 1)
        output += text;
    },
    waiting() {
      const reply = queue.shift();
      queueMicrotask(() => (reply === null || reply === undefined ? console.input.end()
                                                                  : console.input.push(reply)));
    },
    took_input() {},
  }, { read_size, slice_ms: Infinity });
  const failed = (error) => assert.fail(`the recording failed: ${error.stack}`);
  const status = await run_wasi_program(module, console,
                                        { raddoppio: console.step_imports(recorder, failed) });
  console.read_steps();
  assert.equal(status, 0);
  return { recorder, refusals, output };
}

// A step as the tests compare it: its kind, and its numbers.
function step_summary(step) {
  switch (step.kind) {
  case 'refused': return `refused ${step.question} «${step.text}»${step.cut ? '…' : ''}`;
  case 'reply': return `reply ${step.question} ${step.value}`;
  case 'set': return `set ${step.instruction} ${step.value}`;
  case 'call': return `call ${step.instruction}.${step.call} ${step.before}→${step.after}`;
  default: return `result ${step.instruction} ${step.value}`;
  }
}

describe('the steps of a run, as the program tells them', () => {
  it('are those of each cycle, in the order the program made them', async () => {
    const { recorder } = await run(['3\n', '5\n', '0\n']);
    assert.equal(recorder.count, 1);
    const [cycle] = recorder.kept();
    assert.deepEqual(cycle.steps.map(step_summary), [
      'reply 0 3', 'reply 1 5', 'set 0 3', 'call 0.0 3→6', 'result 0 30', 'set 1 3',
      'call 1.0 3→6', 'call 1.1 6→12', 'result 1 54', 'reply 2 0']);
    assert.deepEqual([cycle.b, cycle.k, cycle.results, cycle.reply, cycle.finished],
                     [3, 5, [30, 54], 0, true]);
    const b_cell = cycle.calls[0][0].cell;
    assert.ok(cycle.steps.filter((step) => step.kind === 'set' || step.kind === 'call')
      .every((step) => step.cell === b_cell), 'c doubles the cell B is set in');
    assert.equal(new Set([b_cell, cycle.b_cell, cycle.k_cell, cycle.reply_cell]).size, 4,
                 'B, number1, number2 and t are cells of their own');
  });

  it('follow the program whatever the replies, the same however they are typed', async () => {
    const cases = [
      // B, K -> the results printed
      ['1 4', [8, 14]],
      ['1073741824 2', [0, -2147483648]],
      ['1073741824 1', [-2147483648, -2147483648]],
      ['-5 2', [-20, -30]],
      ['3 0', [0, -6]],
      ['0 7', [0, 0]],
      ['2147483647 -2147483648', [0, 2]],
    ];
    const input = cases.map(([replies], i) => `${replies} ${i + 1 < cases.length ? 1 : 0}\n`)
      .join('');
    for (const typing of [input.split(/(?<=\n)/), input]) {
      const { recorder, output } = await run(typing, { read_size: 7 });
      assert.equal(output, through_a_pipe(input).output);
      const cycles = recorder.kept();
      assert.equal(cycles.length, cases.length);
      cases.forEach(([replies, results], i) => {
        const [b, k] = replies.split(' ').map(Number);
        assert.deepEqual([cycles[i].b, cycles[i].k, cycles[i].results], [b, k, results], replies);
        // What each call read and wrote, as the program's 32-bit arithmetic has it.
        assert.deepEqual(cycles[i].calls.flat().map(({ before, after }) => [before, after]),
                         [[b, (2 * b) | 0], [b, (2 * b) | 0], [(2 * b) | 0, (4 * b) | 0]]);
      });
      const b_cells = new Set(cycles.flatMap((cycle) => cycle.calls.flat()).map((c) => c.cell));
      assert.equal(b_cells.size, 1, 'the same cell in every cycle');
    }
  });

  it('keep each reply refused as a step of its cycle, with its text, however it is typed',
     async () => {
       const long = `${'x'.repeat(70)}é`;
       const blanks = ' \t\n\v\f\r'.repeat(4); // the program skips them before a reply
       const cases = [
         // reply typed -> the question it answers, and the text told of it (null: not refused)
         ['abc\n', question.B, 'abc'],
         [`${blanks}${'y'.repeat(45)}\n`, question.B, 'y'.repeat(45)],
         ['\bz\n', question.B, '\bz'],
         ['3\n', null],
         [' x y \n', question.K, 'x y'],
         ['2147483648\n', question.K, '2147483648'],
         [`${'w'.repeat(47)}\n`, question.K, 'w'.repeat(47)], // 48 bytes with the line end
         [`${'v'.repeat(47)}é\n`, question.K, `${'v'.repeat(47)}…`], // é cut in two: left out
         ['5\n', null],
         ['sì\n', question.go_on, 'sì'],
         ['1\n', null],
         [`7 ${long}\n`, question.K, `${'x'.repeat(48)}…`],
         ['4 0\n', null],
       ];
       const replies = cases.map(([reply]) => reply);
       const refused = cases.filter(([, asked]) => asked !== null).map(([, asked, text]) =>
         ({ question: asked, text: text.replace(/…$/, ''), cut: text.endsWith('…') }));
       const told = (refusal) => step_summary({ kind: 'refused', ...refusal });
       // A reply at each wait, or all at once; handed over whole, or 5 bytes at a time.
       for (const typing of [replies, replies.join('')]) {
         for (const read_size of [4096, 5]) {
           const { recorder, refusals } = await run(typing, { read_size });
           const how = `${typing === replies ? 'a reply at each wait' : 'all at once'}, ` +
                       `${read_size} bytes at a time`;
           assert.deepEqual(refusals, refused, how);
           const [first, second] = recorder.kept();
           assert.deepEqual(first.steps.map(step_summary).slice(0, 9), [
             ...refused.slice(0, 3).map(told), 'reply 0 3', ...refused.slice(3, 7).map(told),
             'reply 1 5'], how);
           assert.deepEqual(first.steps.map(step_summary).slice(-2),
                            [told(refused[7]), 'reply 2 1'], how);
           assert.deepEqual(second.steps.map(step_summary).slice(0, 3),
                            ['reply 0 7', told(refused[8]), 'reply 1 4'], how);
           assert.deepEqual([first.results, second.results], [[30, 54], [56, 98]], how);
         }
       }
     });

  it('are the same with words that are not ASCII printed before the prompts', async () => {
    const accented = new WebAssembly.Module(readFileSync(accented_program_file));
    const plain = await run('abc\n3 5 1 2 4 0\n');
    const other = await run('abc\n3 5 1 2 4 0\n', { module: accented });
    assert.ok(other.output.includes('Perché è così? Già: '), 'the build prints other words');
    assert.notEqual(other.output, plain.output);
    // The cells are elsewhere in its memory: the steps and their numbers are the same.
    const steps = ({ recorder }) => recorder.kept().map((cycle) => cycle.steps.map(step_summary));
    assert.deepEqual(steps(other), steps(plain));
    assert.equal(steps(other).length, 2);
    assert.equal(steps(other)[0][0], 'refused 0 «abc»');
  });

  it('keeps the last cycles of a long run, and counts them all', async () => {
    const input = `${'1 4 1\n'.repeat(2999)}2 4 0\n`;
    const { recorder } = await run(input, { keep: 100 });
    assert.equal(recorder.count, 3000);
    const kept = recorder.kept();
    assert.deepEqual(kept.map((cycle) => cycle.number),
                     Array.from({ length: 100 }, (_, i) => 2901 + i));
    assert.deepEqual(kept.at(-1).results, [16, 28]);
    assert.ok(kept.slice(0, -1).every((cycle) => cycle.results[1] === 14));
    assert.equal(recorder.last_finished(), 3000);
  });
});

describe('the cycles built from the steps told', () => {
  it('begin when B is asked for, and finish once both results are printed', () => {
    const recorder = new step_recorder();
    const seen = [];
    const note = () => seen.push([recorder.count, recorder.last_finished(),
                                  recorder.cycle(recorder.count)?.steps.length ?? null]);
    note();
    recorder.asking(question.B);
    note();
    tell_cycle(recorder, 3, 5, 1);
    note();
    recorder.asking(question.B);
    recorder.reply_stored(0x10, 2, 0);
    note();
    // cycles begun, the last finished, the steps of the last begun
    assert.deepEqual(seen, [[0, 0, null], [1, 0, 0], [2, 2, 10], [3, 2, 1]]);
  });

  it('leave out steps told before any cycle began, and results other than the two', () => {
    const recorder = new step_recorder();
    recorder.input(new TextEncoder().encode('x\n'));
    recorder.reply_refused(2);
    recorder.reply_stored(0x14, 4, 0);
    recorder.doubled(0xd58, 1, 2);
    recorder.printed(2, 14);
    assert.deepEqual([recorder.count, recorder.last_finished()], [0, 0]);
    recorder.asking(question.B);
    recorder.printed(3, 9);
    recorder.printed(0, 9);
    assert.deepEqual(recorder.cycle(1).steps, []);
    assert.equal(recorder.ring.texts.size, 0, 'the refusal\'s text is not held');
  });

  it('keep the last cycles, and give no other', () => {
    const recorder = new step_recorder({ keep: 2 });
    for (const b of [1, 2, 3])
      tell_cycle(recorder, b, 4, 1);
    assert.deepEqual([0, 1, 2, 3, 4].map((number) => recorder.cycle(number))
      .map((cycle) => (cycle === null ? null : cycle.b)), [null, null, 2, 3, null]);
    assert.deepEqual(recorder.kept().map((cycle) => cycle.number), [2, 3]);
  });

  it('keep refusals while there is room for the rest of the cycle, and count the others', () => {
    const recorder = new step_recorder({ keep: 2 });
    const encoder = new TextEncoder();
    let taken = 0;
    const refuse = (text) => {
      recorder.input(encoder.encode(`${text}\n`));
      taken += text.length + 1;
      recorder.reply_refused(taken);
    };
    recorder.asking(question.B);
    for (let i = 0; i < 30; ++i)
      refuse(`r${i}`);
    tell_cycle(recorder, 3, 5, 0, { asked: true });
    const cycle = recorder.cycle(1);
    assert.equal(cycle.number, 1);
    const refused = cycle.steps.filter((step) => step.kind === 'refused');
    assert.deepEqual([refused.length, cycle.left_out], [22, 8]);
    assert.deepEqual(refused.map((step) => step.text), Array.from({ length: 22 }, (_, i) => `r${i}`));
    assert.deepEqual(cycle.results, [30, 54], 'the rest of the cycle is kept whole');
    // The refusals' texts go with their cycle.
    tell_cycle(recorder, 1, 4, 1);
    tell_cycle(recorder, 2, 4, 1);
    assert.deepEqual(recorder.kept().map((kept) => kept.number), [2, 3]);
    assert.equal(recorder.ring.texts.size, 0);
  });

  it('keep up with refusals as many as a link can carry, each in its cycle', () => {
    const refusals = [];
    const recorder = new step_recorder({ on_refused: (refusal) => refusals.push(refusal) });
    const count = 32 * 1024; // "x" and a line end each: 64 KiB
    recorder.asking(question.B);
    for (let i = 1; i <= count; ++i) {
      recorder.input(new TextEncoder().encode('x\n'));
      recorder.reply_refused(2 * i);
    }
    assert.equal(refusals.length, count);
    assert.ok(refusals.every(({ question: asked, text, cut }) =>
      asked === question.B && text === 'x' && !cut));
    assert.equal(recorder.cycle(1).left_out, count - 22);
  });
});

// Tells `recorder` a cycle as far as its first result, as the program makes
// it, for B = `b` and K = `k`; with `asked`, B has been asked for already.
function tell_first_instruction(recorder, b, k, { asked = false } = {}) {
  if (!asked)
    recorder.asking(question.B);
  recorder.reply_stored(0x10, b, recorder.taken);
  recorder.asking(question.K);
  recorder.reply_stored(0x14, k, recorder.taken);
  recorder.set(0xd58, b);
  recorder.doubled(0xd58, b, 2 * b);
  recorder.printed(1, 2 * b * k);
}

// A recorder that also notes, in order, every call it is told: the steps
// (copied) with the input read, and each piece of input.
class taping_recorder extends step_recorder {
  constructor(options) {
    super(options);
    this.tape = [];
  }

  told(steps, input_read, marks) {
    this.tape.push({ steps: [...steps], input_read });
    super.told(steps, input_read, marks);
  }

  input(bytes) {
    this.tape.push({ bytes });
    super.input(bytes);
  }
}

// A run of `cycles` cycles told to a taping recorder: stretches of a
// hundred cycles whose replies are taken as one piece of input, as a paste
// gives them, long enough to fill what a recorder keeping `keep` holds
// unread, and stretches whose replies are taken one by one, with up to 80
// refusals a cycle, past the room kept for them.
function taped_run(cycles, keep) {
  let seed = 7;
  const next = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32;
  const taping = new taping_recorder({ keep });
  const encoder = new TextEncoder();
  const refusals = [];
  let replies_at = [];
  for (let number = 1; number <= cycles; ++number) {
    const [b, k] = [Math.floor(next() * 2 ** 32) | 0, Math.floor(next() * 9) - 4];
    const reply = number === cycles ? undefined : 1;
    const typed = Math.floor(number / 100) % 2 === 1;
    if (!typed && (number % 100 === 0 || number === 1)) {
      // The replies of the stretch's cycles, as one piece.
      const stretch = Math.min(cycles + 1, number - (number % 100) + 100) - number;
      const lines = Array.from({ length: 3 * stretch }, () => `${Math.floor(next() * 1000)}\n`);
      replies_at = lines.map((_, i) => taping.taken + lines.slice(0, i + 1).join('').length);
      taping.input(encoder.encode(lines.join('')));
    }
    if (typed) {
      const refuse = (asked, count) => Array.from({ length: count }, (_, i) => {
        refusals.push({ question: asked, text: `r${number}.${asked}.${i}`, cut: false });
        return refusals.at(-1).text;
      });
      const refused = refuse(question.B, next() < 0.5 ? Math.floor(next() * 81) : 0);
      const refused_k = refuse(question.K, next() < 0.2 ? Math.floor(next() * 5) : 0);
      tell_cycle(taping, b, k, reply, { refused, refused_k });
      continue;
    }
    tell_cycle(taping, b, k, reply, { replies_at: replies_at.splice(0, 3) });
  }
  return { tape: taping.tape, refusals };
}

// Tells `tape` to a new recorder keeping `keep`: the steps told between two
// pieces of input in one call if `merged`, else as they were told; reading
// the cycles kept after each call if `eager`. Returns the recorder and the
// refusals it told of.
function replay(tape, keep, { merged, eager }) {
  const refusals = [];
  const recorder = new step_recorder({ keep, on_refused: (refusal) => refusals.push(refusal) });
  const calls = [];
  for (const call of tape) {
    const last = calls.at(-1);
    if (merged && call.steps !== undefined && last?.steps !== undefined)
      last.steps.push(...call.steps);
    else
      calls.push(call.steps === undefined ? call : { ...call, steps: [...call.steps] });
  }
  // After each call: the cycles begun with a step told, and the last finished.
  const counts = [];
  for (const call of calls) {
    if (call.steps === undefined)
      recorder.input(call.bytes);
    else
      recorder.told(Int32Array.from(call.steps), call.input_read);
    if (eager) {
      // All written first, and the cycles begun counted from the last one's steps.
      const last = recorder.kept().at(-1);
      counts.push([recorder.count - (last?.steps.length === 0 ? 1 : 0),
                   recorder.last_finished()]);
    } else {
      counts.push([recorder.begun_with_steps(), recorder.last_finished()]);
    }
  }
  return { recorder, refusals, counts };
}

describe('the steps told, however seldom the cycles are read', () => {
  it('give the same cycles and the same refusals, in steps told one by one or together', () => {
    for (const keep of [1, 7, 50]) {
      const { tape, refusals } = taped_run(700, keep);
      const [eager, lazy, merged] = [{ eager: true }, {}, { merged: true }]
        .map((how) => replay(tape, keep, { merged: false, eager: false, ...how }));
      const cycles = ({ recorder }) => ({
        count: recorder.count, last_finished: recorder.last_finished(),
        kept: recorder.kept().map((cycle) => ({ ...cycle, steps: cycle.steps.map(step_summary) })),
      });
      assert.equal(eager.recorder.count, 700);
      assert.equal(cycles(eager).kept.length, keep);
      assert.ok(refusals.length > 1000, `${refusals.length} refusals`);
      assert.deepEqual(eager.refusals, refusals, `keeping ${keep}`);
      assert.deepEqual(lazy.counts, eager.counts, `the counts as they go, keeping ${keep}`);
      for (const [name, other] of [['lazy', lazy], ['merged', merged]]) {
        const how = `${name}, keeping ${keep}`;
        assert.deepEqual(cycles(other), cycles(eager), how);
        assert.deepEqual(other.refusals, refusals, how);
        // The texts held are those of the refusals kept, and no other.
        const kept_refused = other.recorder.kept()
          .flatMap((cycle) => cycle.steps.filter((step) => step.kind === 'refused'));
        assert.equal(other.recorder.ring.texts.size, kept_refused.length, how);
      }
    }
  });

  it('keep a refusal\'s text wherever the steps before it were dropped unread', () => {
    // The steps kept unread fill up, and the older go, at each step of the
    // cycles told: as more replies are refused first, or more cycles come.
    for (let first = 1; first <= 13; ++first) {
      for (let filler = 0; filler < 5; ++filler) {
        const recorder = new step_recorder({ keep: 1 });
        tell_cycle(recorder, 1, 4, 1, { refused: Array(first).fill('first') });
        for (let i = 0; i < filler; ++i)
          tell_cycle(recorder, 2, 4, 1);
        tell_cycle(recorder, 3, 4, 0, { refused: ['last'] });
        assert.deepEqual(recorder.cycle(filler + 2).steps.map(step_summary).slice(0, 2),
                         ['refused 0 «last»', 'reply 0 3'], `${first} first, ${filler} between`);
      }
    }
  });
});

describe('the ring of cycles, and steps the program would not tell', () => {
  it('starts a slot afresh when a cycle takes it over', () => {
    const recorder = new step_recorder({ keep: 1 });
    const encoder = new TextEncoder();
    recorder.asking(question.B);
    for (let i = 0; i < 25; ++i) {
      recorder.input(encoder.encode('x\n'));
      recorder.reply_refused(recorder.taken);
    }
    tell_cycle(recorder, 3, 5, 1, { asked: true });
    assert.deepEqual([recorder.cycle(1).left_out, recorder.cycle(1).finished], [3, true]);
    tell_first_instruction(recorder, 2, 4);
    const cycle = recorder.cycle(2);
    assert.deepEqual([cycle.left_out, cycle.finished, cycle.updates, recorder.last_finished()],
                     [0, false, 5, 0]);
    assert.deepEqual(cycle.steps.map(step_summary),
                     ['reply 0 2', 'reply 1 4', 'set 0 2', 'call 0.0 2→4', 'result 0 16']);
    assert.equal(recorder.cycle(1), null);
  });

  it('counts what it was told, and tells the last finished cycle wherever it is kept', () => {
    const recorder = new step_recorder({ keep: 2 });
    tell_cycle(recorder, 3, 5, 1);
    const cycle = recorder.cycle(1);
    assert.deepEqual([cycle.updates, cycle.reply_cell, cycle.b_cell, cycle.k_cell],
                     [10, 0x18, 0x10, 0x14]);
    assert.equal(recorder.changes, 13, 'the steps told, questions included');
    recorder.asking(question.B);
    assert.deepEqual([recorder.last_finished(), recorder.cycle(2).finished], [1, false]);
    tell_first_instruction(recorder, 1, 4, { asked: true });
    assert.deepEqual([recorder.last_finished(), recorder.cycle(2).finished], [1, false],
                     'finished only once the second result is printed');
  });

  it('keeps a refusal\'s text while its cycle is kept, whatever numbers the others hold', () => {
    const recorder = new step_recorder({ keep: 2 });
    tell_cycle(recorder, 0, 4, 1); // its results are 0, the number of the first refusal
    recorder.asking(question.B);
    recorder.input(new TextEncoder().encode('abc\n'));
    recorder.reply_refused(recorder.taken);
    tell_cycle(recorder, 1, 4, 1, { asked: true });
    tell_cycle(recorder, 2, 4, 0); // the first cycle goes
    assert.deepEqual(recorder.cycle(2).steps.map(step_summary).slice(0, 2),
                     ['refused 0 «abc»', 'reply 0 1']);
  });

  it('finds a refused reply\'s text after a reply stored, told one step at a time', () => {
    const recorder = new step_recorder();
    const refusals = [];
    recorder.on_refused = (refusal) => refusals.push(refusal.text);
    recorder.asking(question.B);
    recorder.input(new TextEncoder().encode('3\nabc\n'));
    recorder.reply_stored(0x10, 3, 1);
    recorder.asking(question.K);
    recorder.reply_refused(6);
    assert.deepEqual(refusals, ['abc']);
  });

  it('leaves out steps of a kind it does not know', () => {
    const recorder = new step_recorder();
    recorder.told([1, 0, 0, 0, 0, 2, 0x10, 3, 0, 0, 7, 1, 2, 3, 4], 0);
    assert.deepEqual(recorder.cycle(1).steps.map(step_summary), ['reply 0 3']);
    assert.equal(recorder.changes, 3);
  });
});
