// The page's pure parts on their own: typed input as the program reads it,
// the scrollback's bounds, prompt names, pasted text and keys (Ctrl-D on
// several layouts).
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { byte_queue } from '../../src/web/byte_queue.mjs';
import { is_ctrl_d, paste_lines } from '../../src/web/keys.mjs';
import { language_parts, prompt_name, prompt_start } from '../../src/web/prompts.mjs';
import { recent_output, scrollback, tail } from '../../src/web/scrollback.mjs';

const decoder = new TextDecoder();

describe('byte_queue', () => {
  it('hands over what is queued, across lines and pieces, within the room given', () => {
    const input = new byte_queue();
    assert.equal(input.take(100), null, 'nothing typed yet');
    input.push('1 4\n0\n');
    input.push('12345');
    input.push('6\n');
    const reads = [];
    for (const room of [3, 100, 2]) {
      const bytes = input.take(room);
      reads.push(bytes === null ? null : decoder.decode(bytes));
    }
    assert.deepEqual(reads, ['1 4', '\n0\n123456\n', null]);
    input.push('7 8');
    assert.equal(decoder.decode(input.take(1)), '7');
    assert.equal(input.size, 2);
    assert.equal(decoder.decode(input.take(5)), ' 8');
    // Reads that end within a later piece, and one within the last; reads
    // from a piece partly taken.
    input.push('ab');
    input.push('cdefgh');
    input.push('ij');
    input.push('klm');
    assert.deepEqual([input.take(4), input.take(3), input.take(2), input.take(100)]
      .map((b) => decoder.decode(b)), ['abcd', 'efg', 'hi', 'jklm']);
    assert.equal(input.take(100), null);
  });

  it('hands over at most most_per_read bytes a read, whatever the room', () => {
    const input = new byte_queue(4);
    input.push('123');
    input.push('456789');
    assert.deepEqual([input.take(100), input.take(2), input.take(100)]
      .map((b) => decoder.decode(b)), ['1234', '56', '789']);
  });

  it('lets go of what was taken, even while more keeps coming', () => {
    const input = new byte_queue();
    input.push('a\n');
    for (let i = 0; i < 5000; ++i) {
      input.push('b\n');
      assert.equal(decoder.decode(input.take(2)), i === 0 ? 'a\n' : 'b\n');
      assert.ok(input.chunks.length <= 1026, `${input.chunks.length} pieces held`);
    }
    input.take(100);
    assert.equal(input.chunks.length, 0);
  });

  it('queues text as UTF-8', () => {
    for (const text of ['1 4\n', 'é€😀\n', 'a\ud800b', '\udc00', '\ud83d', '\x7f\x80',
                        '\u07ff\u0800', '\uffff', '\ud800é', '\udc00\udc00', '€\udc00',
                        '\udbff\udfff']) {
      const input = new byte_queue();
      input.push(text);
      assert.deepEqual([...input.take(100)], [...new TextEncoder().encode(text)],
                       JSON.stringify(text));
    }
  });

  it('ends after what was typed before the end, for good', () => {
    const input = new byte_queue();
    input.push('7\n');
    input.end();
    input.push('8\n');
    assert.equal(input.ended(), true);
    assert.equal(decoder.decode(input.take(10)), '7\n');
    assert.equal(input.ready(), false);
    assert.equal(input.take(10).length, 0);
    assert.equal(input.take(10).length, 0);
  });

  it('is ready only while typed bytes wait, and wakes its waiters', async () => {
    const input = new byte_queue();
    let woken = 0;
    const waits = [input.wait().then(() => ++woken), input.wait().then(() => ++woken)];
    input.push(''); // nothing typed
    await new Promise((resolve) => setImmediate(resolve));
    assert.equal(woken, 0);
    assert.equal(input.ready(), false);
    input.push('é\n'); // two bytes in UTF-8
    await Promise.all(waits);
    assert.equal(woken, 2);
    assert.equal(input.ready(), true);
    input.push('x');
    await input.wait(); // settles at once while bytes are queued
    assert.deepEqual([...input.take(10)], [0xc3, 0xa9, 0x0a, 0x78]);
    input.end();
    await input.wait(); // settles at once once ended
  });
});

