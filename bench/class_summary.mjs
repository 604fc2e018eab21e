// Measures "Riepilogo della classe" in the page, in headless Chromium: the
// works of 30 and of 300 students dropped on it, the 300 in one ZIP, and a
// ZIP bomb: the time from the drop to the summary told, and the JavaScript
// heap then, collected, beside the heap before. Each student's work has 20
// cycles predicted (both results, and what c reads in three of them) and a
// transcript of about 40 KB, as a long lesson's. bench/web.mjs puts the
// figures in its table; alone, this prints them for the page built.
//
// Usage: node bench/class_summary.mjs (after bench/web has built the page)
import { deflateRawSync, constants } from 'node:zlib';
import process from 'node:process';
import { fileURLToPath } from 'node:url';

import { record, saved_text } from '../tests/web/support/saved_works.mjs';
import { make_zip } from '../tests/web/support/zip_make.mjs';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The work of student `i`: 20 cycles, some predictions wrong.
function student_work(i) {
  const records = Array.from({ length: 20 }, (_, c) => {
    const [b, k] = [(i + c) % 7 - 3, (i * c) % 9 + 1];
    const [first, second] = [Math.imul(2 * b, k), (c + i) % 3 === 0 ? 2 * b * k : null];
    return record(1, c + 1, b, k, [first, second ?? (2 * b + (k - 1) * 4 * b)],
                  c % 7 === 0 ? [[0, 0, b], [1, 0, b], [1, 1, 2 * b]] : []);
  });
  const transcript = 'Istruzione 1: 8\nIstruzione 2: 14\n'.repeat(1200);
  return new TextEncoder().encode(saved_text({ name: `Studente ${i + 1}`, records, cycles: 20,
                                               transcript }));
}

// The cases, each a list of files { name, base64 }.
export function class_cases() {
  const works = Array.from({ length: 300 }, (_, i) => student_work(i));
  const file = (name, bytes) => ({ name, base64: Buffer.from(bytes).toString('base64') });
  const piece = deflateRawSync(Buffer.alloc(64 * 1024 * 1024),
                               { finishFlush: constants.Z_SYNC_FLUSH });
  const bomb = Buffer.concat([...Array(16).fill(piece), Buffer.from([1, 0, 0, 0xff, 0xff])]);
  return {
    30: works.slice(0, 30).map((bytes, i) => file(`studente-${i + 1}.txt`, bytes)),
    300: works.map((bytes, i) => file(`studente-${i + 1}.txt`, bytes)),
    'ZIP of 300': [file('consegne.zip', make_zip(works.map((data, i) => ({
      name: `Studente ${i + 1}_${1000 + i}_assignsubmission_file_/raddoppio.txt`, data,
      descriptor: true })), { zip64: true }))],
    'ZIP bomb (1 GiB in 1 MiB)': [file('bomba.zip', make_zip([{ name: 'a.txt', data: 'x',
                                                                size: 1 << 20, crc: 0,
                                                                packed: bomb }]))],
  };
}

// In a tab of the page: `files` dropped on the summary, the second time
// (the first runs the page's code for them once, and leaves a summary of
// them): { ms, before, after }, the time to the summary told and the heap,
// collected, before and after: what a summary of them keeps, and what
// reading them leaves behind.
export async function summary_cost(tab, files) {
  await tab.evaluate((given) => {
    window.bench_files = given.map(({ name, base64 }) =>
      new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
  }, files);
  return tab.evaluate(async () => {
    const status = document.getElementById('class-status');
    document.getElementById('class').open = true;
    const dropped = async (list) => {
      const data = new DataTransfer();
      for (const file of list)
        data.items.add(file);
      status.textContent = '';
      const told = new Promise((resolve) => {
        new MutationObserver((changes, observer) => {
          if (status.textContent === '')
            return;
          observer.disconnect();
          resolve(performance.now());
        }).observe(status, { childList: true, characterData: true, subtree: true });
      });
      const start = performance.now();
      document.getElementById('class-drop').dispatchEvent(
        new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
      return (await told) - start;
    };
    await dropped(window.bench_files);
    await dropped([new File(['raddoppio'], 'uno.txt')]);
    await new Promise((resolve) => setTimeout(resolve, 200));
    window.gc();
    const before = performance.memory.usedJSHeapSize;
    const ms = await dropped(window.bench_files);
    window.bench_files = null;
    // Collected once what was refused has been let go: the inflater's
    // streams settle a task or two after they are stopped.
    await new Promise((resolve) => setTimeout(resolve, 200));
    window.gc();
    return { ms, before, after: performance.memory.usedJSHeapSize };
  });
}

// Each case's median over `rounds` tabs of `url` in `browser` (launched
// with window.gc()).
export async function measure_class_summary(browser, url, rounds = 5) {
  const cases = class_cases();
  const results = {};
  for (const [name, files] of Object.entries(cases)) {
    const runs = [];
    for (let i = 0; i < rounds; ++i) {
      const tab = await browser.open(url);
      runs.push(await summary_cost(tab, files));
      await tab.close();
    }
    results[name] = { ms: median(runs.map((r) => r.ms)), before: median(runs.map((r) => r.before)),
                      after: median(runs.map((r) => r.after)),
                      bytes: files.reduce((sum, f) => sum + f.base64.length * 3 / 4, 0) };
  }
  return results;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const { launch } = await import('../tests/web/support/engines.mjs');
  const { start_server } = await import('../tests/web/support/server.mjs');
  const server = await start_server();
  const browser = await launch('chromium', { expose_gc: true });
  const results = await measure_class_summary(browser, `${server.origin}/raddoppio.html`);
  await browser.close();
  await server.close();
  const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;
  for (const [name, { ms, before, after, bytes }] of Object.entries(results))
    console.log(`${name.padEnd(26)} ${mib(bytes).padStart(9)} chosen: ` +
                `${ms.toFixed(0).padStart(5)} ms, JS heap ${mib(before)} -> ${mib(after)} ` +
                '(median of 5)');
}
