// scrollback.mjs: the transcript's bounds, and what a screen reader is told
// of the output since the last reply.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { recent_output, scrollback, tail } from '../../src/web/scrollback.mjs';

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
