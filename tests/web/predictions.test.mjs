// predictions.mjs: the page's answers to a student's predictions, from the
// cycles the program reports: which wrong ideas a wrong value comes of, in
// the program's 32-bit arithmetic or in whole numbers, and where in the
// cycle to see each; what c reads; the answers typed.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { computed_note, idea_keys, idea_names, ideas_for, judge_read, judge_result,
         read_prediction, read_shown_text, result_answer, score_text, see_step_text, step_index,
         wrong_ideas } from '../../src/web/predictions.mjs';
import { cycle_from, cycle_of } from './support/cycles.mjs';

// The answer to `predicted` for instruction `instruction` of the cycle of
// `b` and `k`, in a line: right, or each idea with the step it points at.
function answer(b, k, instruction, predicted) {
  const cycle = cycle_of(b, k);
  const judged = judge_result(cycle, instruction, BigInt(predicted));
  if (judged.right)
    return 'right';
  const at = (place) => {
    const step = cycle.steps[step_index(cycle, place)];
    return `${step.kind} ${step.instruction}${step.kind === 'call' ? `.${step.call}` : ''}`;
  };
  const ideas = judged.ideas.map(({ idea, place }) => `${idea} → ${at(place)}`);
  return ideas.length === 0 ? `other → ${at(judged.place)}` : ideas.join(' | ');
}

// The wrong ideas of a cycle worked out the long way, in whole numbers:
// what a student with each idea computes, then the int it becomes.
function reference_ideas(instruction, b, k) {
  const [xb, xk] = [BigInt(b), BigInt(k)];
  const int = (x) => Number(BigInt.asIntN(32, x));
  const ideas = instruction === 0
    ? { no_doubling: xb * xk, no_wrap: 2n * xb * xk }
    : { no_side_effect: 2n * xb * xk, other_order: 4n * xb + (xk - 1n) * 2n * xb,
        stays_doubled: 4n * xb + (xk - 1n) * 8n * xb, no_doubling: xb * xk,
        no_wrap: 2n * xb + (xk - 1n) * 4n * xb };
  return Object.entries(ideas).map(([idea, whole]) => ({ idea, value: int(whole), whole }));
}

