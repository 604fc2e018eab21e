// step_derived.mjs: what the step view derives from a cycle the program
// told: the values of each instruction, the cells at each step, the
// instruction as far as a step, and the what-ifs in 32-bit arithmetic.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { cells_at, expression_at, instruction_values, what_ifs, wrapped }
  from '../../src/web/step_derived.mjs';
import { question, step_recorder } from '../../src/web/step_recording.mjs';
import { cycle_of } from './support/cycles.mjs';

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
    recorder.asking(question.B);
    recorder.reply_stored(0x10, 3, 0);
    const stages = [];
    const note = () => stages.push([instruction_values(recorder.cycle(1)).map((v) => v !== null),
                                    what_ifs(recorder.cycle(1)) !== null]);
    note();
    recorder.asking(question.K);
    recorder.reply_stored(0x14, 5, 0);
    recorder.set(0xd58, 3);
    note();
    recorder.doubled(0xd58, 3, 6);
    note();
    recorder.printed(1, 30);
    recorder.set(0xd58, 3);
    recorder.doubled(0xd58, 3, 6);
    note();
    recorder.doubled(0xd58, 6, 12);
    note();
    assert.deepEqual(stages, [[[false, false], false], [[false, false], false],
                              [[true, false], false], [[true, false], false],
                              [[true, true], true]]);
    assert.deepEqual(instruction_values(recorder.cycle(1)),
                     [{ r: 6, k: 5, result: 30 }, { r1: 6, k_minus_1: 4, r2: 12, result: null }]);
  });

  it('the cells at each step, with the one written and its value before', () => {
    const cycle = cycle_of(3, 5, 1, { refused: ['abc'] });
    const shown = cycle.steps.map((_, i) => cells_at(cycle, i).map(
      ({ value, changed, was }) => `${value}${changed ? `*${was}` : ''}`).join(' '));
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

  it('whether a doubling wrapped around', () => {
    assert.deepEqual([[3, 6], [1073741824, -2147483648], [-1073741824, -2147483648],
                      [-1073741825, 2147483646], [0, 0]].map(([b, a]) => wrapped(b, a)),
                     [false, true, false, true, false]);
  });
});
