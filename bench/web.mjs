// Measures the page in headless Chromium: its size, how soon the first
// prompt shows, how long pastes of 2,000 and 100,000 cycles take to run to
// the end, the tab's memory before and after, and how soon a key typed at a
// prompt is drawn. Prints one table. Run by bench/web.
import { statSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

import { launch } from '../tests/web/support/engines.mjs';
import { page_file } from '../tests/web/support/paths.mjs';
import { start_server } from '../tests/web/support/server.mjs';

const B = ' con algoritmo foglio excel: ';
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = await start_server();
const browser = await launch('chromium', { expose_gc: true });
const url = `${server.origin}/raddoppio.html`;

// From navigation to the first frame drawn with the first prompt in it.
async function first_prompt_ms() {
  const page = await browser.open('about:blank');
  await page.page.evaluateOnNewDocument((b) => {
    new MutationObserver((changes, observer) => {
      if (!document.querySelector('[role=log]')?.textContent.endsWith(b))
        return;
      observer.disconnect();
      requestAnimationFrame(() => { window.first_prompt = performance.now(); });
    }).observe(document, { childList: true, subtree: true, characterData: true });
  }, B);
  await page.page.goto(url);
  while ((await page.evaluate(() => window.first_prompt)) === undefined)
    await sleep(10);
  const ms = await page.evaluate(() => window.first_prompt);
  await page.close();
  return ms;
}

// Waits until the page shows the first prompt.
async function until_first_prompt(page) {
  const shown = (b) => document.querySelector('[role=log]').textContent.endsWith(b);
  while (!(await page.evaluate(shown, B)))
    await sleep(10);
}

async function heap(page) {
  return page.evaluate(() => {
    window.gc();
    return performance.memory.usedJSHeapSize;
  });
}

// A paste of `cycles` cycles at the first prompt, to the program's end.
async function paste_ms(page, cycles) {
  await until_first_prompt(page);
  return page.evaluate(async (n) => {
    const data = new DataTransfer();
    data.setData('text/plain', `${'1 4 1\n'.repeat(n - 1)}2 4 0\n`);
    const start = performance.now();
    document.getElementById('reply').dispatchEvent(
      new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    while (document.querySelector('[role=status]').textContent === '')
      await new Promise((resolve) => requestAnimationFrame(resolve));
    return performance.now() - start;
  }, cycles);
}

// From each key typed at a waiting prompt to the next frame drawn.
async function key_to_frame_ms(page) {
  await page.evaluate(() => {
    window.key_delays = [];
    document.getElementById('reply').addEventListener('keydown', (event) => {
      const start = event.timeStamp;
      requestAnimationFrame(() => window.key_delays.push(performance.now() - start));
    });
  });
  for (const key of '1234567890123456789')
    await page.page.keyboard.press(key, { delay: 0 }).then(() => sleep(50));
  return page.evaluate(() => window.key_delays);
}

const sizes = statSync(page_file).size;
const first = [];
for (let i = 0; i < 11; ++i)
  first.push(await first_prompt_ms());

const pastes = { 2000: [], 100000: [] };
const memory = [];
for (let i = 0; i < 5; ++i) {
  for (const cycles of [2000, 100000]) {
    const page = await browser.open(url);
    const before = await heap(page);
    pastes[cycles].push(await paste_ms(page, cycles));
    if (cycles === 100000)
      memory.push([before, await heap(page)]);
    await page.close();
  }
}

const typing_page = await browser.open(url);
await until_first_prompt(typing_page);
const delays = await key_to_frame_ms(typing_page);
await typing_page.close();
await browser.close();
await server.close();

const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;
const rows = [
  ['page size', kib(sizes), '<= 64 KiB', sizes <= 65536],
  ['first prompt drawn after navigation (median of 11)', `${median(first).toFixed(0)} ms`,
   '<= 300 ms', median(first) <= 300],
  ['paste of 2,000 cycles to the end (median of 5)', `${median(pastes[2000]).toFixed(0)} ms`,
   '<= 1 s', median(pastes[2000]) <= 1000],
  ['paste of 100,000 cycles to the end (median of 5)',
   `${median(pastes[100000]).toFixed(0)} ms`, '', null],
  ['JS heap before and after 100,000 cycles (median)',
   `${mib(median(memory.map((m) => m[0])))} -> ${mib(median(memory.map((m) => m[1])))}`,
   'bounded', null],
  ['key typed at a prompt to next frame (median, worst of 19)',
   `${median(delays).toFixed(1)} ms, ${Math.max(...delays).toFixed(1)} ms`, '1 frame',
   Math.max(...delays) <= 1000 / 30],
];
const width = [0, 1, 2].map((i) => Math.max(...rows.map((r) => String(r[i]).length), 6));
const line = (cells) => cells.map((cell, i) => String(cell).padEnd(width[i] ?? 0)).join(' | ');
console.log(line(['measure', 'page', 'target', 'met']));
for (const [name, value, target, ok] of rows)
  console.log(line([name, value, target, ok === null ? '' : ok ? 'yes' : 'NO']));
