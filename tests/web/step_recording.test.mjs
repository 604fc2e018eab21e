// step_recording.mjs: the cycles of a run as the program reports them, from
// the real program run by the page's host and console in Node (and from a
// build of it that prints other words), and from steps logged by hand where
// the program would never log them so.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { page_console } from '../../src/web/page_console.mjs';
import { field, step_size } from '../../src/web/step_log.mjs';
import { step_recorder } from '../../src/web/step_recording.mjs';
import { run_wasi_program } from '../../src/web/wasi_host.mjs';
import { log_cycle, logging_program, questions } from './support/cycles.mjs';
import { accented_program_file, async_program_file, module_in, needs_built, program_file }
  from './support/paths.mjs';
import { through_a_pipe } from './support/transcripts.mjs';

// Runs the program in `file` (the program the page runs, unless told) in
// the page's console, typing the next of `replies` at each wait (all of it
// at once when `replies` is a string), with the steps recorded. Resolves
// with the recorder and the output.
async function run(replies, { keep, read_size = 4096, file = async_program_file } = {}) {
  const recorder = new step_recorder({ keep });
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
  const status = await run_wasi_program(module_in(file), console,
                                        { raddoppio: console.step_imports(recorder, failed) });
  console.read_steps();
  assert.equal(status, 0);
  return { recorder, output };
}

// A step as the tests compare it: its kind, and its numbers.
function step_summary(step) {
  switch (step.kind) {
  case 'refused':
    return `refused ${step.question} «${step.text}»${step.cut ? `… ${step.length}` : ''}`;
  case 'reply': return `reply ${step.question} ${step.value}`;
  case 'set': return `set ${step.instruction} ${step.value}`;
  case 'call': return `call ${step.instruction}.${step.call} ${step.before}→${step.after}`;
  default: return `result ${step.instruction} ${step.value}`;
  }
}

// The refusals kept in the cycles of `recorder`, in order.
function refused_steps(recorder) {
  return recorder.kept().flatMap((cycle) => cycle.steps.filter((step) => step.kind === 'refused'));
}

