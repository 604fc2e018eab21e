// The page's bounds, in Chromium, where a page's memory can be read: a paste
// of 100,000 cycles and one of a 10 MB line run to the end, with the page
// drawing frames throughout (how often is bench/web's to measure), the transcript cut to its scrollback, and the
// page's memory back where it was.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { launch } from './support/engines.mjs';
import { start_server } from './support/server.mjs';
import { prompts, through_a_pipe } from './support/transcripts.mjs';

// The page draws a frame after every 8 ms of the program's time. How long
// the gaps between frames are depends on the machine's load, and is
// measured by bench/web; here the frames must only keep coming, as they
// would not if the page kept the browser from drawing until the end: at
// least one every two seconds of the paste, however busy the machine.
const frames_kept_coming = (run) => run.frames >= 2 + Math.floor(run.ms / 2000);

// What the page holds: the transcript's lines and characters, and the
// JavaScript heap once collected, in bytes.
async function measure(page) {
  return page.evaluate(() => {
    window.gc();
    const text = document.querySelector('#transcript').textContent;
    return { lines: text.split('\n').length - 1, chars: text.length,
             heap: performance.memory.usedJSHeapSize };
  });
}

// Pastes `times` copies of `unit`, then `last`, at the first prompt (the
// text made in the page), and follows the frames until the program ends.
async function paste_and_follow(page, unit, times, last) {
  await page.evaluate(async (b) => {
    while (!document.querySelector('#transcript').textContent.endsWith(b))
      await new Promise((resolve) => setTimeout(resolve, 10));
  }, prompts.B);
  return page.evaluate(async (text_unit, text_times, text_last) => {
    const text = text_unit.repeat(text_times) + text_last;
    let last_frame = performance.now();
    let longest = 0;
    let frames = 0;
    const follow = (now) => {
      longest = Math.max(longest, now - last_frame);
      last_frame = now;
      ++frames;
      if (document.getElementById('status').textContent === '')
        requestAnimationFrame(follow);
    };
    requestAnimationFrame(follow);
    const data = new DataTransfer();
    data.setData('text/plain', text);
    const started = performance.now();
    document.getElementById('reply').dispatchEvent(
      new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    while (document.getElementById('status').textContent === '')
      await new Promise((resolve) => setTimeout(resolve, 20));
    return { ms: performance.now() - started, longest, frames,
             status: document.getElementById('status').textContent };
  }, unit, times, last);
}

describe('chromium: bounds', { concurrency: false, timeout: 300_000 }, () => {
  let server;
  let browser;
  before(async () => {
    server = await start_server();
    browser = await launch('chromium', { expose_gc: true });
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  it('a paste of 100,000 cycles runs to the end in bounded memory', async () => {
    const page = await browser.open(`${server.origin}/raddoppio.html`);
    try {
      await page.evaluate(async (b) => {
        while (!document.querySelector('#transcript').textContent.endsWith(b))
          await new Promise((resolve) => setTimeout(resolve, 10));
      }, prompts.B);
      assert.equal(await page.evaluate(() => document.getElementById('trimmed').hidden), true,
                   'lines said to be removed before any was');
      const before_run = await measure(page);
      const run = await paste_and_follow(page, '1 4 1\n', 99_999, '2 4 0\n');
      const after_run = await measure(page);
      console.log(`100,000 cycles: ${run.ms.toFixed(0)} ms, ${run.frames} frames, longest ` +
                  `gap ${run.longest.toFixed(0)} ms; heap ${before_run.heap} -> ` +
                  `${after_run.heap} bytes; transcript ${after_run.lines} lines, ` +
                  `${after_run.chars} characters`);
      assert.equal(run.status, 'Programma terminato, stato di uscita: 0');
      assert.ok(frames_kept_coming(run), `${run.frames} frames in ${run.ms} ms`);
      assert.ok(after_run.lines >= 1000 && after_run.lines <= 2000, `${after_run.lines} lines`);
      assert.ok(after_run.heap < before_run.heap + 8 * 1024 * 1024,
                `the heap grew from ${before_run.heap} to ${after_run.heap} bytes`);
      const input = `${'1 4 1\n'.repeat(99_999)}2 4 0\n`;
      const expected = prompts.B + input + through_a_pipe(input).output.slice(prompts.B.length);
      const shown = await page.evaluate(() => document.querySelector('#transcript').textContent);
      assert.ok(expected.endsWith(shown), 'the transcript is not the end of the dialogue');
      assert.equal(await page.evaluate(() => document.getElementById('trimmed').hidden), false,
                   'nothing says that earlier lines were removed');
    } finally {
      await page.close();
    }
  });

  it('a pasted line of 10 MB is taken, and its echo cut', async () => {
    const page = await browser.open(`${server.origin}/raddoppio.html`);
    try {
      const run = await paste_and_follow(page, 'x', 10_000_000, '\n1 4 0\n');
      const after_run = await measure(page);
      console.log(`10 MB line: ${run.ms.toFixed(0)} ms, longest gap ${run.longest.toFixed(0)} ms;` +
                  ` transcript ${after_run.chars} characters, heap ${after_run.heap} bytes`);
      assert.equal(run.status, 'Programma terminato, stato di uscita: 0');
      assert.ok(frames_kept_coming(run), `${run.frames} frames in ${run.ms} ms`);
      assert.ok(after_run.chars <= 512 * 1024, `${after_run.chars} characters kept`);
      const shown = await page.evaluate(() => document.querySelector('#transcript').textContent);
      const end = `1 4 0\n${through_a_pipe('x\n1 4 0\n').output.slice(prompts.B.length)}`;
      assert.ok(shown.endsWith(`x\n${end}`), 'the transcript does not end as the dialogue does');
    } finally {
      await page.close();
    }
  });
});
