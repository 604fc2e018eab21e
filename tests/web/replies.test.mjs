// replies.mjs: replies held until the program waits, and kept for a link.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { link_bytes } from '../../src/web/input_link.mjs';
import { replies } from '../../src/web/replies.mjs';

describe('replies', () => {
  // Replies given to a program, noted in order.
  function recorder() {
    const given = [];
    return { given, held: new replies((reply) => given.push(reply)) };
  }

  it('holds what comes before the program waits, and gives one at each wait', () => {
    const { given, held } = recorder();
    held.add({ text: '1\n' });
    held.add({ text: '4\n' });
    assert.deepEqual(given, [], 'given before the first prompt');
    assert.equal(held.program_waits(), true);
    assert.deepEqual(given, [{ text: '1\n' }]);
    held.add({ end: true }); // typed while the program runs: after what is held
    assert.equal(held.holding, 2);
    assert.equal(held.program_waits(), true);
    assert.equal(held.program_waits(), true);
    assert.deepEqual(given, [{ text: '1\n' }, { text: '4\n' }, { end: true }]);
    assert.equal(held.program_waits(), false, 'nothing left to give');
  });

  it('gives a reply at once while the program waits, and holds the next', () => {
    const { given, held } = recorder();
    assert.equal(held.program_waits(), false);
    held.add({ text: '1\n' });
    held.add({ text: '4\n' }); // before the program has waited again
    assert.deepEqual(given, [{ text: '1\n' }]);
    assert.equal(held.program_waits(), true);
    assert.equal(held.program_waits(), false);
    held.add({ text: '0\n' });
    assert.deepEqual(given.map((reply) => reply.text), ['1\n', '4\n', '0\n']);
    assert.equal(held.holding, 0);
  });

  it('keeps the text of the replies for a link, up to what a link carries', () => {
    const { held } = recorder();
    held.add({ text: '3 5\n' });
    held.add({ end: true });
    held.add({ text: '4' });
    assert.deepEqual([held.text, held.beyond_link], ['3 5\n4', false]);
    held.add({ text: 'x'.repeat(link_bytes) });
    assert.deepEqual([held.text, held.beyond_link], ['', true]);
    held.add({ text: '1\n' });
    assert.deepEqual([held.text, held.beyond_link], ['', true], 'for good');
    const at_bound = recorder().held;
    at_bound.add({ text: 'x'.repeat(link_bytes - 1) });
    at_bound.add({ text: '\n' });
    assert.deepEqual([at_bound.text.length, at_bound.beyond_link], [link_bytes, false]);
  });

  it('holds a reply that comes after the last one held was given, until the next wait', () => {
    const { given, held } = recorder();
    held.add({ text: '1\n' });
    held.add({ text: '4\n' });
    held.program_waits();
    held.program_waits();
    held.add({ text: '0\n' });
    assert.deepEqual(given.map((reply) => reply.text), ['1\n', '4\n']);
    assert.equal(held.program_waits(), true);
    assert.deepEqual(given.map((reply) => reply.text), ['1\n', '4\n', '0\n']);
  });
});
