// The step view's model: the cycles of a run as the program reports them,
// from the real program run by the page's host and console in Node, and
// from steps told by hand where the pieces of output must fall a given way;
// the instructions written out and the what-ifs.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, it } from 'node:test';

import { page_console } from '../../src/web/page_console.mjs';
import { address_text, cells_at, cycle_steps, expression_at, instructions, number_text, question,
         question_of, refusal_text, step_recorder, step_text, what_ifs }
  from '../../src/web/steps_model.mjs';
import { run_wasi_program } from '../../src/web/wasi_host.mjs';
import { async_program_file } from './support/paths.mjs';
import { prompts as prompt, through_a_pipe } from './support/transcripts.mjs';

const module = new WebAssembly.Module(readFileSync(async_program_file));

// Runs the program in the page's console, typing the next of `replies` at
// each wait (all of it at once when `replies` is a string), with the steps
// recorded. Resolves with the recorder, the cycles told, the refusals and
// the output.
async function run(replies, { keep, read_size = 4096 } = {}) {
  const told = [];
  const refusals = [];
  const recorder = new step_recorder({ keep, on_cycle: (cycle) => told.push(cycle),
                                       on_refused: (refusal) => refusals.push(refusal) });
  const queue = typeof replies === 'string' ? [replies, null] : [...replies, null];
  let output = '';
  const console = new page_console({
    output(text, fd) {
      if (fd === 1) {
        output += text;
        recorder.output(text);
      }
    },
    waiting() {
      const reply = queue.shift();
      queueMicrotask(() => (reply === null || reply === undefined ? console.input.end()
                                                                  : console.input.push(reply)));
    },
    took_input(bytes) {
      recorder.input(bytes);
    },
  }, { read_size, slice_ms: Infinity });
  const status = await run_wasi_program(module, console,
                                        { raddoppio: console.step_imports(recorder) });
  assert.equal(status, 0);
  return { recorder, told, refusals, output };
}

// A cycle as the tests compare it: what the program stored, called and printed.
function summary(cycle) {
  return {
    b: cycle.b, k: cycle.k, results: cycle.results, reply: cycle.reply,
    calls: cycle.calls.map((calls) => calls.map(({ before, after }) => [before, after])),
  };
}

