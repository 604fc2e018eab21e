// What a teacher hands out, in its pure parts: the link that plays replies
// (read and made), replies held until the program waits, and the transcript
// as a text file.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { link_bytes, link_messages, make_input_link, read_input_link }
  from '../../src/web/input_link.mjs';
import { replies } from '../../src/web/replies.mjs';
import { file_name, transcript_text } from '../../src/web/transcript_text.mjs';

describe('read_input_link', () => {
  it('reads the replies of #input=, a line at a time, each with its line end', () => {
    const cases = [
      // fragment -> lines, or null
      ['', null],
      ['#', null],
      ['#input=', null],
      ['#other=3', null],
      ['#Input=3', null],
      ['#input=3%205%200', ['3 5 0\n']],
      ['#input=3%205', ['3 5\n']],
      ['#input=1%0A4%0A0%0A', ['1\n', '4\n', '0\n']],
      ['#input=1%0D%0A4%0D0', ['1\n', '4\n', '0\n']],
      ['#input=%0A%0A1', ['\n', '\n', '1\n']],
      ['#input=+5%20-0007', ['+5 -0007\n'], 'a plus is a plus, not a blank'],
      ['#input=3 5', ['3 5\n'], 'a blank left as it is'],
      ['#input=%C3%A9%E2%82%AC%F0%9F%98%80', ['é€😀\n']],
      ['#input=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E', ['<img src=x onerror=alert(1)>\n']],
      ['#input=a%23b#c', ['a#b#c\n'], 'the rest of the fragment is text'],
    ];
    for (const [hash, lines, what] of cases)
      assert.deepEqual(read_input_link(hash), lines === null ? null : { lines }, what ?? hash);
  });

  it('refuses an encoding that is not percent-encoded UTF-8', () => {
    for (const hash of ['#input=%', '#input=1%2', '#input=%zz', '#input=%C3', '#input=%FF',
                        '#input=%ED%A0%80', '#input=1%0A%E2%82'])
      assert.deepEqual(read_input_link(hash), { error: link_messages.malformed }, hash);
  });

  it('takes 64 KiB of text and no more, counted in UTF-8', () => {
    const at_bound = 'x'.repeat(link_bytes);
    assert.deepEqual(read_input_link(`#input=${at_bound}`), { lines: [`${at_bound}\n`] });
    const too_long = { error: link_messages.too_long };
    assert.deepEqual(read_input_link(`#input=${at_bound}x`), too_long);
    assert.deepEqual(read_input_link(`#input=${'%41'.repeat(link_bytes)}`),
                     { lines: [`${'A'.repeat(link_bytes)}\n`] }, 'every byte percent-encoded');
    const accented = encodeURIComponent('é'.repeat(link_bytes / 2)); // two bytes each
    assert.equal(read_input_link(`#input=${accented}`).lines[0].length, link_bytes / 2 + 1);
    assert.deepEqual(read_input_link(`#input=${accented}%C3%A9`), too_long);
    assert.deepEqual(read_input_link(`#input=${'%'.repeat(3 * link_bytes + 1)}`), too_long,
                     'beyond any text of 64 KiB, not decoded');
  });
});

describe('link_messages', () => {
  it('are sentences, each of its own', () => {
    const messages = Object.values(link_messages);
    assert.equal(new Set(messages).size, 3);
    for (const message of messages)
      assert.match(message, /^[A-Z].* .*\.$/, message);
  });
});

describe('make_input_link', () => {
  it('makes a link that reads back as the replies, on the page without its fragment', () => {
    const cases = [
      // address, replies typed -> link
      ['file:///home/prof/raddoppio.html', '3\n5\n',
       'file:///home/prof/raddoppio.html#input=3%0A5'],
      ['https://example.org/a/raddoppio.html?x=1#input=9', '3 5 0\n',
       'https://example.org/a/raddoppio.html?x=1#input=3%205%200'],
      ['http://127.0.0.1:8000/raddoppio.html#', '+1 é\n\n2',
       'http://127.0.0.1:8000/raddoppio.html#input=%2B1%20%C3%A9%0A%0A2'],
    ];
    for (const [address, typed, link] of cases) {
      assert.deepEqual(make_input_link(address, typed), { link });
      const back = read_input_link(new URL(link).hash);
      assert.equal(back.lines.join(''), typed.endsWith('\n') ? typed : `${typed}\n`);
    }
  });

  it('makes a link of a lone surrogate, as U+FFFD, and none beyond 64 KiB', () => {
    const { link } = make_input_link('file:///r.html', 'a\ud800b');
    assert.deepEqual(read_input_link(new URL(link).hash), { lines: ['a\ufffdb\n'] });
    assert.deepEqual(make_input_link('file:///r.html', `${'x'.repeat(link_bytes)}\n`),
                     { link: `file:///r.html#input=${'x'.repeat(link_bytes)}` });
    assert.deepEqual(make_input_link('file:///r.html', 'é'.repeat(link_bytes / 2 + 1)),
                     { error: link_messages.too_long_to_make });
  });
});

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

describe('transcript_text', () => {
  it('is what is shown: earlier runs closed by their lines, a blank line between', () => {
    const cases = [
      // note, runs -> text
      ['', [{ text: 'B: 1\nK: ', closing: '' }], 'B: 1\nK: \n'],
      ['', [{ text: 'a\n', closing: 'stato 0' }, { text: 'b', closing: '' }],
       'a\nstato 0\n\nb\n'],
      ['', [{ text: 'a', closing: 'stato 0' }, { text: 'b\n', closing: 'stato 1' }],
       'a\nstato 0\n\nb\nstato 1\n'],
      ['Righe tolte.', [{ text: 'a\n', closing: 'stato 0' }, { text: '', closing: '' }],
       'Righe tolte.\na\nstato 0\n'],
      ['', [{ text: 'x\r\ny\rz', closing: '' }], 'x\ny\nz\n'],
      ['', [{ text: '', closing: '' }], ''],
    ];
    for (const [note, runs, text] of cases)
      assert.equal(transcript_text(note, runs), text, JSON.stringify(runs));
  });

  it('names the file after the day, in the local calendar', () => {
    assert.equal(file_name(new Date(2026, 11, 15, 23, 59)), 'raddoppio-2026-12-15.txt');
    assert.equal(file_name(new Date(2027, 0, 5, 0, 0)), 'raddoppio-2027-01-05.txt');
    assert.equal(file_name(new Date(2026, 11, 31, 23, 59), 'xlsx'), 'raddoppio-2026-12-31.xlsx');
  });
});
