// keys.mjs: pasted text cut into lines, and Ctrl-D by the layout.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { is_ctrl_d, paste_lines } from '../../src/web/keys.mjs';

describe('paste_lines', () => {
  it('sends each pasted line and keeps the rest in the field', () => {
    const cases = [
      // before, pasted, after -> sent, rest, caret
      ['', '1\n4\n0\n', '', '1\n4\n0\n', '', 0],
      ['', '1\r\n4\r\n0', '', '1\n4\n', '0', 1],
      ['1 ', '4\n0', ' x', '1 4\n', '0 x', 1],
      ['', 'a\rb', '', 'a\n', 'b', 1],
      ['', 'one line', '', '', 'one line', 8],
    ];
    for (const [before, pasted, after, sent, rest, caret] of cases)
      assert.deepEqual(paste_lines(before, pasted, after), { sent, rest, caret },
                       JSON.stringify([before, pasted, after]));
  });
});

describe('is_ctrl_d', () => {
  it('follows the layout: the letter where the key gives a Latin one, else the place', () => {
    const ctrl = { ctrlKey: true, shiftKey: false, altKey: false, metaKey: false };
    const cases = [
      // key, code, modifiers -> whether it is Ctrl-D
      ['d', 'KeyD', {}, true, 'QWERTY'],
      ['D', 'KeyD', {}, true, 'QWERTY with Caps Lock'],
      ['d', 'KeyH', {}, true, "Dvorak: the D is QWERTY's H"],
      ['e', 'KeyD', {}, false, "Dvorak: QWERTY's D gives e"],
      ['в', 'KeyD', {}, true, 'Russian: в in the place of D'],
      ['В', 'KeyD', {}, true, 'Russian with Caps Lock'],
      ['δ', 'KeyD', {}, true, 'Greek'],
      ['в', 'KeyF', {}, false, 'another script, another place'],
      ['d', 'KeyD', { shiftKey: true }, false, 'Ctrl-Shift-D'],
      ['d', 'KeyD', { altKey: true }, false, 'Ctrl-Alt-D'],
      ['d', 'KeyD', { metaKey: true }, false, 'Ctrl-Meta-D'],
      ['в', 'KeyD', { shiftKey: true }, false, 'Ctrl-Shift-в'],
      ['d', 'KeyD', { ctrlKey: false }, false, 'd alone'],
      ['Dead', 'KeyD', {}, true, 'a dead key in the place of D'],
      ['Control', 'ControlLeft', {}, false, 'Ctrl itself'],
      ['Enter', 'Enter', {}, false, 'Ctrl-Enter'],
    ];
    for (const [key, code, modifiers, expected, what] of cases)
      assert.equal(is_ctrl_d({ key, code, ...ctrl, ...modifiers }), expected, what);
  });
});
