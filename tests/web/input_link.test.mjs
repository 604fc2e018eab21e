// input_link.mjs: the link that plays replies, read and made.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { link_bytes, link_messages, make_input_link, read_link }
  from '../../src/web/input_link.mjs';

// What read_link() finds of the replies of `hash`, with no predictions
// asked for: null for none, { lines } or { error }.
function read_input_link(hash) {
  const { predict, ...replies } = read_link(hash);
  assert.equal(predict, false, hash);
  return replies.lines === null ? null : replies;
}

describe('read_link', () => {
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

describe('read_link with the predictions', () => {
  it('turns them on with #prevedi=1, alone or before the replies, and no other way', () => {
    const cases = [
      // fragment -> predictions on, lines (null: none)
      ['#prevedi=1', true, null],
      ['#prevedi=1&input=1%0A4', true, ['1\n', '4\n']],
      ['#prevedi=1&input=', true, null],
      ['#prevedi=1&', true, null],
      ['#prevedi=0&input=3', false, null],
      ['#prevedi=10', false, null],
      ['#prevedi=1x&input=3', false, null],
      ['#input=3&prevedi=1', false, ['3&prevedi=1\n']], // the replies take the rest
      ['#input=3%26x', false, ['3&x\n']],
    ];
    for (const [hash, predict, lines] of cases)
      assert.deepEqual(read_link(hash), { predict, lines }, hash);
    assert.deepEqual(read_link('#prevedi=1&input=%'), { predict: true,
                                                        error: link_messages.malformed });
  });

  it('keeps them in the link it makes, before the replies', () => {
    const { link } = make_input_link('file:///r.html#prevedi=1', '1\n4\n', true);
    assert.equal(link, 'file:///r.html#prevedi=1&input=1%0A4');
    assert.deepEqual(read_link(new URL(link).hash), { predict: true, lines: ['1\n', '4\n'] });
    assert.equal(make_input_link('file:///r.html#prevedi=1', '3&x', false).link,
                 'file:///r.html#input=3%26x');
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

  it('makes a link in a browser older than String.prototype.toWellFormed', () => {
    const { toWellFormed } = String.prototype;
    delete String.prototype.toWellFormed;
    try {
      assert.deepEqual(make_input_link('file:///r.html', '\ud800\n'),
                       { link: 'file:///r.html#input=%EF%BF%BD' });
    } finally {
      String.prototype.toWellFormed = toWellFormed;
    }
  });
});