describe('the steps of a run, from the program', () => {
  it('are those of each cycle, in the order the program made them', async () => {
    const { recorder } = await run(['3\n', '5\n', '0\n']);
    assert.equal(recorder.count, 1);
    const [cycle] = recorder.kept();
    assert.deepEqual(summary(cycle), {
      b: 3, k: 5, results: [30, 54], reply: 0, calls: [[[3, 6]], [[3, 6], [6, 12]]],
    });
    const b_cell = cycle.calls[0][0].cell;
    assert.ok(cycle.calls.flat().every((call) => call.cell === b_cell), 'c doubles one cell');
    const cells = new Set([b_cell, cycle.b_cell, cycle.k_cell]);
    assert.equal(cells.size, 3, 'B, number1 and number2 are cells of their own');
    assert.deepEqual(cycle_steps(cycle).map((step) => step.kind), [
      'reply', 'reply', 'reset', 'call', 'result', 'reset', 'call', 'call', 'result', 'reply']);
    assert.deepEqual(cycle_steps(cycle).filter((step) => step.kind === 'reset').map((s) => s.value),
                     [3, 3], 'B is set from the value entered before each instruction');
    assert.deepEqual(instructions(cycle).map(({ code, values, result }) =>
      `${code} = ${values} = ${result}`),
    ['c(&B) × K = 6 × 5 = 30', 'c(&B) + (K − 1) × c(&B) = 6 + 4 × 12 = 54']);
    assert.deepEqual(what_ifs(cycle), {
      other_order: { values: '12 + 4 × 6', result: 36 },
      no_side_effect: [{ values: '6 × 5', result: 30 }, { values: '6 + 4 × 6', result: 30 }],
    });
    assert.match(address_text(b_cell), /^0x[0-9a-f]+$/);
  });

  it('follow the program whatever the replies, the same however they are typed', async () => {
    const cases = [
      // B, K: the results, the other order, and with no side effect
      ['1 4', [8, 14], 10, [8, 8]],
      ['1073741824 2', [0, -2147483648], -2147483648, [0, 0]],
      ['1073741824 1', [-2147483648, -2147483648], 0, [-2147483648, -2147483648]],
      ['-5 2', [-20, -30], -30, [-20, -20]],
      ['3 0', [0, -6], 6, [0, 0]],
      ['0 7', [0, 0], 0, [0, 0]],
      ['2147483647 -2147483648', [0, 2], -2, [0, 0]],
    ];
    const input = cases.map(([replies], i) => `${replies} ${i + 1 < cases.length ? 1 : 0}\n`)
      .join('');
    for (const typing of [input.split(/(?<=\n)/), input]) {
      const { recorder, output } = await run(typing, { read_size: 7 });
      assert.equal(output, through_a_pipe(input).output);
      const cycles = recorder.kept();
      assert.equal(cycles.length, cases.length);
      cases.forEach(([replies, results, other_order, no_side_effect], i) => {
        const [b, k] = replies.split(' ').map(Number);
        assert.deepEqual([cycles[i].b, cycles[i].k, cycles[i].results], [b, k, results], replies);
        const ifs = what_ifs(cycles[i]);
        assert.deepEqual([ifs.other_order.result, ifs.no_side_effect.map((w) => w.result)],
                         [other_order, no_side_effect], replies);
      });
      const b_cells = new Set(cycles.flatMap((cycle) => cycle.calls.flat()).map((c) => c.cell));
      assert.equal(b_cells.size, 1, 'the same cell in every cycle');
    }
  });

  it('tell each reply refused, with its text, and go on with the cycle', async () => {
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
      ['sì\n', question.continue, 'sì'],
      ['1\n', null],
      [`7 ${long}\n`, question.K, `${'x'.repeat(48)}…`],
      ['4 0\n', null],
    ];
    const replies = cases.map(([reply]) => reply);
    const refused = cases.filter(([, asked]) => asked !== null).map(([, asked, text]) =>
      ({ question: asked, text: text.replace(/…$/, ''), cut: text.endsWith('…') }));
    // A reply at each wait, or all at once; handed over whole, or 5 bytes at a time.
    for (const typing of [replies, replies.join('')]) {
      for (const read_size of [4096, 5]) {
        const { recorder, refusals } = await run(typing, { read_size });
        const how = `${typing === replies ? 'a reply at each wait' : 'all at once'}, ` +
                    `${read_size} bytes at a time`;
        assert.deepEqual(refusals, refused, how);
        assert.deepEqual(recorder.kept().map(summary).map(({ b, k, results }) => [b, k, results]),
                         [[3, 5, [30, 54]], [7, 4, [56, 98]]], how);
      }
    }
  });

  it('keeps the last cycles of a long run, and counts them all', async () => {
    const input = `${'1 4 1\n'.repeat(2999)}2 4 0\n`;
    const { recorder, told } = await run(input, { keep: 100 });
    assert.equal(recorder.count, 3000);
    const kept = recorder.kept();
    assert.equal(kept.length, 100);
    assert.deepEqual(kept.map((cycle) => cycle.number),
                     Array.from({ length: 100 }, (_, i) => 2901 + i));
    assert.deepEqual(summary(kept.at(-1)).results, [16, 28]);
    assert.ok(kept.slice(0, -1).every((cycle) => cycle.results[1] === 14));
    assert.equal(told.length, 6000,
                 'each cycle told once its results are printed, and again at its continue reply');
  });
});

