// byte_queue.mjs: typed input as the program reads it, handed over in
// pieces within the room given.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { byte_queue } from '../../src/web/byte_queue.mjs';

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
