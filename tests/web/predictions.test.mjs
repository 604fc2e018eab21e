// predictions.mjs: the page's answers to a student's predictions, from the
// cycles the program reports: which wrong idea a wrong value comes of, in
// the program's 32-bit arithmetic, and where in the cycle to see it; what c
// reads; the answers typed; the record after the transcript.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { computed_note, judge_read, judge_result, read_prediction, record_text, result_answer,
         score_text, see_step_text, step_index, wrong_ideas } from '../../src/web/predictions.mjs';
import { cycle_from, cycle_of } from './support/cycles.mjs';

// The answer to `predicted` for instruction `instruction` of the cycle of
// `b` and `k`, in a line: right, or the idea and the step it points at.
function answer(b, k, instruction, predicted) {
  const cycle = cycle_of(b, k);
  const judged = judge_result(cycle, instruction, predicted);
  if (judged.right)
    return 'right';
  const step = cycle.steps[step_index(cycle, judged.step)];
  return `${judged.idea ?? 'other'} → ${step.kind} ${step.instruction}` +
         `${step.kind === 'call' ? `.${step.call}` : ''}`;
}

describe('the answers to the predictions of the results', () => {
  it('name the wrong idea each value comes of, and the step that shows it', () => {
    const cases = [
      // B, K, instruction, predicted -> the answer
      [1, 4, 0, 8, 'right'],
      [1, 4, 0, 4, 'no_doubling → call 0.0'],
      [1, 4, 0, 14, 'other → result 0'],
      [1, 4, 1, 14, 'right'],
      [1, 4, 1, 8, 'no_side_effect → call 1.1'],
      [1, 4, 1, 10, 'other_order → call 1.0'],
      [1, 4, 1, 28, 'stays_doubled → set 1'],
      [1, 4, 1, 4, 'no_doubling → call 1.0'],
      [1, 4, 1, 15, 'other → result 1'],
      [3, 5, 1, 30, 'no_side_effect → call 1.1'],
      [3, 5, 1, 36, 'other_order → call 1.0'],
      [-5, 2, 1, -20, 'no_side_effect → call 1.1'],
      [-5, 2, 1, -30, 'right'],
      [-5, 2, 0, -10, 'no_doubling → call 0.0'],
      [3, 0, 1, 0, 'no_side_effect → call 1.1'], // 2·3·0
      [3, 0, 1, -6, 'right'],
      // Values that wrap around, as the program's arithmetic has them.
      [1073741824, 2, 1, 0, 'no_side_effect → call 1.1'],
      [1073741824, 3, 1, 0, 'other_order → call 1.0'],
      [2147483647, -2147483648, 0, -2147483648, 'no_doubling → call 0.0'],
    ];
    for (const [b, k, instruction, predicted, expected] of cases)
      assert.equal(answer(b, k, instruction, predicted), expected,
                   `${b} ${k}, Istruzione ${instruction + 1}: ${predicted}`);
  });

  it('never give as the explanation an idea that gives the right value', () => {
    // K = 1 or B = 0: every idea gives what the program printed, or most do.
    for (const [b, k] of [[0, 4], [5, 1], [0, 0], [-7, 1], [1073741824, 1]]) {
      const cycle = cycle_of(b, k);
      for (const instruction of [0, 1]) {
        for (const { idea, value } of wrong_ideas(instruction, b, k)) {
          const judged = judge_result(cycle, instruction, value);
          assert.ok(judged.right || judged.idea !== idea || value !== cycle.results[instruction],
                    `${b} ${k}: ${idea}`);
          if (value === cycle.results[instruction])
            assert.equal(judged.right, true);
        }
      }
    }
    // With B = 0 the idea of no side effect gives 0 too: the answer is "right".
    assert.equal(answer(0, 4, 1, 0), 'right');
  });

  it('say what was right in a word, and what a wrong value means, with the program\'s value',
     () => {
       const cycle = cycle_of(1, 4);
       const said = (instruction, predicted) => result_answer(cycle, instruction, predicted,
                                                              judge_result(cycle, instruction,
                                                                           predicted));
       assert.equal(said(0, 8), 'Istruzione 1: giusto.');
       assert.equal(said(1, 8), 'Istruzione 2: il programma ha stampato 14, non 8. 8 sarebbe ' +
                    'il risultato se c non cambiasse B: invece c raddoppia B, e la seconda ' +
                    'chiamata legge il B già raddoppiato dalla prima.');
       assert.equal(said(1, 10), 'Istruzione 2: il programma ha stampato 14, non 10. 10 ' +
                    'sarebbe il risultato se il programma facesse prima la chiamata di destra: ' +
                    'invece le fa da sinistra a destra.');
       assert.equal(said(1, 28), 'Istruzione 2: il programma ha stampato 14, non 28. 28 ' +
                    'sarebbe il risultato se B restasse raddoppiato dall’Istruzione 1: invece ' +
                    'ogni istruzione riparte dal B inserito (B = number1).');
       assert.equal(said(0, 4), 'Istruzione 1: il programma ha stampato 8, non 4. 4 sarebbe il ' +
                    'risultato se c restituisse B senza raddoppiarlo: invece c restituisce il ' +
                    'doppio di B.');
       assert.equal(said(1, -1), 'Istruzione 2: il programma ha stampato 14, non −1: 2, dalla ' +
                    'prima chiamata di c(&B), più K − 1 volte 4, dalla seconda.');
       assert.equal(said(0, 7), 'Istruzione 1: il programma ha stampato 8, non 7: 2, ' +
                    'restituito da c(&B), per K.');
       // Of a cycle whose calls the program did not log, nothing of what it is made of.
       const no_calls = cycle_from([[1, 0], [2, 0x10, 1], [1, 1], [2, 0x14, 4], [6, 1, 8],
                                    [6, 2, 14]]);
       assert.deepEqual([0, 1].map((i) => result_answer(no_calls, i, 7,
                                                        judge_result(no_calls, i, 7))),
                        ['Istruzione 1: il programma ha stampato 8, non 7.',
                         'Istruzione 2: il programma ha stampato 14, non 7.']);
       assert.equal(computed_note, 'I valori delle idee sbagliate li calcola la pagina, in ' +
                    'aritmetica a 32 bit.');
       assert.equal(see_step_text, 'Vedi il passo');
     });
});

