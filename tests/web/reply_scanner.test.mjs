// reply_scanner.mjs: the replies in the program's input, against a plain
// reference that reads each reply from its whole bytes, for input handed
// over whole and in pieces of every size around the head's.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { head_size, reply_scanner } from '../../src/web/reply_scanner.mjs';

const encoder = new TextEncoder();

// A reply as the program reads it, from its bytes: the blanks it skips
// before it taken off, and those after it, which are in no character.
function reference(bytes) {
  const blank = (byte) => ' \t\n\v\f\r'.includes(String.fromCharCode(byte));
  let start = 0;
  while (start < bytes.length && blank(bytes[start]))
    ++start;
  let end = bytes.length;
  while (end > start && blank(bytes[end - 1]))
    --end;
  const reply = bytes.slice(start, end);
  let shown = Math.min(reply.length, head_size);
  while (shown > 0 && blank(reply[shown - 1]))
    --shown;
  return { bytes: reply.slice(0, shown), cut: reply.length > head_size,
           length: reply.filter((byte) => byte < 0x80 || byte >= 0xc0).length };
}

// Hands `replies` ({ text: a string or bytes, skip: whether it is passed
// over }) to a scanner in pieces of `piece` bytes, each reply told as soon
// as the piece that holds its end is taken, and before the next, as the
// program tells it. Returns what the scanner gave of those not skipped.
function scan(replies, piece) {
  const parts = replies.map(({ text, skip = false }) =>
    ({ bytes: typeof text === 'string' ? encoder.encode(text) : Uint8Array.from(text), skip }));
  const input = new Uint8Array(parts.reduce((size, { bytes }) => size + bytes.length, 0));
  const ends = [];
  parts.reduce((at, { bytes }) => {
    input.set(bytes, at);
    ends.push(at + bytes.length);
    return at + bytes.length;
  }, 0);
  const scanner = new reply_scanner();
  const given = [];
  let taken = 0;
  let next = 0; // the next reply to tell
  const tell = () => {
    for (; next < parts.length && ends[next] <= taken; ++next) {
      if (parts[next].skip)
        scanner.skip(ends[next]);
      else
        given.push(scanner.reply(ends[next]));
    }
  };
  tell(); // an empty reply at the start
  while (taken < input.length) {
    const bytes = input.subarray(taken, taken + piece);
    scanner.take(bytes);
    taken += bytes.length;
    assert.equal(scanner.taken, taken);
    tell();
  }
  return given;
}

// A reply as the messages of failures show it.
const shown = ({ bytes, cut, length }) => `«${new TextDecoder().decode(bytes)}» ` +
  `[${[...bytes].map((byte) => byte.toString(16))}]${cut ? ` cut, ${length} characters` : ''}`;

describe('the reply scanner', () => {
  it('gives each reply as the reference reads it, however the input is cut', () => {
    const e = 'é'; // two bytes
    const face = '😀'; // four bytes
    const cases = [
      // name, replies
      ['a reply', ['abc\n']],
      ['blanks before and after', [' \t\n\v\f\r x y \t\r\n']],
      ['blanks inside', ['x\ty\vz\n']],
      ['an empty reply, at the start and after another', ['', 'a\n', '', '\n', '   \t\n']],
      ['only blanks', [' '.repeat(100)]],
      ['the head exactly', [`${'w'.repeat(head_size)}\n`]],
      ['the head exactly, then blanks', [`${'w'.repeat(head_size)}${' '.repeat(60)}\n`]],
      ['one byte past the head', [`${'t'.repeat(head_size + 1)}\n`]],
      ['a blank at the end of the head, more after', [`${'u'.repeat(head_size - 1)}  z\n`]],
      ['blanks at the end of the head, none after', [`${'u'.repeat(head_size - 3)}${' '.repeat(9)}`]],
      ['a long reply', [`${'x'.repeat(1000)}${e} \n`]],
      ['characters of two bytes', [`${e.repeat(30)}x\n`]],
      ['characters of two bytes, the head exactly', [`${e.repeat(head_size / 2)}\n`]],
      ['a character cut by the head', [`${'v'.repeat(head_size - 1)}${e}\n`]],
      ['a character of four bytes cut by the head', [`${'a'.repeat(head_size - 2)}${face}b\n`]],
      ['characters of four bytes', [`${face.repeat(20)}\n`]],
      ['bytes that are no UTF-8', [[0x80, 0x80, 0x41, 0xff, 0xc3, 0x20, 0xa9, 0x0a]]],
      ['several in one piece', ['3\n', 'abc\n', '  7', ' x', 'yz \n', `${e}\n`]],
      ['after replies passed over', [{ text: '12\n', skip: true }, 'no\n',
                                     { text: `${'9'.repeat(70)}\n`, skip: true }, ' ok ']],
      ['after a long reply, and one passed over after it',
       [`${'q'.repeat(70)}${e}\n`, 'short\n', `${face.repeat(30)}\n`,
        { text: `  ${'8'.repeat(60)} \n`, skip: true }, 'r\n']],
    ];
    for (const [name, replies] of cases) {
      const parts = replies.map((reply) => (reply.text === undefined ? { text: reply } : reply));
      const expected = parts.filter(({ skip }) => !skip).map(({ text }) =>
        reference(typeof text === 'string' ? encoder.encode(text) : Uint8Array.from(text)));
      for (const piece of [Infinity, 1, 2, 3, 5, head_size - 1, head_size, head_size + 1]) {
        const given = scan(parts, piece);
        assert.deepEqual(given.map(shown), expected.map(shown), `${name}, pieces of ${piece}`);
        assert.deepEqual(given, expected, `${name}, pieces of ${piece}`);
      }
    }
  });
});