describe('the steps placed among the output', () => {
  // The output of one cycle for B = 3 and K = 5, replies typed ahead.
  const prompts = "Inserisci il valore dell'intero B, esclusivamente (1) per confronto \n" +
    " con algoritmo foglio excel: Inserisci il valore dell'intero K, preferibilmente (4): ";
  const results = 'Istruzione 1: 30\nIstruzione 2: 54\nContinuo (0 to exit and 1 to continue)? ';

  it('places each step after the output before it, however the output is cut', () => {
    const b_prompt_end = prompts.indexOf('excel: ') + 7;
    const first_result_end = prompts.length + results.indexOf('\n') + 1;
    const whole = prompts + results;
    for (let cut = 1; cut < whole.length; cut += 3) {
      const recorder = new step_recorder();
      // Told before any output is written, as the program tells them while
      // its output waits in its buffer.
      recorder.reply_stored(100, 3, 2, b_prompt_end);
      recorder.reply_stored(104, 5, 4, prompts.length);
      recorder.doubled(108, 3, 6, prompts.length);
      recorder.doubled(108, 3, 6, first_result_end);
      recorder.doubled(108, 6, 12, first_result_end);
      recorder.output(whole.slice(0, cut));
      recorder.output(whole.slice(cut));
      const [cycle] = recorder.kept();
      assert.deepEqual(summary(cycle), {
        b: 3, k: 5, results: [30, 54], reply: null, calls: [[[3, 6]], [[3, 6], [6, 12]]],
      }, `cut at ${cut}`);
    }
  });

  it('tells the question a reply answers by the end of the prompt before it', () => {
    const cases = [
      // output, up to -> the question
      [prompt.B, undefined, question.B],
      [prompt.K, undefined, question.K],
      [prompt.C, undefined, question.continue],
      [`Istruzione 2: 54\n${prompt.C}`, undefined, question.continue],
      [`${prompt.B}3`, prompt.B.length, question.B],
      [`${prompt.B}${prompt.K}`, prompt.B.length, question.B],
      ['Istruzione 1: 8\n', undefined, question.other],
      ['', undefined, question.other],
    ];
    for (const [output, end, asked] of cases)
      assert.equal(question_of(output, end), asked, JSON.stringify([output, end]));
  });

  it('takes the steps told after their output as they come', () => {
    const recorder = new step_recorder();
    recorder.output(prompts.slice(0, prompts.indexOf('Inserisci il valore dell\'intero K')));
    recorder.reply_stored(100, -1, 0, recorder.printed);
    recorder.output(prompts.slice(recorder.printed));
    recorder.reply_stored(104, 2, 0, recorder.printed);
    assert.deepEqual([recorder.kept()[0].b, recorder.kept()[0].k], [-1, 2]);
  });
});

// What a program prints and tells, told to `recorder` in order, each step
// where it happened: after the output so far. A string is output;
// { stored: [cell, value] } a reply stored; { doubled: [before, after] } a
// call of c on B, at 0xd58.
function tell(recorder, ...events) {
  for (const event of events) {
    if (typeof event === 'string')
      recorder.output(event);
    else if ('stored' in event)
      recorder.reply_stored(...event.stored, 0, recorder.printed);
    else
      recorder.doubled(0xd58, ...event.doubled, recorder.printed);
  }
}

// What the program prints and tells in a cycle for B = `b` and K = `k`,
// with `reply` to the continue question; number1, number2 and the reply
// are at 0x10, 0x14 and 0x18.
function cycle_events(b, k, reply = 1) {
  return [prompt.B, { stored: [0x10, b] }, prompt.K, { stored: [0x14, k] },
          { doubled: [b, 2 * b] }, `Istruzione 1: ${2 * b * k}\n`,
          { doubled: [b, 2 * b] }, { doubled: [2 * b, 4 * b] },
          `Istruzione 2: ${2 * b + (k - 1) * 4 * b}\n`, prompt.C, { stored: [0x18, reply] }];
}

