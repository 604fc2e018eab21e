// The inflater the page reads its program with, against Node's zlib: every
// kind of block, data that compresses and data that does not, and data
// that is not DEFLATE.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, it } from 'node:test';
import { constants, deflateRawSync } from 'node:zlib';

import { inflate } from '../../src/web/inflate.mjs';
import { async_program_file } from './support/paths.mjs';

// Bytes that do not compress: a linear congruential sequence.
function noise(size) {
  const bytes = Buffer.alloc(size);
  for (let i = 0, x = 1; i < size; ++i) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    bytes[i] = x >>> 24;
  }
  return bytes;
}

const inputs = {
  'the program': readFileSync(async_program_file),
  'nothing': Buffer.alloc(0),
  'one byte': Buffer.from('a'),
  'a run of one byte, longer than the longest match': Buffer.alloc(1000, 'a'),
  'a short pattern repeated': Buffer.from('abc'.repeat(10_000)),
  'bytes that do not compress, more than a stored block holds': noise(70_000),
  'text': Buffer.from('Istruzione 1: 8\nIstruzione 2: 14\n'.repeat(500)),
};
const strategies = {
  default: constants.Z_DEFAULT_STRATEGY, // codes of the block's own
  fixed: constants.Z_FIXED, // the fixed codes
  huffman_only: constants.Z_HUFFMAN_ONLY, // no matches
  rle: constants.Z_RLE, // matches at distance 1
};

describe('inflate', () => {
  for (const [name, input] of Object.entries(inputs)) {
    it(`gives back ${name}, however it was compressed`, () => {
      for (const [strategy_name, strategy] of Object.entries(strategies)) {
        for (const level of [0, 1, 9]) { // 0: stored blocks
          const out = inflate(deflateRawSync(input, { level, strategy }));
          assert.equal(Buffer.compare(Buffer.from(out), input), 0,
                       `${strategy_name} at level ${level}: ${out.length} bytes, ` +
                       `expected ${input.length}`);
        }
      }
    });
  }

  it('refuses what is not DEFLATE, or ends early', () => {
    const packed = deflateRawSync(inputs.text, { level: 9 });
    const cases = {
      'cut short': packed.subarray(0, packed.length - 4),
      'a block of type 3': Buffer.from([0x07]),
      'a stored block whose length is not confirmed': Buffer.from([0x01, 0x05, 0x00, 0x00, 0x00]),
      'a match before the start': Buffer.from('4b4c441600', 'hex'),
      'nothing at all': Buffer.alloc(0),
    };
    for (const [name, data] of Object.entries(cases))
      assert.throws(() => inflate(data), /compressed program/, name);
  });
});
