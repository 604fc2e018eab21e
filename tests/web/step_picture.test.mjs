// step_picture.mjs: what the picture of memory shows at each step, from the
// cycles the program reports: the cells, the value a step replaced, c's
// frame and where its parameter points, a refusal and a wrap-around.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { hide_read, picture_at } from '../../src/web/step_picture.mjs';
import { cycle_from, cycle_of } from './support/cycles.mjs';

// The picture at each step of `cycle`, in a line: each cell's value, with
// the value replaced after a slash, * when c read it and ! when its value
// wrapped; then c's parameter and the cell it points at, and a refusal.
function pictures(cycle) {
  return cycle.steps.map((_, i) => {
    const { cells, call, refusal } = picture_at(cycle, i);
    const shown = cells.map((cell) => `${cell.value ?? '–'}` +
                                      `${cell.was === null ? '' : `/${cell.was}`}` +
                                      `${cell.read ? '*' : ''}${cell.wrapped ? '!' : ''}`);
    if (call !== null)
      shown.push(`x=${call.holds.toString(16)}→${cells[call.target]?.name ?? 'none'}`);
    if (refusal !== null)
      shown.push(`refused ${refusal.text}`);
    return shown.join(' ');
  });
}

describe('the picture of memory', () => {
  it('shows each step\'s cells as reported, and c\'s frame only while c runs', () => {
    assert.deepEqual(pictures(cycle_of(-3, 5, 1, { refused: ['abc'] })), [
      '– – – refused abc', '-3 – –', '-3 5 –', '-3 5 -3', '-3 5 -6/-3* x=d58→B', '-3 5 -6',
      '-3 5 -3/-6', '-3 5 -6/-3* x=d58→B', '-3 5 -12/-6* x=d58→B', '-3 5 -12',
      '-3 5 -12']);
    const cells = picture_at(cycle_of(1, 4), 0).cells;
    assert.deepEqual(cells.map(({ name, address }) => [name, address]),
                     [['number1', 0x10], ['number2', 0x14], ['B', 0xd58]]);
  });

  it('marks a doubling that wraps around, and only that one', () => {
    assert.deepEqual(pictures(cycle_of(1073741824, 1)).slice(3, 8), [
      '1073741824 1 -2147483648/1073741824*! x=d58→B', '1073741824 1 -2147483648',
      '1073741824 1 1073741824/-2147483648', '1073741824 1 -2147483648/1073741824*! x=d58→B',
      '1073741824 1 0/-2147483648*! x=d58→B']);
    assert.ok(pictures(cycle_of(-536870912, 1)).every((line) => !line.includes('!')),
              'doubling −2^29 and −2^30 fits');
  });

  it('points c\'s parameter at the cell at the address the call reported, whatever it is', () => {
    // A call made on number1's address, and one on an address no cell has.
    const cycle = cycle_from([[1, 0], [2, 0x10, 3], [1, 1], [2, 0x14, 5], [4, 0xd58, 3],
                              [5, 0x10, 3, 6], [5, 0x40, 6, 12]]);
    assert.deepEqual(pictures(cycle).slice(3), ['6/3* 5 3 x=10→number1', '6 5 3 x=40→none']);
    assert.equal(picture_at(cycle, 4).call.target, -1);
  });

  it('shows no value replaced where a step writes the value the cell held', () => {
    // B = 0: each call writes 0 over 0, and B set again gets 0 over 0.
    assert.deepEqual(pictures(cycle_of(0, 4)).slice(2, 8), [
      '0 4 0', '0 4 0* x=d58→B', '0 4 0', '0 4 0', '0 4 0* x=d58→B', '0 4 0* x=d58→B']);
    assert.equal(picture_at(cycle_of(0, 4), 3).call.parameter, 'x');
  });

  it('keeps back, while what c reads is asked, the value c read and the one it wrote', () => {
    const cycle = cycle_of(1, 4);
    const hidden = hide_read(picture_at(cycle, 7));
    assert.deepEqual(hidden.cells.map(({ name, value, was, wrapped, hidden: kept_back }) =>
      [name, value, was, wrapped, kept_back ?? false]), [['number1', 1, null, false, false],
                                                         ['number2', 4, null, false, false],
                                                         ['B', null, null, false, true]]);
    // Nor whether its doubling wrapped around.
    const wrapping = hide_read(picture_at(cycle_of(1073741824, 1), 3));
    assert.deepEqual(wrapping.cells[2], { name: 'B', address: 0xd58, value: null, was: null,
                                          changed: true, read: true, wrapped: false,
                                          hidden: true });
    assert.deepEqual(hidden.call, { parameter: 'x', holds: 0xd58, target: 2, read: null,
                                    wrote: null });
    const set = picture_at(cycle, 5);
    assert.deepEqual(hide_read(set), set, 'a step that calls nothing keeps nothing back');
  });
});