describe('the cycles built from the steps told', () => {
  it('tell of a cycle once its results are printed, again at its reply, and count its changes',
     () => {
       const told = [];
       const recorder = new step_recorder({ on_cycle: (number) => told.push(number) });
       const seen = cycle_events(3, 5).map((event) => {
         tell(recorder, event);
         return [told.length, recorder.cycle(1)?.updates ?? null];
       });
       assert.deepEqual(seen, [
         // after: B's prompt, B, K's prompt, K, c, result 1, c, c, result 2, the
         // continue prompt, the reply: cycles told, and the cycle's changes
         [0, null], [0, 0], [0, 0], [0, 1], [0, 2], [0, 3], [0, 4], [0, 5], [1, 6], [1, 6], [2, 7],
       ]);
       assert.deepEqual(told, [1, 1]);
       assert.deepEqual(recorder.cycle(1), {
         number: 1, b: 3, b_cell: 0x10, k: 5, k_cell: 0x14,
         calls: [[{ cell: 0xd58, before: 3, after: 6 }],
                 [{ cell: 0xd58, before: 3, after: 6 }, { cell: 0xd58, before: 6, after: 12 }]],
         results: [30, 54], reply: 1, reply_cell: 0x18, updates: 7,
       });
     });

  it('leave out steps before the first cycle, a result printed again, and a reply to another ' +
     'question', () => {
    const told = [];
    const recorder = new step_recorder({ on_cycle: (number) => told.push(number) });
    tell(recorder, prompt.K, { stored: [0x14, 4] }, { doubled: [1, 2] },
         'Istruzione 1: 8\nIstruzione 2: 14\n', prompt.C, { stored: [0x18, 1] });
    assert.deepEqual([recorder.count, told], [0, []]);
    tell(recorder, ...cycle_events(3, 5).slice(0, 9), 'Istruzione 2: 99\n', 'Altro? ',
         { stored: [0x18, 0] });
    const cycle = recorder.cycle(1);
    assert.deepEqual([told, cycle.results, cycle.reply, cycle.updates], [[1], [30, 54], null, 6]);
  });

  it('read a result line once it is whole, and only as the program prints one', () => {
    const cases = [
      // output after the replies -> the results read
      ['Istruzione 1: 8\n', [8, null]],
      ['Istruzione 1: -8\nIstruzione 2: 2147483647\n', [-8, 2147483647]],
      ['Istruzione 2: 0\n', [null, 0]],
      ['Istruzione 1: 8', [null, null]],
      ['Istruzione 0: 8\n', [null, null]],
      ['Istruzione 3: 8\n', [null, null]],
      ['Istruzione 1; 8\n', [null, null]],
      ['Istruzione 1: \n', [null, null]],
      ['Istruzione 1: -\n', [null, null]],
      ['Istruzione 1: 8x\n', [null, null]],
      ['Istruzione 1: 8 \n', [null, null]],
    ];
    for (const [output, results] of cases) {
      const recorder = new step_recorder();
      tell(recorder, ...cycle_events(3, 5).slice(0, 4), output);
      assert.deepEqual(recorder.cycle(1).results, results, JSON.stringify(output));
    }
  });

  it('keep the last cycles, and give no other', () => {
    const recorder = new step_recorder({ keep: 2 });
    for (const b of [1, 2, 3])
      tell(recorder, ...cycle_events(b, 4));
    assert.deepEqual([0, 1, 2, 3, 4].map((number) => recorder.cycle(number))
      .map((cycle) => (cycle === null ? null : cycle.b)), [null, null, 2, 3, null]);
    assert.deepEqual(recorder.kept().map((cycle) => cycle.number), [2, 3]);
    const one = new step_recorder();
    tell(one, ...cycle_events(1, 4));
    assert.deepEqual([-1, 0, 1, 2].map((number) => one.cycle(number)),
                     [null, null, one.kept()[0], null], 'fewer cycles than are kept');
    assert.equal(one.kept()[0].b, 1);
  });

  it('count the calls of an instruction beyond four, and keep four', () => {
    const recorder = new step_recorder({ keep: 2 });
    tell(recorder, ...cycle_events(1, 4), ...cycle_events(2, 4));
    const before = recorder.cycle(2);
    const calls = Array.from({ length: 5 }, (_, i) => ({ doubled: [3 << i, 3 << (i + 1)] }));
    tell(recorder, ...cycle_events(3, 5).slice(0, 6), ...calls, 'Istruzione 2: 1\n');
    const cycle = recorder.cycle(3);
    assert.deepEqual(cycle.calls[1].map((call) => call.before), [3, 6, 12, 24]);
    assert.equal(cycle.updates, 9); // K, a call, a result, five calls, a result
    assert.deepEqual(recorder.cycle(2), before, 'the cycle kept before it, untouched');
    const steps = cycle_steps(cycle);
    assert.deepEqual(steps.slice(-3, -1).map((_, i) => step_text(cycle, steps, steps.length - 3 + i)),
                     ['Istruzione 2, terza c(&B): legge 12 in B (0xd58), il valore lasciato dalla ' +
                      'seconda chiamata, vi scrive 24 e restituisce 24.',
                      'Istruzione 2, quarta c(&B): legge 24 in B (0xd58), il valore lasciato dalla ' +
                      'terza chiamata, vi scrive 48 e restituisce 48.']);
  });

  it('show a cycle in progress as far as it has gone', () => {
    const recorder = new step_recorder();
    const events = cycle_events(3, 5);
    const stages = [
      // events told -> the kinds of the steps; the last one in words, as the
      // instruction evaluated, and as the cells (value, and * with the value
      // before on the one written)
      [2, 'reply', 'Letta la risposta per B: number1 = 3.', null, '3*null null null'],
      [4, 'reply reply', 'Letta la risposta per K: number2 = 5.', null, '3 5*null null'],
      [5, 'reply reply reset call',
       'Istruzione 1, c(&B): legge 3 in B (0xd58), vi scrive 6 e restituisce 6.',
       '[c(&B) → 6] × K', '3 5 6*3'],
      [6, 'reply reply reset call result', 'Istruzione 1: 6 × 5 = 30, stampato.',
       '6 × 5 = 30', '3 5 6'],
      [7, 'reply reply reset call result reset call',
       'Istruzione 2, c(&B): legge 3 in B (0xd58), vi scrive 6 e restituisce 6.',
       '[c(&B) → 6] + (K − 1) × c(&B)', '3 5 6*3'],
      [9, 'reply reply reset call result reset call call result',
       'Istruzione 2: 6 + 4 × 12 = 54, stampato.', '6 + 4 × 12 = 54', '3 5 12'],
      [11, 'reply reply reset call result reset call call result reply',
       'Letta la risposta 1 a «Continuo»: un altro ciclo.', null, '3 5 12'],
    ];
    let told = 0;
    for (const [count, kinds, words, expression, cells] of stages) {
      tell(recorder, ...events.slice(told, count));
      told = count;
      const cycle = recorder.cycle(1);
      const steps = cycle_steps(cycle);
      const last = steps.length - 1;
      assert.deepEqual([
        steps.map((step) => step.kind).join(' '),
        step_text(cycle, steps, last),
        expression_at(cycle, steps, last)?.map(
          ({ text, current }) => (current ? `[${text}]` : text)).join('') ?? null,
        cells_at(cycle, steps, last).map(({ value, changed, was }) =>
          `${value}${changed ? `*${was}` : was === null ? '' : '(was?)'}`).join(' '),
      ], [kinds, words, expression, cells], `after ${count} events`);
    }
  });

  it('keep up with refusals as many as a link can carry, each after its prompt', () => {
    // Some 0.15 s here; searching all the output before each step would take minutes.
    const refusals = [];
    const recorder = new step_recorder({ on_refused: (refusal) => refusals.push(refusal) });
    const count = 32 * 1024; // "x" and a line end each: 64 KiB
    const started = performance.now();
    for (let i = 1; i <= count && performance.now() - started < 5000; ++i) {
      recorder.output(prompt.B);
      recorder.input(new TextEncoder().encode('x\n'));
      recorder.reply_refused(2 * i, recorder.printed);
    }
    assert.equal(refusals.length, count, 'placed in 5 s');
    assert.ok(refusals.every(({ question: asked, text, cut }) =>
      asked === question.B && text === 'x' && !cut));
  });
});

