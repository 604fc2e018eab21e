// Measures how long the page takes to save the workbook of 1,000 cycles
// (the most the step view keeps) in headless Chromium and Firefox ESR: a
// paste of 1,000 cycles, B and K drawn from the whole 32-bit range, run to
// the end; then "Foglio di calcolo" pressed nine times, each press timed
// in the page from the click to the end of its handler, which makes the
// workbook (its parts deflated by the browser, which the handler awaits),
// its Blob and the download's link, then tells what it did: the handler's
// end is when the note it tells in is emptied, for its text to come.
// Prints the median and the extremes, and the file's size. Run by
// bench/workbook.
//
// Usage: node bench/workbook.mjs [ENGINE...]   (chromium and firefox by default)
import { mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import process from 'node:process';
import { setTimeout as sleep } from 'node:timers/promises';

import { launch } from '../tests/web/support/engines.mjs';
import { page_file } from '../tests/web/support/paths.mjs';
import { start_server } from '../tests/web/support/server.mjs';

const cycles = 1000;
const rounds = 9;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The replies: 1,000 cycles from a fixed seed, every continue reply 1 but
// the last.
let seed = 29;
const draw = () => {
  seed = (Math.imul(seed, 1103515245) + 12345) | 0;
  return seed ^ (seed << 11);
};
const replies = Array.from({ length: cycles }, (_, i) =>
  `${draw()} ${draw()} ${i + 1 < cycles ? 1 : 0}\n`).join('');

const server = await start_server(page_file);
console.log(`| engine | cycles | save: median ms | fastest | slowest | file bytes |`);
console.log('|---|---|---|---|---|---|');
const engines = process.argv.length > 2 ? process.argv.slice(2) : ['chromium', 'firefox'];
for (const engine of engines) {
  const downloads = mkdtempSync(join(tmpdir(), 'raddoppio-bench-'));
  const browser = await launch(engine, { downloads });
  const page = await browser.open(`${server.origin}/raddoppio.html`);
  const shown = (text) => document.getElementById('transcript')?.textContent.endsWith(text);
  while (!(await page.evaluate(shown, 'foglio excel: ')))
    await sleep(20);
  await page.paste(replies);
  while (await page.evaluate(() => document.getElementById('status').textContent === ''))
    await sleep(50);
  const times = [];
  for (let i = 0; i < rounds; ++i) {
    times.push(await page.evaluate(() => new Promise((resolve) => {
      const note = document.getElementById('handout-note');
      note.textContent = 'bench';
      const start = performance.now();
      const observer = new MutationObserver(() => {
        if (note.textContent === '') {
          observer.disconnect();
          resolve(performance.now() - start);
        }
      });
      observer.observe(note, { childList: true });
      document.getElementById('save-workbook').click();
    })));
    await sleep(300);
  }
  let size = 0;
  for (let waited = 0; size === 0 && waited < 10_000; waited += 100) {
    const file = readdirSync(downloads).find((name) => name.endsWith('.xlsx'));
    size = file === undefined ? 0 : statSync(join(downloads, file)).size;
    await sleep(100);
  }
  const note = await page.evaluate(() => document.getElementById('handout-note').textContent);
  if (!note.includes(`con ${cycles} cicli`))
    throw new Error(`${engine}: the page said "${note}"`);
  console.log(`| ${engine} | ${cycles} | ${median(times).toFixed(1)} | ` +
              `${Math.min(...times).toFixed(1)} | ${Math.max(...times).toFixed(1)} | ${size} |`);
  await page.close();
  await browser.close();
  rmSync(downloads, { recursive: true, force: true });
}
await server.close();
