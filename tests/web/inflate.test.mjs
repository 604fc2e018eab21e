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

  it('takes a match that reaches back to the first byte', () => {
    // "ab", then 3 bytes from 2 back.
    const out = inflate(fixed_block(['a', 'b', { length: 257, distance: 1 }]));
    assert.equal(Buffer.from(out).toString(), 'ababa');
  });

  it('refuses what is not DEFLATE, or ends early, saying which', () => {
    const packed = deflateRawSync(inputs.text, { level: 9 });
    const cases = [
      // data -> what the error says
      ['nothing at all', Buffer.alloc(0), /ends early/],
      ['cut short', packed.subarray(0, packed.length - 4), /ends early/],
      ['a block of type 3', Buffer.from([0x07]), /block of an unknown type/],
      ['a stored block whose length is not confirmed',
       Buffer.from([0x01, 0x05, 0x00, 0x00, 0x00]), /stored block of the wrong length/],
      ['a stored block whose length\'s complement is wrong, the data there',
       Buffer.from([0x01, 0x01, 0x00, 0x00, 0x00, 0x41]), /stored block of the wrong length/],
      ['a stored block longer than the data', Buffer.from([0x01, 0x05, 0x00, 0xfa, 0xff, 1, 2]),
       /stored block of the wrong length/],
      ['a match before the start', Buffer.from('4b4c441600', 'hex'), /bytes before its start/],
      ['a match a byte further back than the start',
       fixed_block(['a', 'b', { length: 257, distance: 2 }]), /bytes before its start/],
      ['the length code 286', fixed_block(['a', { length: 286, distance: 0 }]),
       /a length that does not exist/],
      ['the distance code 30, in a code of the block\'s own', distance_30(),
       /a distance that does not exist/],
      ['the fixed distance code 11111, which no distance has', no_such_code(),
       /a code that does not exist/],
      ['a length repeated before any', repeat_first(), /repeats a length before any/],
    ];
    for (const [name, data, error] of cases)
      assert.throws(() => inflate(data), error, name);
  });
});

// Raw DEFLATE written a bit at a time, for what zlib never writes.
class bit_writer {
  constructor() {
    this.bytes = [];
    this.count = 0;
  }

  // `value` in `count` bits, the lowest first: header fields and extra bits.
  bits(value, count) {
    for (let i = 0; i < count; ++i)
      this.bit((value >> i) & 1);
    return this;
  }

  // A Huffman code of `length` bits, the highest first.
  code(value, length) {
    for (let i = length - 1; i >= 0; --i)
      this.bit((value >> i) & 1);
    return this;
  }

  bit(bit) {
    if (this.count % 8 === 0)
      this.bytes.push(0);
    this.bytes[this.bytes.length - 1] |= bit << (this.count % 8);
    ++this.count;
  }

  get data() {
    return Uint8Array.from(this.bytes);
  }
}

// A block's first three bits: whether it is the last, and its type.
const fixed_last = 0b011;
const fixed_not_last = 0b010;
const dynamic_last = 0b101;

// The code of a literal or length symbol in the fixed code, as [code, length].
function fixed_code(symbol) {
  if (symbol < 144)
    return [0x30 + symbol, 8];
  if (symbol < 256)
    return [0x190 + symbol - 144, 9];
  if (symbol < 280)
    return [symbol - 256, 7];
  return [0xc0 + symbol - 280, 8];
}

// The last block, in the fixed codes, of `items`: a character, or a match
// { length, distance } by symbols that take no extra bits; then the end of
// the block.
function fixed_block(items) {
  const out = new bit_writer().bits(fixed_last, 3);
  for (const item of items) {
    if (typeof item === 'string') {
      out.code(...fixed_code(item.charCodeAt(0)));
      continue;
    }
    out.code(...fixed_code(item.length)).code(item.distance, 5);
  }
  return out.code(...fixed_code(256)).data;
}

// A match whose distance has the code 11111, which the fixed code leaves
// unused: after two empty blocks, so that the fifteenth bit read for it, at
// which the code is given up, is the data's last.
function no_such_code() {
  return new bit_writer().bits(fixed_not_last, 3).code(...fixed_code(256))
    .bits(fixed_not_last, 3).code(...fixed_code(256))
    .bits(fixed_last, 3).code(...fixed_code(273)).bits(0, 3).code(0x7fff, 15).data;
}

// A block with codes of its own where the literal and length code has 256
// (the end) and 257 (length 3), the distance code 31 symbols of which only
// 30 is used, and the block a match at distance 30.
function distance_30() {
  const out = new bit_writer().bits(dynamic_last, 3)
    .bits(258 - 257, 5).bits(31 - 1, 5).bits(18 - 4, 4);
  // The code-length code: 1 and 18 (runs of zeros) of one bit each, given in
  // the order of the format, of which 18 comes third and 1 eighteenth.
  const order = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1];
  for (const symbol of order)
    out.bits(symbol === 1 || symbol === 18 ? 1 : 0, 3);
  const one = () => out.code(0, 1);
  const zeros = (count) => out.code(1, 1).bits(count - 11, 7);
  zeros(138);
  zeros(118); // literals 0 to 255 unused
  one(); // 256
  one(); // 257
  zeros(30); // distances 0 to 29 unused
  one(); // distance 30
  return out.code(1, 1).code(0, 1).data; // 257, then distance 30
}

// A block with codes of its own whose first code length repeats the one before.
function repeat_first() {
  // 257 literals, 1 distance, 4 code-length lengths: 16 (repeat) has one bit.
  return new bit_writer().bits(dynamic_last, 3).bits(0, 5).bits(0, 5).bits(0, 4)
    .bits(1, 3).bits(0, 3).bits(0, 3).bits(0, 3).code(0, 1).data;
}