describe('the answers to what c reads', () => {
  it('check the value the program read, and say why another is wrong', () => {
    const cycle = cycle_of(1, 4);
    const [first, second] = cycle.calls[1];
    assert.deepEqual(judge_read(cycle, second, 2), { right: true, value: 2, text: 'Giusto: c ' +
                     'legge 2, il valore lasciato dalla prima chiamata.' });
    assert.deepEqual(judge_read(cycle, second, 1), { right: false, value: 2, text: 'No: la ' +
                     'prima chiamata ha già raddoppiato B, che ora vale 2.' });
    assert.deepEqual(judge_read(cycle, first, 1), { right: true, value: 1, text: 'Giusto: c ' +
                     'legge 1, il valore che B = number1 vi ha appena messo.' });
    assert.deepEqual(judge_read(cycle, first, 2), { right: false, value: 1, text: 'No: B è ' +
                     'stato appena rimesso al valore inserito, 1; c non l’ha ancora ' +
                     'raddoppiato.' });
    assert.deepEqual(judge_read(cycle, first, 9), { right: false, value: 1, text: 'No: c legge ' +
                     '1, il valore che B = number1 vi ha appena messo.' });
    const negative = cycle_of(-1073741824, 4);
    assert.equal(judge_read(negative, negative.calls[1][1], -2147483648).right, true);
  });
});

describe('the predictions typed, counted and recorded', () => {
  it('take whole numbers in 32 bits, and say why another is not one', () => {
    const cases = [
      // typed -> value, or the error's first words
      ['8', 8], [' -3 ', -3], ['+7', 7], ['−12', -12], ['-0', 0], ['2147483647', 2147483647],
      ['-2147483648', -2147483648], ['2147483648', 'Scrivi un numero intero tra'],
      ['-2147483649', 'Scrivi un numero intero tra'],
      ['', 'Scrivi un numero intero, come'], ['2.5', 'Scrivi un numero intero, come'],
      ['8 8', 'Scrivi un numero intero, come'], ['1e3', 'Scrivi un numero intero, come'],
      ['0x10', 'Scrivi un numero intero, come'],
    ];
    for (const [typed, expected] of cases) {
      const read = read_prediction(typed);
      if (typeof expected === 'number') {
        assert.ok(Object.is(read.value, expected), `${typed}: ${read.value}`);
      } else {
        assert.ok(read.error.startsWith(expected), `${typed}: ${read.error}`);
      }
    }
  });

  it('count the right ones, and record each cycle with what was predicted and printed', () => {
    assert.deepEqual([{ right: 0, made: 0 }, { right: 3, made: 4 }, { right: 1000, made: 1200 }]
      .map(score_text), ['', 'Previsioni giuste: 3 di 4', 'Previsioni giuste: 1.000 di 1.200']);
    assert.equal(record_text([]), '');
    const one = { run: 1, cycle: 1, b: 1, k: 4, results: [
      { instruction: 0, predicted: 8, value: 8 }, { instruction: 1, predicted: 8, value: 14 }],
                  reads: [{ instruction: 1, call: 1, predicted: 2, value: 2 }] };
    assert.equal(record_text([one]), '\nPrevisioni\nCiclo 1 (B = 1, K = 4): Istruzione 1: ' +
                 'prevista 8, stampata 8, giusta; Istruzione 2: prevista 8, stampata 14; ' +
                 'lettura di c nell’Istruzione 2, seconda chiamata: prevista 2, letta 2, ' +
                 'giusta.\n');
    const later = { run: 2, cycle: 1000, b: -3, k: 5, results: [
      { instruction: 0, predicted: -30, value: -30 }], reads: [
      { instruction: 0, call: 0, predicted: -6, value: -3 },
      { instruction: 1, call: 0, predicted: -3, value: -3 }] };
    assert.equal(record_text([one, later]).split('\n')[3], 'Esecuzione 2, ciclo 1.000 (B = −3, ' +
                 'K = 5): Istruzione 1: prevista −30, stampata −30, giusta; lettura di c ' +
                 'nell’Istruzione 1: prevista −6, letta −3; lettura di c nell’Istruzione 2, ' +
                 'prima chiamata: prevista −3, letta −3, giusta.');
  });
});