describe('prompt_name', () => {
  it('is the last line with the lines it continues', () => {
    const cases = [
      ["Inserisci il valore dell'intero B, esclusivamente (1) per confronto \n" +
       ' con algoritmo foglio excel: ',
       "Inserisci il valore dell'intero B, esclusivamente (1) per confronto con algoritmo " +
       'foglio excel:'],
      ['Istruzione 1: 8\nIstruzione 2: 14\nContinuo (0 to exit and 1 to continue)? ',
       'Continuo (0 to exit and 1 to continue)?'],
      ["Inserisci il valore dell'intero K, preferibilmente (4): ",
       "Inserisci il valore dell'intero K, preferibilmente (4):"],
      ['', ''],
      ['done\n', ''],
      // Replies typed ahead: the prompts they answered share the line.
      ['Istruzione 2: 14\nContinuo (0 to exit and 1 to continue)? Inserisci il valore ' +
       "dell'intero B, esclusivamente (1) per confronto \n con algoritmo foglio excel: ",
       "Inserisci il valore dell'intero B, esclusivamente (1) per confronto con algoritmo " +
       'foglio excel:'],
      ["Inserisci il valore dell'intero K, preferibilmente (4): Inserisci il valore " +
       "dell'intero K, preferibilmente (4): ",
       "Inserisci il valore dell'intero K, preferibilmente (4):"],
    ];
    for (const [output, name] of cases)
      assert.equal(prompt_name(output), name, JSON.stringify(output));
  });

  it('starts where the prompt starts, an empty line before it included', () => {
    const cases = [['Istruzione 2: 14\nContinuo? ', 17], ['a\n b\n c', 0], ['x\n\n y', 2],
                   ['\n y', 0], ['done\n', 5], ['', 0], [' b', 0], ['a\n b', 0]];
    for (const [output, start] of cases)
      assert.equal(prompt_start(output), start, JSON.stringify(output));
  });
});

describe('language_parts', () => {
  it('marks each English parenthesis of the program, and keeps every character in order', () => {
    const en = '(0 to exit and 1 to continue)';
    const it_ = (text) => ({ text, lang: '' });
    const cases = [
      ['', []],
      ['Istruzione 1: 8', [it_('Istruzione 1: 8')]],
      [`Continuo ${en}?`, [it_('Continuo '), { text: en, lang: 'en' }, it_('?')]],
      [en, [{ text: en, lang: 'en' }]],
      // Replies typed ahead: the question twice on a line, back to back.
      [`Continuo ${en}? Continuo ${en}${en}`,
       [it_('Continuo '), { text: en, lang: 'en' }, it_('? Continuo '), { text: en, lang: 'en' },
        { text: en, lang: 'en' }]],
      // Not the program's words: a part of them, or cut by a line end.
      ['(0 to exit and 1 to', [it_('(0 to exit and 1 to')]],
      ['(0 to exit\nand 1 to continue)', [it_('(0 to exit\nand 1 to continue)')]],
    ];
    for (const [text, parts] of cases) {
      assert.deepEqual(language_parts(text), parts, JSON.stringify(text));
      assert.equal(parts.map((part) => part.text).join(''), text);
    }
  });
});

describe('recent_output', () => {
  it('keeps the last lines and characters, and says when more went before', () => {
    const recent = new recent_output(2, 20);
    recent.add('a\nb\n');
    assert.deepEqual([recent.text, recent.cut], ['a\nb\n', false]);
    recent.add('c\nprompt: ');
    assert.deepEqual([recent.text, recent.cut], ['b\nc\nprompt: ', true]);
    recent.clear();
    recent.add('a\n');
    assert.deepEqual([recent.text, recent.cut], ['a\n', false], 'what was cut before a clear');
    recent.add('x'.repeat(30));
    assert.deepEqual([recent.text, recent.cut], ['x'.repeat(20), true]);
  });
});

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