describe('the steps told', () => {
  // A cycle as the recorder builds it, for B = 3 and K = 5.
  const cycle = {
    number: 1, b: 3, b_cell: 0x10, k: 5, k_cell: 0x14, reply: 1, reply_cell: 0x18,
    calls: [[{ cell: 0xd58, before: 3, after: 6 }],
            [{ cell: 0xd58, before: 3, after: 6 }, { cell: 0xd58, before: 6, after: 12 }]],
    results: [30, 54],
  };
  const steps = cycle_steps(cycle);

  it('in words, each call with the address, the value read and the value stored', () => {
    assert.deepEqual(steps.map((_, i) => step_text(cycle, steps, i)), [
      'Letta la risposta per B: number1 = 3.',
      'Letta la risposta per K: number2 = 5.',
      'Istruzione 1: B = number1, quindi B vale 3.',
      'Istruzione 1, c(&B): legge 3 in B (0xd58), vi scrive 6 e restituisce 6.',
      'Istruzione 1: 6 × 5 = 30, stampato.',
      'Istruzione 2: B = number1, quindi B torna a 3.',
      'Istruzione 2, prima c(&B): legge 3 in B (0xd58), vi scrive 6 e restituisce 6.',
      'Istruzione 2, seconda c(&B): legge 6 in B (0xd58), il valore lasciato dalla prima ' +
      'chiamata, vi scrive 12 e restituisce 12.',
      'Istruzione 2: 6 + 4 × 12 = 54, stampato.',
      'Letta la risposta 1 a «Continuo»: un altro ciclo.',
    ]);
  });

  it('as the instruction evaluated so far, with the current call marked', () => {
    const shown = steps.map((_, i) => expression_at(cycle, steps, i)?.map(
      ({ text, current }) => (current ? `[${text}]` : text)).join('') ?? null);
    assert.deepEqual(shown, [
      null, null, 'c(&B) × K', '[c(&B) → 6] × K', '6 × 5 = 30',
      'c(&B) + (K − 1) × c(&B)', '[c(&B) → 6] + (K − 1) × c(&B)',
      '6 + (K − 1) × [c(&B) → 12]', '6 + 4 × 12 = 54', null]);
  });

  it('as the cells then, with the one written and its value before', () => {
    const shown = steps.map((_, i) => cells_at(cycle, steps, i).map(
      ({ value, changed, was }) => `${value}${changed ? `*${was}` : ''}`).join(' '));
    assert.deepEqual(shown, [
      '3*null null null', '3 5*null null', '3 5 3*null', '3 5 6*3', '3 5 6', '3 5 3*6',
      '3 5 6*3', '3 5 12*6', '3 5 12', '3 5 12']);
    assert.deepEqual(cells_at(cycle, steps, 0).map(({ name, cell }) => [name, cell]),
                     [['number1', 0x10], ['number2', 0x14], ['B', 0xd58]]);
  });

  it('in words whatever the cycle holds', () => {
    const cases = [
      // the cycle changed, a step -> in words
      [{ reply: 0 }, 9, 'Letta la risposta 0 a «Continuo»: il programma termina.'],
      [{ reply: -7 }, 9, 'Letta la risposta −7 a «Continuo»: il programma termina.'],
      [{ calls: [cycle.calls[0], [{ cell: 0xd58, before: 3, after: 6 },
                                  { cell: 0xd58, before: 5, after: 10 }]] }, 7,
       'Istruzione 2, seconda c(&B): legge 5 in B (0xd58), vi scrive 10 e restituisce 10.'],
      [{ calls: [[], []] }, 2, 'Istruzione 1: 30, stampato.'], // the calls not told
      [{ calls: [[], []] }, 3, 'Istruzione 2: 54, stampato.'],
    ];
    for (const [changed, index, words] of cases) {
      const changed_cycle = { ...cycle, ...changed };
      assert.equal(step_text(changed_cycle, cycle_steps(changed_cycle), index), words, words);
    }
  });

  it('as the instruction when its calls were not told', () => {
    const untold = { ...cycle, calls: [[], []] };
    const steps = cycle_steps(untold);
    assert.deepEqual([2, 3].map((i) => expression_at(untold, steps, i).map(({ text }) => text)
      .join('')), ['c(&B) × K', 'c(&B) + (K − 1) × c(&B)']);
  });

  it('written out, and the what-ifs, only with the calls the program makes', () => {
    const call = (before) => ({ cell: 0xd58, before, after: 2 * before });
    const cases = [
      // K, the values read by the calls of each instruction -> each instruction
      // written out, the what-ifs
      [5, [[3], [3, 6]], [true, true], true],
      [null, [[3], [3, 6]], [false, false], false],
      [5, [[], []], [false, false], false],
      [5, [[3], []], [true, false], false],
      [5, [[3], [3]], [true, false], false],
      [5, [[3], [3, 6, 12]], [true, false], false],
      [5, [[3, 6], [3, 6]], [false, true], false],
      [5, [[], [3, 6]], [false, true], false],
    ];
    for (const [k, read, written, ifs] of cases) {
      const shaped = { ...cycle, k, calls: read.map((values) => values.map(call)) };
      assert.deepEqual([instructions(shaped).map((w) => w !== null), what_ifs(shaped) !== null],
                       [written, ifs], JSON.stringify([k, read]));
    }
  });

  it('writes negative numbers with the minus sign, and K − 1 as the program has it', () => {
    const wrapped = { ...cycle, b: -1, k: -2147483648, results: [0, 2],
                      calls: [[{ cell: 8, before: -1, after: -2 }],
                              [{ cell: 8, before: -1, after: -2 },
                               { cell: 8, before: -2, after: -4 }]] };
    assert.deepEqual(instructions(wrapped).map((w) => w.values),
                     ['−2 × −2147483648', '−2 + 2147483647 × −4']);
    assert.deepEqual([0, 7, -7, -2147483648].map(number_text), ['0', '7', '−7', '−2147483648']);
  });

  it('says why a reply was refused', () => {
    assert.deepEqual([
      { text: 'abc', cut: false }, { text: '2147483648', cut: false },
      { text: '-2147483649', cut: false }, { text: '1'.repeat(48), cut: true },
      { text: '<b>x</b>', cut: false }, { text: 'a1', cut: false }, { text: '+', cut: false },
    ].map(refusal_text), [
      '«abc» non è un numero intero: la domanda si ripete.',
      '«2147483648» è fuori dagli interi da −2147483648 a 2147483647: la domanda si ripete.',
      '«-2147483649» è fuori dagli interi da −2147483648 a 2147483647: la domanda si ripete.',
      `«${'1'.repeat(48)}…» è fuori dagli interi da −2147483648 a 2147483647: la domanda si ` +
      'ripete.',
      '«<b>x</b>» non è un numero intero: la domanda si ripete.',
      '«a1» non è un numero intero: la domanda si ripete.',
      '«+» non è un numero intero: la domanda si ripete.',
    ]);
  });
});
