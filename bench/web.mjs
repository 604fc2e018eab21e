// Measures the page in headless Chromium: its size, how soon the first
// prompt shows, how long pastes of 2,000 and 100,000 cycles take to run to
// the end (100,000 also with the step view open, and in a tab hidden as
// they run) and the longest gap between frames meanwhile, the same 100,000
// cycles through tools/wasi-run, the tab's memory before and after, the
// memory left by a paste of 1 MB of replies the program refuses, what a
// step of the step view costs to show, how soon a key typed at a prompt is
// drawn, and what the class summary takes of 30 and 300 works, a ZIP of
// 300 and a ZIP bomb (bench/class_summary.mjs). Prints one table, with a
// column for each earlier page named on the command line, measured in the
// same run.
// Run by bench/web.
//
// Usage: node bench/web.mjs [[NAME=]EARLIER.html...]
import { spawnSync } from 'node:child_process';
import { statSync } from 'node:fs';
import process from 'node:process';
import { setTimeout as sleep } from 'node:timers/promises';

import { measure_class_summary } from './class_summary.mjs';
import { launch } from '../tests/web/support/engines.mjs';
import { page_file, program_file, wasi_run } from '../tests/web/support/paths.mjs';
import { start_server } from '../tests/web/support/server.mjs';

const B = ' con algoritmo foglio excel: ';
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const rounds = 9;

// The pages, each served as /raddoppio.html by a server of its own.
const pages = [{ name: 'page', file: page_file },
               ...process.argv.slice(2).map((argument, i) => {
                 const named = argument.match(/^([^=/]+)=(.*)$/);
                 return named === null ? { name: `earlier ${i + 1}`, file: argument }
                   : { name: named[1], file: named[2] };
               })];
for (const page of pages) {
  page.server = await start_server(page.file);
  page.url = `${page.server.origin}/raddoppio.html`;
  page.size = statSync(page.file).size;
}
const browser = await launch('chromium', { expose_gc: true });