describe('scrollback', () => {
  const limits = { keep_lines: 3, max_lines: 6, keep_chars: 40, max_chars: 80 };
  const lines = (from, to) => {
    let text = '';
    for (let i = from; i < to; ++i)
      text += `l${i}\n`;
    return text;
  };

  it('keeps everything until a bound is passed, then the last lines kept', () => {
    const removed = [];
    const kept = new scrollback(limits, (piece) => removed.push(piece.text));
    for (let i = 0; i < 6; ++i)
      kept.add({ text: lines(i, i + 1) });
    assert.equal(kept.text(), lines(0, 6));
    assert.deepEqual(removed, []);
    assert.equal(kept.lost, false);
    kept.add({ text: lines(6, 7) });
    assert.equal(kept.text(), lines(4, 7), 'down to the lines to keep, in one block');
    assert.equal(kept.lost, true);
    assert.deepEqual(removed, [lines(0, 1), lines(1, 2), lines(2, 3), lines(3, 4)]);
  });

  it('cuts a piece that alone passes a bound, keeping its end', () => {
    const cut = [];
    const kept = new scrollback(limits, () => {}, (piece) => cut.push(piece.text));
    kept.add({ text: lines(0, 10) });
    assert.equal(kept.text(), lines(7, 10));
    kept.add({ text: 'x'.repeat(1000) });
    assert.equal(kept.text(), lines(7, 10) + 'x'.repeat(40), 'a line longer than is kept');
    kept.add({ text: 'y'.repeat(45) });
    assert.equal(kept.text(), 'x'.repeat(0) + 'y'.repeat(40), 'over the characters allowed');
    assert.equal(cut.length, 3);
    const below_max = new scrollback(limits);
    below_max.add({ text: lines(0, 5) });
    assert.deepEqual([below_max.text(), below_max.lost], [lines(2, 5), true],
                     'cut as it was added, before any bound was passed');
  });

  it('keeps the characters allowed, up to max_chars, then keep_chars', () => {
    const kept = new scrollback(limits);
    kept.add({ text: 'a'.repeat(40) });
    kept.add({ text: 'b'.repeat(40) });
    assert.deepEqual([kept.text(), kept.lost], ['a'.repeat(40) + 'b'.repeat(40), false],
                     'max_chars held, not passed');
    kept.add({ text: 'c'.repeat(30) });
    assert.equal(kept.text(), 'b'.repeat(10) + 'c'.repeat(30));
    assert.equal(kept.lost, true);
  });

  it('keeps the start of the line that holds the first line end kept', () => {
    const kept = new scrollback(limits);
    kept.add({ text: 'a\nb\nc\nd' });
    kept.add({ text: 'e\nf' });
    kept.add({ text: 'x\ny\nz\n' });
    assert.equal(kept.text(), 'fx\ny\nz\n');
  });

  it('cuts the oldest piece left when whole pieces would keep too little', () => {
    const kept = new scrollback(limits);
    kept.add({ text: lines(0, 3) });
    kept.add({ text: lines(3, 6) });
    kept.add({ text: lines(6, 7) });
    assert.equal(kept.text(), lines(4, 7));
    assert.equal(kept.pieces.length, 2);
    // Counted as kept: the bounds are passed again after as many lines.
    kept.add({ text: lines(7, 10) });
    assert.equal(kept.text(), lines(4, 10));
    kept.add({ text: lines(10, 11) });
    assert.equal(kept.text(), lines(8, 11));
    const removed = [];
    kept.on_remove = (piece) => removed.push(piece.text);
    kept.clear();
    assert.equal(kept.text(), '');
    assert.deepEqual(removed, [lines(8, 10), lines(10, 11)]);
    for (let i = 0; i < 7; ++i)
      kept.add({ text: lines(i, i + 1) });
    assert.equal(kept.text(), lines(4, 7), 'counted afresh after a clear');
  });

  it('counts the characters kept of a piece cut', () => {
    const kept = new scrollback(limits);
    for (const text of ['a'.repeat(30), 'b'.repeat(30), 'c'.repeat(30)])
      kept.add({ text });
    assert.equal(kept.text(), 'b'.repeat(10) + 'c'.repeat(30));
    kept.add({ text: 'd'.repeat(40) });
    assert.equal(kept.text(), 'b'.repeat(10) + 'c'.repeat(30) + 'd'.repeat(40));
    kept.add({ text: 'e' });
    assert.equal(kept.text(), 'd'.repeat(39) + 'e');
  });

  it('tail keeps at most the lines and characters asked for', () => {
    assert.equal(tail('a\nb\nc\n', 1, 100), 'c\n');
    assert.equal(tail('a\nb\nc', 1, 100), 'b\nc');
    assert.equal(tail('a\nb\nc\n', 5, 100), 'a\nb\nc\n');
    assert.equal(tail('abcdef', 5, 3), 'def');
    assert.equal(tail('a\nbcdef\n', 5, 4), 'def\n');
    assert.equal(tail('\n', 1, 100), '\n', 'a line end first');
    assert.equal(tail('\na\n', 5, 100), '\na\n');
    assert.equal(tail('\na\n', 1, 100), 'a\n');
  });
});