describe('the answers to the predictions of the results', () => {
  it('name every wrong idea a value comes of, and the step that shows each', () => {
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
      // K = 0: no side effect and no doubling both give 0.
      [3, 0, 1, 0, 'no_side_effect → call 1.1 | no_doubling → call 1.0'],
      [3, 0, 1, -6, 'right'],
      // K = 1: the other order and B left doubled both give 4·B.
      [5, 1, 1, 20, 'other_order → call 1.0 | stays_doubled → set 1'],
      // Values that wrap around: the idea in 32 bits, or in whole numbers.
      [1073741824, 2, 1, 0, 'no_side_effect → call 1.1 | stays_doubled → set 1'],
      [1073741824, 3, 1, 0, 'other_order → call 1.0 | stays_doubled → set 1'],
      [1073741824, 3, 0, 6442450944, 'no_wrap → call 0.0'],
      [1073741824, 3, 1, 10737418240, 'no_wrap → call 1.0'],
      [1073741824, 3, 1, 6442450944, 'no_side_effect → call 1.1'],
      [536870912, 3, 1, 5368709120, 'no_wrap → call 1.1'],
      [100000, 100000, 0, 20000000000, 'no_wrap → result 0'],
      // The first instruction's one call does not wrap, its product does.
      [536870912, 3, 0, 3221225472, 'no_wrap → result 0'],
      [2147483647, -2147483648, 0, -2147483648, 'no_doubling → call 0.0'],
      [1073741824, 3, 1, 123456789012, 'other → result 1'],
    ];
    for (const [b, k, instruction, predicted, expected] of cases)
      assert.equal(answer(b, k, instruction, predicted), expected,
                   `${b} ${k}, Istruzione ${instruction + 1}: ${predicted}`);
  });

  it('work out each idea as a student with it would, in 32 bits and in whole numbers', () => {
    const edges = [0, 1, -1, 2, 3, -5, 46341, 65536, -65537, 536870912, 1073741823, 1073741824,
                   -1073741824, 2147483647, -2147483648];
    let seed = 2026;
    const draw = () => { // a 32-bit integer, from a fixed seed
      seed = (Math.imul(seed, 1103515245) + 12345) | 0;
      return seed;
    };
    const pairs = edges.flatMap((b) => edges.map((k) => [b, k]));
    for (let i = 0; i < 500; ++i)
      pairs.push([draw(), draw() >> (i % 31)]);
    for (const [b, k] of pairs) {
      for (const instruction of [0, 1]) {
        const found = wrong_ideas(instruction, b, k).map(({ idea, value, whole }) =>
          ({ idea, value, whole }));
        assert.deepEqual(found, reference_ideas(instruction, b, k), `${b} ${k} ${instruction}`);
      }
    }
    assert.deepEqual([...new Set(pairs.flatMap(([b, k]) =>
      [0, 1].flatMap((i) => wrong_ideas(i, b, k).map(({ idea }) => idea))))].sort(),
    [...idea_keys].sort());
  });

  it('never give as the explanation an idea that gives the right value', () => {
    // K = 1 or B = 0: every idea gives what the program printed, or most do.
    for (const [b, k] of [[0, 4], [5, 1], [0, 0], [-7, 1], [1073741824, 1], [1, 4]]) {
      const cycle = cycle_of(b, k);
      for (const instruction of [0, 1]) {
        const printed = cycle.results[instruction];
        for (const { value, whole } of wrong_ideas(instruction, b, k)) {
          for (const predicted of [BigInt(value), whole]) {
            const judged = judge_result(cycle, instruction, predicted);
            assert.equal(judged.right, predicted === BigInt(printed));
            if (judged.right)
              assert.deepEqual(judged.ideas, [], `${b} ${k}: ${predicted}`);
          }
        }
      }
    }
    assert.equal(answer(0, 4, 1, 0), 'right');
    assert.deepEqual(ideas_for(1, 1, 4, 14, 14n), []);
    assert.deepEqual(ideas_for(1, 1, 4, 14, 8n).map(({ idea }) => idea), ['no_side_effect']);
  });

  it('say what the program computed, each wrong idea, and what an int cannot hold', () => {
    const cycle = cycle_of(1, 4);
    const said = (c, instruction, predicted) => result_answer(
      c, instruction, predicted, judge_result(c, instruction, predicted));
    const texts = (c, instruction, predicted) =>
      said(c, instruction, predicted).map(({ text }) => text);
    assert.deepEqual(said(cycle, 0, 8n), [{
      text: 'Istruzione 1: previsione giusta, 8. La chiamata c(&B) dà 2: 2 × 4 = 8.',
      said: 'Istruzione 1: previsione giusta, 8. La chiamata di c con l’indirizzo di B dà 2: 2 ' +
            'per 4 fa 8.',
      place: null }]);
    assert.deepEqual(said(cycle, 1, 8n).map(({ text, place }) => [text, place?.kind ?? null]), [
      ['Istruzione 2: il programma ha stampato 14, non 8. La prima chiamata di c(&B) dà 2, la ' +
       'seconda 4: 2 + 3 × 4 = 14.', 'result'],
      ['8 sarebbe il risultato se c non cambiasse B: invece c raddoppia B, e la seconda ' +
       'chiamata legge il B già raddoppiato dalla prima.', 'call']]);
    assert.equal(said(cycle, 1, 8n)[0].said, 'Istruzione 2: il programma ha stampato 14, non 8. ' +
                 'La prima chiamata di c con l’indirizzo di B dà 2, la seconda 4: 2 più 3 per ' +
                 '4 fa 14.');
    assert.deepEqual(texts(cycle, 1, 28n).slice(1), ['28 sarebbe il risultato se B restasse ' +
                     'raddoppiato dall’Istruzione 1: invece ogni istruzione riparte dal B ' +
                     'inserito (B = number1).']);
    assert.deepEqual(texts(cycle, 0, 4n).slice(1), ['4 sarebbe il risultato se c restituisse B ' +
                     'senza raddoppiarlo: invece c restituisce il doppio di B.']);
    assert.deepEqual(texts(cycle, 1, -1n), ['Istruzione 2: il programma ha stampato 14, non −1. ' +
                     'La prima chiamata di c(&B) dà 2, la seconda 4: 2 + 3 × 4 = 14.']);
    // Two ideas for one value, each with its own line.
    const k_one = cycle_of(5, 1);
    assert.deepEqual(texts(k_one, 1, 20n).slice(1), [
      '20 sarebbe il risultato se il programma facesse prima la chiamata di destra: invece le ' +
      'fa da sinistra a destra.',
      'Oppure: 20 sarebbe il risultato se B restasse raddoppiato dall’Istruzione 1: invece ogni ' +
      'istruzione riparte dal B inserito (B = number1).']);
    // The wrap-around: the exact value and what it becomes.
    const wrapping = cycle_of(1073741824, 3);
    assert.deepEqual(texts(wrapping, 0, 6442450944n), [
      'Istruzione 1: il programma ha stampato −2147483648, non 6442450944. La chiamata ' +
      'c(&B) dà ' +
      '−2147483648 (2147483648 ridotto a 32 bit): −2147483648 × 3 = −6442450944, che non sta ' +
      'in un intero a 32 bit: diventa −2147483648.',
      '6442450944 sarebbe il risultato se il programma calcolasse con interi senza limiti: ' +
      'invece calcola con interi a 32 bit, e il valore esatto vi diventa −2147483648.']);
    // A value no idea gives, too big for an int: what it would become.
    assert.deepEqual(texts(wrapping, 1, 123456789012n).slice(1), [
      'Il programma calcola con interi a 32 bit, da −2147483648 a 2147483647: 123456789012 vi ' +
      'diventerebbe −1097262572.']);
    // An idea in whole numbers: its line, then what the value would become.
    assert.equal(texts(wrapping, 1, 6442450944n).length, 3);
    // Of a cycle whose calls the program did not log, only the values.
    const no_calls = cycle_from([[1, 0], [2, 0x10, 1], [1, 1], [2, 0x14, 4], [6, 1, 8],
                                 [6, 2, 14]]);
    assert.deepEqual([0, 1].map((i) => texts(no_calls, i, 7n)),
                     [['Istruzione 1: il programma ha stampato 8, non 7.'],
                      ['Istruzione 2: il programma ha stampato 14, non 7.']]);
    assert.equal(computed_note, 'I valori delle idee sbagliate li calcola la pagina, con ' +
                 'l’aritmetica a 32 bit del programma.');
    assert.equal(see_step_text, 'Vedi il passo');
    assert.deepEqual(Object.keys(idea_names), [...idea_keys]);
  });
});