// From navigation to the first frame drawn with the first prompt in it.
async function first_prompt_ms(url) {
  const page = await browser.open('about:blank');
  await page.page.evaluateOnNewDocument((b) => {
    new MutationObserver((changes, observer) => {
      if (!document.querySelector('#transcript')?.textContent.endsWith(b))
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
  const shown = (b) => document.querySelector('#transcript').textContent.endsWith(b);
  while (!(await page.evaluate(shown, B)))
    await sleep(10);
}

async function heap(page) {
  return page.evaluate(() => {
    window.gc();
    return performance.memory.usedJSHeapSize;
  });
}

// A paste of `cycles` cycles at the first prompt, a second after it shows,
// to the program's end: its time, and the longest gap between two frames
// meanwhile. With `steps_open`, the step view, where the page has one, is
// open throughout.
async function paste(page, cycles, steps_open = false) {
  await until_first_prompt(page);
  await sleep(1000);
  if (steps_open)
    await page.evaluate(() => document.getElementById('steps')?.setAttribute('open', ''));
  return page.evaluate(async (n) => {
    const data = new DataTransfer();
    data.setData('text/plain', `${'1 4 1\n'.repeat(n - 1)}2 4 0\n`);
    const ended = () => document.getElementById('status').textContent !== '';
    let last_frame = performance.now();
    let longest = 0;
    const follow = (now) => {
      longest = Math.max(longest, now - last_frame);
      last_frame = now;
      if (!ended())
        requestAnimationFrame(follow);
    };
    requestAnimationFrame(follow);
    const start = performance.now();
    document.getElementById('reply').dispatchEvent(
      new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    while (!ended())
      await new Promise((resolve) => requestAnimationFrame(resolve));
    return { ms: performance.now() - start, longest };
  }, cycles);
}

// A paste of `cycles` cycles at the first prompt, in a tab then hidden
// behind another: its time to the program's end.
async function paste_hidden(page, cycles) {
  await until_first_prompt(page);
  await sleep(1000);
  const started = Date.now();
  await page.evaluate((n) => {
    const data = new DataTransfer();
    data.setData('text/plain', `${'1 4 1\n'.repeat(n - 1)}2 4 0\n`);
    document.getElementById('reply').dispatchEvent(
      new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, cycles);
  const other = await browser.open('about:blank');
  await other.page.bringToFront();
  while (!(await page.evaluate(() => document.getElementById('status').textContent !== '')))
    await sleep(20);
  const ms = Date.now() - started;
  await other.close();
  return ms;
}

// A paste of 1 MB of replies that are not numbers, each refused, at the
// first prompt, then a reply to B: the JavaScript heap, collected, once the
// program asks for K, and the time to then.
async function paste_refused(page) {
  await until_first_prompt(page);
  return page.evaluate(async () => {
    const data = new DataTransfer();
    data.setData('text/plain', `${'x\n'.repeat(512 * 1024)}1\n`);
    const transcript = document.getElementById('transcript');
    const start = performance.now();
    document.getElementById('reply').dispatchEvent(
      new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    while (!transcript.textContent.endsWith('preferibilmente (4): '))
      await new Promise((resolve) => requestAnimationFrame(resolve));
    const ms = performance.now() - start;
    window.gc();
    return { ms, heap: performance.memory.usedJSHeapSize };
  });
}

// What a step of the step view costs: the view open on the cycle of 1 and
// 4, the control that goes on pressed eight times, each press timed from
// the click to the page laid out again (median and worst).
async function step_costs(page) {
  await until_first_prompt(page);
  await page.type('1\n4\n');
  while (!(await page.evaluate(() => document.getElementById('transcript').textContent
    .endsWith('continue)? '))))
    await sleep(10);
  return page.evaluate(async () => {
    document.getElementById('steps').open = true;
    // A page around the program that tells no steps shows no cycle.
    const given_up = performance.now() + 2000;
    while (document.getElementById('cycle-view').hidden) {
      if (performance.now() > given_up)
        return [];
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
    const costs = [];
    document.getElementById('step-first').click();
    for (let i = 0; i < 8; ++i) {
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const start = performance.now();
      document.getElementById('step-next').click();
      document.body.getBoundingClientRect(); // laid out again
      costs.push(performance.now() - start);
    }
    return costs;
  });
}

// The same cycles through tools/wasi-run, from a pipe to a pipe read to its end.
function wasi_run_ms(cycles) {
  const input = `${'1 4 1\n'.repeat(cycles - 1)}2 4 0\n`;
  const start = performance.now();
  const run = spawnSync(wasi_run, [program_file], { input, maxBuffer: 1 << 30 });
  if (run.status !== 0)
    throw new Error(`tools/wasi-run: ${run.status} ${run.stderr}`);
  return performance.now() - start;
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

// Rounds alternate between the pages, so that the machine's load falls on
// each alike.
for (const page of pages)
  Object.assign(page, { first: [], pastes: { 2000: [], 100000: [], open: [], hidden: [] },
                        gaps: [], memory: [], refused: [], steps: [] });
for (let i = 0; i < 11; ++i) {
  for (const page of pages)
    page.first.push(await first_prompt_ms(page.url));
}
const wasi_runs = [];
for (let i = 0; i < rounds; ++i) {
  for (const page of pages) {
    for (const cycles of [2000, 100000]) {
      const tab = await browser.open(page.url);
      const before = await heap(tab);
      const run = await paste(tab, cycles);
      page.pastes[cycles].push(run.ms);
      if (cycles === 100000) {
        page.gaps.push(run.longest);
        page.memory.push([before, await heap(tab)]);
      }
      await tab.close();
    }
    const tab = await browser.open(page.url);
    const run = await paste(tab, 100000, true);
    page.pastes.open.push(run.ms);
    page.gaps.push(run.longest);
    await tab.close();
    const hidden = await browser.open(page.url);
    page.pastes.hidden.push(await paste_hidden(hidden, 100000));
    await hidden.close();
  }
  wasi_runs.push(wasi_run_ms(100000));
}
for (let i = 0; i < 3; ++i) {
  for (const page of pages) {
    const refused = await browser.open(page.url);
    page.refused.push(await paste_refused(refused));
    await refused.close();
    const stepping = await browser.open(page.url);
    page.steps.push(...await step_costs(stepping));
    await stepping.close();
  }
}
for (const page of pages) {
  const tab = await browser.open(page.url);
  await until_first_prompt(tab);
  page.delays = await key_to_frame_ms(tab);
  await tab.close();
}
// The class summary, where a page has one.
for (const page of pages) {
  const tab = await browser.open(page.url);
  const has_summary = await tab.evaluate(() => document.getElementById('class') !== null);
  await tab.close();
  page.summary = has_summary ? await measure_class_summary(browser, page.url) : null;
}
await browser.close();
for (const page of pages)
  await page.server.close();

const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;
const ms = (value) => `${value.toFixed(0)} ms`;
const wasi = median(wasi_runs);
// The page without the steps told, where it is measured; else the page itself.
const unrecorded = pages.find((p) => p.name === 'no steps told') ?? pages[0];
// Ratios are the median of the ratios round by round, each of two runs
// made within seconds of each other, so that the load of a shared machine,
// which changes from minute to minute, falls on both alike.
const ratio = (times, others) => median(times.map((time, i) => time / others[i]));
const over_wasi = (times) => ratio(times, wasi_runs);
const over_unrecorded = (p) => ratio(p.pastes[100000], unrecorded.pastes[100000]);
const as_ratio = (value) => `${value.toFixed(2)}x`;
// Each row: what is measured, its text for a page, the target, and whether
// a page meets it (null: no target).
const rows = [
  ['page size', (p) => kib(p.size), '<= 144 KiB', (p) => p.size <= 144 * 1024],
  ['first prompt drawn after navigation (median of 11)', (p) => ms(median(p.first)),
   '<= 300 ms', (p) => median(p.first) <= 300],
  [`paste of 2,000 cycles to the end (median of ${rounds})`,
   (p) => ms(median(p.pastes[2000])), '<= 1 s', (p) => median(p.pastes[2000]) <= 1000],
  [`paste of 100,000 cycles to the end (median of ${rounds})`,
   (p) => ms(median(p.pastes[100000])), '', null],
  [`  the same input through tools/wasi-run (median of ${rounds})`, () => ms(wasi), '', null],
  ['  page over tools/wasi-run', (p) => as_ratio(over_wasi(p.pastes[100000])), '<= 1.5x',
   (p) => over_wasi(p.pastes[100000]) <= 1.5],
  ['  page over the page without the steps told', (p) => as_ratio(over_unrecorded(p)), '', null],
  [`  the same with the step view open (median of ${rounds})`,
   (p) => ms(median(p.pastes.open)), '', null],
  ['  page with the step view open over tools/wasi-run',
   (p) => as_ratio(over_wasi(p.pastes.open)), '<= 1.5x', (p) => over_wasi(p.pastes.open) <= 1.5],
  [`  longest gap between frames (worst of ${2 * rounds})`, (p) => ms(Math.max(...p.gaps)),
   '< 50 ms',
   (p) => Math.max(...p.gaps) < 50],
  [`  the same in a tab hidden as they run (median of ${rounds})`,
   (p) => ms(median(p.pastes.hidden)), '', null],
  ['JS heap before and after 100,000 cycles (median)',
   (p) => `${mib(median(p.memory.map((m) => m[0])))} -> ${mib(median(p.memory.map((m) => m[1])))}`,
   'bounded', null],
  ['paste of 1 MB of replies refused: time, JS heap after (median of 3)',
   (p) => `${ms(median(p.refused.map((r) => r.ms)))}, ` +
          `${mib(median(p.refused.map((r) => r.heap)))}`,
   '< 20 MiB', (p) => median(p.refused.map((r) => r.heap)) < 20 * 1048576],
  ['a step of the step view shown (median, worst of 24)',
   (p) => (p.steps.length === 0 ? '-'
     : `${median(p.steps).toFixed(1)} ms, ${Math.max(...p.steps).toFixed(1)} ms`), '1 frame',
   (p) => (p.steps.length === 0 ? null : Math.max(...p.steps) <= 1000 / 60)],
  ...['30', '300', 'ZIP of 300', 'ZIP bomb (1 GiB in 1 MiB)'].map((name) => [
    `class summary of ${name === '30' || name === '300' ? `${name} works` : `a ${name}`}: ` +
    'time, JS heap kept (median of 5)',
    (p) => (p.summary === null ? '-' : `${ms(p.summary[name].ms)}, ` +
      `${mib(p.summary[name].after - p.summary[name].before)}`),
    name === '300' || name === 'ZIP of 300' ? '< 1 s' : '',
    name === '300' || name === 'ZIP of 300'
      ? (p) => (p.summary === null ? null : p.summary[name].ms < 1000) : null]),
  ['key typed at a prompt to next frame (median, worst of 19)',
   (p) => `${median(p.delays).toFixed(1)} ms, ${Math.max(...p.delays).toFixed(1)} ms`, '1 frame',
   (p) => Math.max(...p.delays) <= 1000 / 30],
];
const met = (ok, page) => {
  const verdict = ok === null ? null : ok(page);
  return verdict === null ? '' : verdict ? 'yes' : 'NO';
};
const table = [['measure', ...pages.map((p) => p.name), 'target',
                ...pages.map((p) => (pages.length > 1 ? `met (${p.name})` : 'met'))],
               ...rows.map(([name, value, target, ok]) =>
                 [name, ...pages.map(value), target, ...pages.map((p) => met(ok, p))])];
const widths = table[0].map((_, i) => Math.max(...table.map((row) => row[i].length)));
for (const row of table)
  console.log(row.map((cell, i) => cell.padEnd(widths[i])).join(' | ').trimEnd());