describe('the steps of a run, as the program reports them', needs_built(async_program_file), () => {
  it('are those of each cycle, in the order the program made them', async () => {
    const { recorder } = await run(['3\n', '5\n', '0\n']);
    assert.equal(recorder.count, 1);
    const [cycle] = recorder.kept();
    assert.deepEqual(cycle.steps.map(step_summary), [
      'reply 0 3', 'reply 1 5', 'set 0 3', 'call 0.0 3→6', 'result 0 30', 'set 1 3',
      'call 1.0 3→6', 'call 1.1 6→12', 'result 1 54', 'reply 2 0']);
    assert.deepEqual([cycle.b, cycle.k, cycle.results, cycle.finished], [3, 5, [30, 54], true]);
    const b_cell = cycle.calls[0][0].cell;
    assert.ok(cycle.steps.filter((step) => step.kind === 'set' || step.kind === 'call')
      .every((step) => step.cell === b_cell), 'c doubles the cell B is set in');
    const t_cell = cycle.steps.at(-1).cell;
    assert.ok([b_cell, cycle.b_cell, cycle.k_cell, t_cell].every((cell) => cell > 0));
    assert.equal(new Set([b_cell, cycle.b_cell, cycle.k_cell, t_cell]).size, 4,
                 'B, number1, number2 and t are cells of their own');
    assert.equal(recorder.last_finished(), 1, 'the first cycle, in the first slot');
  });

  it('follow the program whatever the replies, the same however they are typed',
     needs_built(program_file), async () => {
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
           assert.deepEqual([cycles[i].b, cycles[i].k, cycles[i].results], [b, k, results],
                            replies);
           // What each call read and wrote, as the program's 32-bit arithmetic has it.
           assert.deepEqual(cycles[i].calls.flat().map(({ before, after }) => [before, after]),
                            [[b, (2 * b) | 0], [b, (2 * b) | 0], [(2 * b) | 0, (4 * b) | 0]]);
         });
         const b_cells = new Set(cycles.flatMap((cycle) => cycle.calls.flat()).map((c) => c.cell));
         assert.equal(b_cells.size, 1, 'the same cell in every cycle');
       }
     });

  it('keep each reply refused as a step of its cycle, with its own bytes, however it is typed',
     async () => {
       const long = `${'x'.repeat(70)}é`;
       const blanks = ' \t\n\v\f\r'.repeat(4); // the program skips them before a reply
       const cases = [
         // reply typed -> the question it answers, and the text told of it (null: not
         // refused); "… N" when it is cut, with its characters
         ['abc\n', questions.B, 'abc'],
         [`${blanks}${'y'.repeat(45)}\n`, questions.B, 'y'.repeat(45)],
         ['\bz\n', questions.B, '\bz'],
         ['3\n', null],
         [' x y \n', questions.K, 'x y'],
         ['2147483648\n', questions.K, '2147483648'],
         [`${'w'.repeat(48)}\n`, questions.K, 'w'.repeat(48)], // 48 bytes and the line end
         [`${'u'.repeat(47)}  \t\n`, questions.K, 'u'.repeat(47)], // blanks after it
         [`${'é'.repeat(24)}\n`, questions.K, 'é'.repeat(24)], // 48 bytes of 24 letters
         [`${'v'.repeat(47)}é\n`, questions.K, `${'v'.repeat(47)}… 48`], // é cut in two
         [`${'t'.repeat(49)}\n`, questions.K, `${'t'.repeat(48)}… 49`],
         [`${'é'.repeat(30)}x\n`, questions.K, `${'é'.repeat(24)}… 31`], // counted in characters
         ['5\n', null],
         ['sì\n', questions.go_on, 'sì'],
         ['1\n', null],
         [`7 ${long}\n`, questions.K, `${'x'.repeat(48)}… 71`],
         ['4 0\n', null],
       ];
       const replies = cases.map(([reply]) => reply);
       const refused = cases.filter(([, asked]) => asked !== null).map(([, asked, text]) =>
         `refused ${asked} «${text.replace(/… \d+$/, '')}»` +
         `${text.match(/… \d+$/)?.[0] ?? ''}`);
       // A reply at each wait, or all at once; handed over whole, or 5 bytes at a time.
       for (const typing of [replies, replies.join('')]) {
         for (const read_size of [4096, 5]) {
           const { recorder } = await run(typing, { read_size });
           const how = `${typing === replies ? 'a reply at each wait' : 'all at once'}, ` +
                       `${read_size} bytes at a time`;
           assert.deepEqual(refused_steps(recorder).map(step_summary), refused, how);
           const [first, second] = recorder.kept();
           assert.deepEqual(first.steps.map(step_summary).slice(0, 13), [
             ...refused.slice(0, 3), 'reply 0 3', ...refused.slice(3, 11), 'reply 1 5'], how);
           assert.deepEqual(first.steps.map(step_summary).slice(-2), [refused[11], 'reply 2 1'],
                            how);
           assert.deepEqual(second.steps.map(step_summary).slice(0, 3),
                            ['reply 0 7', refused[12], 'reply 1 4'], how);
           assert.deepEqual([first.results, second.results], [[30, 54], [56, 98]], how);
           assert.equal(recorder.refusals, refused.length, how);
           assert.deepEqual(recorder.last_refusals(0).map((refusal) =>
             step_summary({ kind: 'refused', ...refusal })), refused.slice(-3), how);
         }
       }
     });

  it('are the same with words that are not ASCII printed before the prompts',
     needs_built(accented_program_file), async () => {
       const plain = await run('abc\n3 5 1 2 4 0\n');
       const other = await run('abc\n3 5 1 2 4 0\n', { file: accented_program_file });
       assert.ok(other.output.includes('Perché è così? Già: '), 'the build prints other words');
       assert.notEqual(other.output, plain.output);
       // The cells are elsewhere in its memory: the steps and their numbers are the same.
       const steps = ({ recorder }) => recorder.kept()
         .map((cycle) => cycle.steps.map(step_summary));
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

describe('the cycles built from the steps logged', () => {
  it('begin when B is asked for, and finish once both results are printed', () => {
    const recorder = new step_recorder();
    const program = new logging_program(recorder);
    const seen = [];
    const note = () => seen.push([recorder.count, recorder.begun_with_steps(),
                                  recorder.last_finished(),
                                  recorder.cycle(recorder.count)?.steps.length ?? null]);
    note();
    program.asking(questions.B);
    note();
    log_cycle(program, 3, 5, 1);
    note();
    program.asking(questions.B);
    program.stored(0x10, 2);
    note();
    log_cycle(program, 2, 4, undefined, { asked: true, first_only: true });
    note();
    program.printed(2, 28);
    note();
    // cycles begun, those begun with a step, the last finished, the steps of the last begun
    assert.deepEqual(seen, [[0, 0, 0, null], [1, 0, 0, 0], [2, 2, 2, 10], [3, 3, 2, 1],
                            [3, 3, 2, 6], [3, 3, 3, 7]]);
  });

  it('leave out steps logged before any cycle began, and results other than the two', () => {
    const recorder = new step_recorder();
    const program = new logging_program(recorder);
    program.refuse('x');
    program.stored(0x14, 4);
    program.doubled(0xd58, 1, 2);
    program.printed(2, 14);
    assert.deepEqual([recorder.count, recorder.last_finished()], [0, 0]);
    program.asking(questions.B);
    program.printed(3, 9);
    program.printed(0, 9);
    assert.deepEqual(recorder.cycle(1).steps, []);
    assert.equal(recorder.last_finished(), 0);
    log_cycle(program, 3, 5, 1, { asked: true, refused: ['first', 'second'] });
    assert.deepEqual(recorder.cycle(1).steps.filter((step) => step.kind === 'refused')
      .map((step) => step.text), ['first', 'second'], 'the refusal before any cycle not kept');
    assert.equal(recorder.refusals, 3, 'but counted');
  });

  it('keep the last cycles, and give no other', () => {
    for (const keep of [1, 2, 17, 40]) {
      const recorder = new step_recorder({ keep });
      const program = new logging_program(recorder);
      for (let b = 1; b <= 50; ++b)
        log_cycle(program, b, 4, 1, { refused: [`r${b}`] });
      const first = 51 - keep;
      assert.deepEqual([0, first - 1, first, 50, 51].map((number) => recorder.cycle(number)?.b ??
                                                           null), [null, null, first, 50, null]);
      assert.deepEqual(recorder.kept().map((cycle) => [cycle.number, cycle.b,
                                                       cycle.steps[0].text]),
                       Array.from({ length: keep }, (_, i) => [first + i, first + i,
                                                               `r${first + i}`]), `keep ${keep}`);
    }
  });

  it('keep refusals, to any question, while the cycle\'s steps still to come fit, and count ' +
     'the others', () => {
    // A slot keeps 32 steps: the ten of a cycle, and the first 22 refusals.
    const replies = (name, count) => Array.from({ length: count }, (_, i) => `${name}${i}`);
    const cases = [
      // refused before the reply to B, to K, to Continuo
      [replies('b', 30), [], []],
      [[], replies('k', 30), []],
      [[], [], replies('c', 30)],
      [replies('b', 10), replies('k', 10), replies('c', 10)],
      [replies('b', 2), [], replies('c', 25)],
      [[], replies('k', 21), replies('c', 2)],
      [[], [], replies('c', 22)], // the room exactly
      [[], [], replies('c', 23)],
      [[], replies('k', 3), replies('c', 4)],
    ];
    for (const [b, k, go_on] of cases) {
      const name = `${b.length} to B, ${k.length} to K, ${go_on.length} to Continuo`;
      const recorder = new step_recorder();
      log_cycle(new logging_program(recorder), 3, 5, 0,
                { refused: b, refused_k: k, refused_go_on: go_on });
      const cycle = recorder.cycle(1);
      const refusals = [...b, ...k, ...go_on];
      const kept = new Set(refusals.slice(0, 22));
      const refused = (list, question) => list.filter((text) => kept.has(text))
        .map((text) => `refused ${question} «${text}»`);
      assert.deepEqual(cycle.steps.map(step_summary), [
        ...refused(b, questions.B), 'reply 0 3', ...refused(k, questions.K), 'reply 1 5',
        'set 0 3', 'call 0.0 3→6', 'result 0 30', 'set 1 3', 'call 1.0 3→6', 'call 1.1 6→12',
        'result 1 54', ...refused(go_on, questions.go_on), 'reply 2 0'], name);
      // steps kept, refusals left out, steps logged
      assert.deepEqual([cycle.steps.length, cycle.left_out, cycle.logged],
                       [10 + kept.size, refusals.length - kept.size, 10 + refusals.length], name);
      assert.equal(recorder.refusals, refusals.length, name);
    }
  });

  it('keep the steps of a cycle the program never makes while its slot has room', () => {
    // More than the ten steps of a cycle besides its refusals: a result
    // printed again and again.
    const cases = [
      // results, then refusals, then results -> results kept, refusals kept, left out
      [[25, 25, 0], [25, 7, 18]],
      [[40, 0, 0], [32, 0, 0]],
      [[0, 22, 15], [10, 22, 0]],
      [[5, 30, 0], [5, 22, 8]],
      [[31, 2, 0], [31, 1, 1]],
    ];
    for (const [[before, refusals, after], expected] of cases) {
      const recorder = new step_recorder();
      const program = new logging_program(recorder);
      program.asking(questions.B);
      for (let i = 0; i < before; ++i)
        program.printed(1, 9);
      for (let i = 0; i < refusals; ++i)
        program.refuse(`r${i}`);
      for (let i = 0; i < after; ++i)
        program.printed(1, 9);
      const cycle = recorder.cycle(1);
      const count = (kind) => cycle.steps.filter((step) => step.kind === kind).length;
      assert.deepEqual([count('result'), count('refused'), cycle.left_out], expected,
                       `${before} results, ${refusals} refusals, ${after} results`);
      assert.equal(cycle.logged, before + refusals + after);
    }
  });

  it('start a slot afresh when a later cycle takes it over', () => {
    const recorder = new step_recorder({ keep: 2 });
    const program = new logging_program(recorder);
    log_cycle(program, 3, 5, 1, { refused_go_on: Array.from({ length: 30 }, (_, i) => `r${i}`) });
    log_cycle(program, 1, 4, 1);
    log_cycle(program, 2, 4, undefined, { first_only: true });
    const taken_over = recorder.cycle(3);
    assert.deepEqual([taken_over.left_out, taken_over.finished, taken_over.logged],
                     [0, false, 5]);
    assert.deepEqual(taken_over.steps.map(step_summary),
                     ['reply 0 2', 'reply 1 4', 'set 0 2', 'call 0.0 2→4', 'result 0 16']);
    assert.equal(recorder.cycle(1), null);
  });

  it('keep each cycle\'s refusals apart from another cycle\'s, however many are refused', () => {
    // The third cycle takes over the first's slot, beside the second's, and
    // has more refusals than there is room for.
    const recorder = new step_recorder({ keep: 2 });
    const program = new logging_program(recorder);
    log_cycle(program, 1, 4, 1, { refused: ['one'] });
    log_cycle(program, 2, 4, 1, { refused: ['two', 'deux'] });
    log_cycle(program, 3, 4, 0, { refused: Array.from({ length: 40 }, (_, i) => `t${i}`) });
    const texts = (number, from = recorder) => from.cycle(number).steps
      .filter((step) => step.kind === 'refused').map((step) => step.text);
    assert.deepEqual(texts(2), ['two', 'deux']);
    assert.deepEqual(texts(3), Array.from({ length: 22 }, (_, i) => `t${i}`));
    // And the second cycle's, beside a first whose room is full.
    const full = new step_recorder({ keep: 2 });
    const logging = new logging_program(full);
    log_cycle(logging, 1, 4, 1, { refused: Array.from({ length: 30 }, (_, i) => `u${i}`) });
    log_cycle(logging, 2, 4, 0, { refused: ['v0', 'v1', 'v2'] });
    assert.deepEqual([texts(1, full), texts(2, full)],
                     [Array.from({ length: 22 }, (_, i) => `u${i}`), ['v0', 'v1', 'v2']]);
    // A cycle is what the page reads of it, and nothing more.
    assert.deepEqual(Object.keys(recorder.cycle(3)).sort(), ['b', 'b_cell', 'calls', 'finished',
      'k', 'k_cell', 'left_out', 'logged', 'number', 'results', 'steps']);
  });

  it('hold, of as many refusals as a link can carry, the last few and the count', () => {
    const recorder = new step_recorder();
    const program = new logging_program(recorder);
    const count = 32 * 1024; // "x", a number and a line end each: 128 KiB
    program.asking(questions.B);
    for (let i = 1; i <= count; ++i)
      program.refuse(`x${i}`);
    assert.equal(recorder.refusals, count);
    assert.deepEqual(recorder.last_refusals(count - 2).map(({ text }) => text),
                     [`x${count - 1}`, `x${count}`]);
    assert.deepEqual(recorder.last_refusals(0).map(({ question, text, cut }) =>
      [question, text, cut]), [count - 2, count - 1, count].map((i) =>
      [questions.B, `x${i}`, false]));
    assert.deepEqual(recorder.last_refusals(count), []);
    assert.equal(recorder.cycle(1).left_out, count - 22);
  });

  it('finds a refused reply\'s bytes after a reply stored in the same piece of input', () => {
    const recorder = new step_recorder();
    const program = new logging_program(recorder);
    program.asking(questions.B);
    program.input('3\nabc\n  7 x');
    program.stored(0x10, 3, 1);
    program.asking(questions.K);
    program.refused(6);
    program.stored(0x14, 7, 10);
    // The rest of the reply in the next piece, and with it, the line end.
    program.input('yz \n');
    program.asking(questions.go_on);
    program.refused();
    assert.deepEqual(refused_steps(recorder).map(step_summary),
                     ['refused 1 «abc»', 'refused 2 «xyz»']);
  });

  it('reads the same cycles whenever they are read between the steps logged', () => {
    // 120 cycles, two replies refused before B in every fifth, and 40 in
    // the 60th, logged one step at a time and all at once, read after
    // every step, now and then, and only at the end.
    const log = [];
    const taping = { record: (steps) => log.push({ steps: [...steps] }),
                     input: (bytes) => log.push({ bytes }) };
    const program = new logging_program(taping);
    for (let number = 1; number <= 120; ++number) {
      const refused = number === 60 ? Array.from({ length: 40 }, (_, i) => `f${i}`)
        : number % 5 === 0 ? [`r${number}`, `s${number}`] : [];
      log_cycle(program, number, number % 7 - 3, 1, { refused });
    }
    const summary = (recorder) => ({
      count: recorder.count, last_finished: recorder.last_finished(),
      refusals: recorder.refusals, begun: recorder.begun_with_steps(),
      kept: recorder.kept().map((cycle) => ({ ...cycle, steps: cycle.steps.map(step_summary) })),
    });
    let expected = null;
    for (const [every, merged] of [[1, false], [7, false], [61, false], [Infinity, false],
                                   [Infinity, true]]) {
      const recorder = new step_recorder({ keep: 3 });
      const calls = merged ? log.reduce((merged_calls, call) => {
        const last = merged_calls.at(-1);
        if (call.steps !== undefined && last?.steps !== undefined)
          last.steps.push(...call.steps);
        else
          merged_calls.push(call.steps === undefined ? call : { steps: [...call.steps] });
        return merged_calls;
      }, []) : log;
      calls.forEach((call, i) => {
        if (call.steps === undefined)
          recorder.input(call.bytes);
        else
          recorder.record(Int32Array.from(call.steps));
        if (i % every === every - 1)
          assert.ok(recorder.kept().length <= 3);
      });
      expected ??= summary(recorder);
      assert.deepEqual(summary(recorder), expected, `read every ${every}, merged: ${merged}`);
    }
    assert.deepEqual(expected.kept.map((cycle) => cycle.number), [118, 119, 120]);
    assert.equal(expected.refusals, 2 * 23 + 40);
  });

  it('tells the question asked, and the last finished cycle only while it is kept', () => {
    const recorder = new step_recorder({ keep: 1 });
    const program = new logging_program(recorder);
    assert.equal(recorder.asked, questions.B);
    log_cycle(program, 1, 4, undefined);
    assert.deepEqual([recorder.asked, recorder.last_finished()], [questions.go_on, 1]);
    program.stored(0x18, 1);
    program.asking(questions.B);
    program.stored(0x10, 2);
    program.asking(questions.K);
    assert.deepEqual([recorder.asked, recorder.last_finished()], [questions.K, 0]);
  });

  it('reads a step of the log by the description of its fields, and no field it does not have',
     () => {
       assert.deepEqual([field('stored', 'cell'), field('stored', 'unread'),
                         field('printed', 'value')], [1, 3, 2]);
       assert.throws(() => field('printed', 'cell'),
                     { message: 'a step of kind printed has no field cell' });
     });

  it('leaves out steps of a kind it does not know, and counts every step logged', () => {
    const recorder = new step_recorder();
    const program = new logging_program(recorder);
    program.asking(questions.B);
    program.stored(0x10, 3);
    program.log('asking', questions.K);
    const unknown = new Int32Array(step_size).fill(1);
    unknown[0] = 7;
    recorder.record(unknown);
    assert.deepEqual(recorder.cycle(1).steps.map(step_summary), ['reply 0 3']);
    assert.deepEqual([recorder.logged, recorder.cycle(1).logged], [4, 1]);
  });
});