describe('the answers to what c reads', () => {
  it('check the value the program read, and say why another is wrong without giving it away',
     () => {
       const cycle = cycle_of(1, 4);
       const [first, second] = cycle.calls[1];
       assert.deepEqual(judge_read(cycle, second, 2n), { right: true, value: 2, text: 'Giusto: ' +
                        'c legge 2, il valore lasciato dalla prima chiamata.' });
       assert.deepEqual(judge_read(cycle, second, 1n), { right: false, value: 2, text: 'No: la ' +
                        'prima chiamata ha già raddoppiato B. Riprova, o premi «Mostra».' });
       assert.deepEqual(judge_read(cycle, first, 1n), { right: true, value: 1, text: 'Giusto: c ' +
                        'legge 1, il valore che B ha appena ricevuto da number1.' });
       assert.deepEqual(judge_read(cycle, first, 2n), { right: false, value: 1, text: 'No: B è ' +
                        'stato appena rimesso al valore inserito, e c non l’ha ancora ' +
                        'raddoppiato. Riprova, o premi «Mostra».' });
       assert.deepEqual(judge_read(cycle, first, 9n), { right: false, value: 1, text: 'No: c ' +
                        'legge il valore che B ha appena ricevuto da number1. Riprova, o premi ' +
                        '«Mostra».' });
       // Twice the value read, as if B were already doubled.
       const three = cycle_of(3, 4);
       assert.match(judge_read(three, three.calls[0][0], 6n).text, /appena rimesso/);
       assert.doesNotMatch(judge_read(three, three.calls[0][0], 0n).text, /appena rimesso/);
       for (const call of [first, second]) {
         for (const guess of [0n, 3n, 4n, 9n])
           assert.ok(!/\b[12]\b/.test(judge_read(cycle, call, guess).text), `${guess}`);
       }
       assert.deepEqual([read_shown_text(cycle, first), read_shown_text(cycle, second)], [
         'c legge 1, il valore che B ha appena ricevuto da number1.',
         'c legge 2, il valore lasciato dalla prima chiamata.']);
       const negative = cycle_of(-1073741824, 4);
       assert.equal(judge_read(negative, negative.calls[1][1], -2147483648n).right, true);
     });
});

describe('the predictions typed and counted', () => {
  it('take any whole number of up to 20 digits, and say why another is not one', () => {
    const cases = [
      // typed -> value, or the error's first words
      ['8', 8n], [' -3 ', -3n], ['+7', 7n], ['−12', -12n], ['-0', 0n], ['2147483647', 2147483647n],
      ['-2147483648', -2147483648n], ['2147483648', 2147483648n], ['6442450944', 6442450944n],
      ['-18446744073709551616', -18446744073709551616n], ['99999999999999999999',
                                                          99999999999999999999n],
      ['000000000000000000000000007', 7n],
      ['100000000000000000000', 'Il numero è troppo lungo: scrivine uno di 20 cifre al ' +
                                'massimo.'],
      ['', 'Scrivi un numero intero, come'], ['2.5', 'Scrivi un numero intero, come'],
      ['8 8', 'Scrivi un numero intero, come'], ['1e3', 'Scrivi un numero intero, come'],
      ['0x10', 'Scrivi un numero intero, come'], ['--1', 'Scrivi un numero intero, come'],
    ];
    for (const [typed, expected] of cases) {
      const read = read_prediction(typed);
      if (typeof expected === 'bigint')
        assert.equal(read.value, expected, `${typed}: ${read.error}`);
      else if (expected.endsWith('.'))
        assert.equal(read.error, expected, typed);
      else
        assert.ok(read.error?.startsWith(expected), `${typed}: ${read.error}`);
    }
  });

  it('count the right ones, in good Italian', () => {
    assert.deepEqual([{ right: 0, made: 0 }, { right: 3, made: 4 }, { right: 1000, made: 1200 }]
      .map(score_text), ['', 'Previsioni giuste: 3 su 4', 'Previsioni giuste: 1.000 su 1.200']);
  });
});
