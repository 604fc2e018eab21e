// step_derived.mjs: what the step view derives from a cycle the program
// told: the values of each instruction, the cells at each step, the
// instruction as far as a step, and the what-ifs in 32-bit arithmetic.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { cells_at, expression_at, instruction_values, what_ifs, wrapped }
  from '../../src/web/step_derived.mjs';
import { step_recorder } from '../../src/web/step_recording.mjs';
import { cycle_from, cycle_of, logging_program, questions } from './support/cycles.mjs';

describe('what the page derives from a cycle', () => {
  it('the what-ifs, in the program\'s 32-bit arithmetic', () => {
    const cases = [
      // B, K -> the second in the other order; both with no side effect
      [1, 4, 10, [8, 8]],
      [3, 5, 36, [30, 30]],
      [1073741824, 2, -2147483648, [0, 0]],
      [1073741824, 1, 0, [-2147483648, -2147483648]],
      [-5, 2, -30, [-20, -20]],
      [3, 0, 6, [0, 0]],
      [2147483647, -2147483648, -2, [0, 0]],
      [-2147483648, -1, 0, [0, 0]],
    ];
    for (const [b, k, other_order, no_side_effect] of cases) {
      const ifs = what_ifs(cycle_of(b, k));
      assert.deepEqual([ifs.other_order.result, ifs.no_side_effect.map((w) => w.result)],
                       [other_order, no_side_effect], `${b} ${k}`);
    }
  });

  it('the values of each instruction, and the what-ifs, only once the calls are told', () => {
    const recorder = new step_recorder();
    const program = new logging_program(recorder);
    program.asking(questions.B);
    program.stored(0x10, 3);
    const stages = [];
    const note = () => stages.push([instruction_values(recorder.cycle(1)).map((v) => v !== null),
                                    what_ifs(recorder.cycle(1)) !== null]);
    note();
    program.asking(questions.K);
    program.stored(0x14, 5);
    program.set(0xd58, 3);
    note();
    program.doubled(0xd58, 3, 6);
    note();
    program.printed(1, 30);
    program.set(0xd58, 3);
    program.doubled(0xd58, 3, 6);
    note();
    program.doubled(0xd58, 6, 12);
    note();
    assert.deepEqual(stages, [[[false, false], false], [[false, false], false],
                              [[true, false], false], [[true, false], false],
                              [[true, true], true]]);
    assert.deepEqual(instruction_values(recorder.cycle(1)),
                     [{ r: 6, k: 5, result: 30 },
                      { r1: 6, k: 5, k_minus_1: 4, r2: 12, result: null }]);
  });

  it('the cells at each step, with the one written and its value before', () => {
    const cycle = cycle_of(3, 5, 1, { refused: ['abc'] });
    // A reply refused at K, too: it writes no cell.
    const with_k_refused = cycle_from([[1, 0], [2, 0x10, 3], [1, 1], [3, 0], [2, 0x14, 5]]);
    assert.deepEqual(with_k_refused.steps.map((_, i) => cells_at(with_k_refused, i)
      .map(({ value }) => `${value}`).join(' ')), ['3 null null', '3 null null', '3 5 null']);
    // The value before, of the cell the step wrote alone: `*` then it; `/` then
    // it, of a cell the step did not write (none should have one).
    const shown = cycle.steps.map((_, i) => cells_at(cycle, i).map(
      ({ value, changed, was }) => `${value}${changed ? `*${was}` : was === null ? '' : `/${was}`}`)
      .join(' '));
    assert.deepEqual(shown, [
      'null null null', '3*null null null', '3 5*null null', '3 5 3*null', '3 5 6*3', '3 5 6',
      '3 5 3*6', '3 5 6*3', '3 5 12*6', '3 5 12', '3 5 12']);
    assert.deepEqual(cells_at(cycle, 0).map(({ name, cell }) => [name, cell]),
                     [['number1', 0x10], ['number2', 0x14], ['B', 0xd58]]);
  });

  it('the instruction as far as each step: the calls made, and the one this step made', () => {
    const cycle = cycle_of(3, 5, 1, { refused: ['abc'] });
    const shown = cycle.steps.map((_, i) => {
      const at = expression_at(cycle, i);
      return at === null ? null
        : `${at.instruction} ${at.calls.slice(0, at.made).join(',')}${at.current ? '*' : ''} ` +
          `${at.result}`;
    });
    assert.deepEqual(shown, [null, null, null, '0  null', '0 6* null', '0 6 30', '1  null',
                             '1 6* null', '1 6,12* null', '1 6,12 54', null]);
  });

  it('nothing of an instruction whose values are not all told, and B\'s cell from its first use',
     () => {
       // Calls told with no K: no values. The second instruction's calls with
       // none of the first's: no what-ifs.
       const no_k = cycle_from([[1, 0], [2, 0x10, 3], [4, 0xd58, 3], [5, 0xd58, 3, 6],
                                [4, 0xd58, 3], [5, 0xd58, 3, 6], [5, 0xd58, 6, 12]]);
       assert.deepEqual(instruction_values(no_k), [null, null]);
       const second_only = cycle_from([[1, 0], [2, 0x10, 3], [1, 1], [2, 0x14, 5],
                                       [4, 0xd58, 3], [4, 0xd58, 3], [5, 0xd58, 3, 6],
                                       [5, 0xd58, 6, 12]]);
       assert.equal(instruction_values(second_only)[0], null);
       assert.equal(what_ifs(second_only), null);
       // B's cell: none before B is used; that of B set, or of a call made
       // without B being set first.
       const cell_of_b = (cycle, index) => cells_at(cycle, index)[2].cell;
       assert.equal(cell_of_b(cycle_from([[1, 0], [2, 0x10, 3]]), 0), null);
       assert.equal(cell_of_b(cycle_from([[1, 0], [2, 0x10, 3], [4, 0x20, 3]]), 0), 0x20);
       assert.equal(cell_of_b(cycle_from([[1, 0], [2, 0x10, 3], [5, 0x24, 3, 6]]), 0), 0x24);
     });

  it('whether a doubling wrapped around', () => {
    assert.deepEqual([[3, 6], [1073741824, -2147483648], [-1073741824, -2147483648],
                      [-1073741825, 2147483646], [0, 0]].map(([b, a]) => wrapped(b, a)),
                     [false, true, false, true, false]);
  });
});
