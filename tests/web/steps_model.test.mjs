// The step view's model: the cycles of a run as the program reports them,
// from the real program run by the page's host and console in Node, and
// from steps told by hand where the pieces of output must fall a given way;
// the instructions written out and the what-ifs.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, it } from 'node:test';

import { page_console } from '../../src/web/page_console.mjs';
import { address_text, cells_at, cycle_steps, expression_at, instructions, number_text, question,
         refusal_text, step_recorder, step_text, what_ifs } from '../../src/web/steps_model.mjs';
import { run_wasi_program } from '../../src/web/wasi_host.mjs';
import { async_program_file } from './support/paths.mjs';
import { through_a_pipe } from './support/transcripts.mjs';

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
    const { recorder, refusals } = await run(
      ['abc\n', '3\n', ' x y \n', '2147483648\n', '5\n', 'sì\n', '1\n', `7 ${long}\n`, '4 0\n']);
    assert.deepEqual(refusals, [
      { question: question.B, text: 'abc', cut: false },
      { question: question.K, text: 'x y', cut: false },
      { question: question.K, text: '2147483648', cut: false },
      { question: question.continue, text: 'sì', cut: false },
      { question: question.K, text: 'x'.repeat(48), cut: true },
    ]);
    assert.deepEqual(recorder.kept().map(summary).map(({ b, k, results }) => [b, k, results]),
                     [[3, 5, [30, 54]], [7, 4, [56, 98]]]);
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

  it('takes the steps told after their output as they come', () => {
    const recorder = new step_recorder();
    recorder.output(prompts.slice(0, prompts.indexOf('Inserisci il valore dell\'intero K')));
    recorder.reply_stored(100, -1, 0, recorder.printed);
    recorder.output(prompts.slice(recorder.printed));
    recorder.reply_stored(104, 2, 0, recorder.printed);
    assert.deepEqual([recorder.kept()[0].b, recorder.kept()[0].k], [-1, 2]);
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

  it('writes negative numbers with the minus sign, and K − 1 as the program has it', () => {
    const wrapped = { ...cycle, b: -1, k: -2147483648, results: [0, 2],
                      calls: [[{ cell: 8, before: -1, after: -2 }],
                              [{ cell: 8, before: -1, after: -2 },
                               { cell: 8, before: -2, after: -4 }]] };
    assert.deepEqual(instructions(wrapped).map((w) => w.values),
                     ['−2 × −2147483648', '−2 + 2147483647 × −4']);
    assert.equal(number_text(-2147483648), '−2147483648');
  });

  it('says why a reply was refused', () => {
    assert.deepEqual([
      { text: 'abc', cut: false }, { text: '2147483648', cut: false },
      { text: '-2147483649', cut: false }, { text: '1'.repeat(48), cut: true },
      { text: '<b>x</b>', cut: false },
    ].map(refusal_text), [
      '«abc» non è un numero intero: la domanda si ripete.',
      '«2147483648» è fuori dagli interi da −2147483648 a 2147483647: la domanda si ripete.',
      '«-2147483649» è fuori dagli interi da −2147483648 a 2147483647: la domanda si ripete.',
      `«${'1'.repeat(48)}…» è fuori dagli interi da −2147483648 a 2147483647: la domanda si ` +
      'ripete.',
      '«<b>x</b>» non è un numero intero: la domanda si ripete.',
    ]);
  });
});
