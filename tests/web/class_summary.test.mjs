// "Riepilogo della classe" in each of the three engines, as a teacher meets
// it: works saved by the page itself (dialogues played with the
// predictions on, saved by "Salva") and written by the page's writer in
// Node (names with accents and markup, predictions past 32 bits), in ZIPs
// as platforms make them, chosen by the file chooser and dropped; the
// counts told once, the files not read with their reasons, the glance, the
// chart's name, the table and a student's detail, the workbook and the
// text it saves and copies; a zip bomb refused with the page responsive;
// the page not widened at 360 px, the keyboard, the print, axe-core; and
// no request made. What the page shows is checked against what its
// modules give in Node for the same files, and against a few values
// written out.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync,
         writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { constants, deflateRawSync } from 'node:zlib';

import { read_chosen } from '../../src/web/class_files.mjs';
import { chart_name, counts_text, detail_lines, glance_lines, prediction_table, row_cells,
         row_name, student_table, summarize, summary_said, summary_text, unread_text }
  from '../../src/web/class_report.mjs';
import { work_file_name, work_text } from '../../src/web/saved_work.mjs';
import { zip_errors } from '../../src/web/zip_read.mjs';
import { clipboard_text, ended, until } from './support/dialogue.mjs';
import { engine_names, launch } from './support/engines.mjs';
import { screenshots } from './support/paths.mjs';
import { record } from './support/saved_works.mjs';
import { start_server } from './support/server.mjs';
import { prompts } from './support/transcripts.mjs';
import { read_workbook } from './support/workbook_read.mjs';
import { make_zip } from './support/zip_make.mjs';

const axe_source = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'),
                                'utf8');

// Whether the transcript ends with `text`.
function shows(text) {
  return document.getElementById('transcript').textContent.endsWith(text);
}

// Waits for `file` to be downloaded whole, as `whole(bytes)` tells; returns
// its bytes and removes it.
async function downloaded(file, whole) {
  const deadline = Date.now() + 20_000;
  for (;;) {
    if (existsSync(file)) {
      const bytes = readFileSync(file);
      if (whole(bytes)) {
        rmSync(file);
        return bytes;
      }
    }
    if (Date.now() > deadline)
      assert.fail(`no whole ${file}; the folder holds ${readdirSync(join(file, '..')).join(', ')}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Plays `cycles` ([B, K, first predicted, second predicted] each) with the
// predictions on, as `name`, and saves the work with "Salva": its bytes.
async function save_work(browser, url, downloads, name, cycles) {
  const page = await browser.open(`${url}#prevedi=1`);
  try {
    await until(page, shows, prompts.B, 'the first prompt');
    await page.evaluate((typed) => { document.getElementById('student-name').value = typed; },
                        name);
    for (const [i, [b, k, first, second]] of cycles.entries()) {
      await page.evaluate(() => document.getElementById('reply').focus());
      await page.type(`${b}\n`);
      await until(page, shows, `${b}\n${prompts.K}`, `the K prompt of cycle ${i + 1}`);
      await page.type(`${k}\n`);
      await until(page, () => !document.getElementById('prediction').hidden, null,
                  'the questions');
      await page.type(`${first}\n${second}\n`);
      await until(page, (n) => document.getElementById('transcript').textContent
        .split('Continuo').length - 1 === n, i + 1, `the results of cycle ${i + 1}`);
      await until(page, shows, prompts.C, 'the continue question');
      await page.evaluate(() => document.getElementById('reply').focus());
      await page.type(i + 1 === cycles.length ? '0\n' : '1\n');
    }
    await until(page, ended, null, 'the end of the program');
    await page.click('#save');
    return await downloaded(join(downloads, work_file_name(new Date(), name)),
                            (bytes) => bytes.toString('utf8').endsWith('Fine del file.\n'));
  } finally {
    await page.close();
  }
}

// What the summary shows: the counts, the files not read, the glance, the
// chart's name, and the rows: [name, cells...].
function shown() {
  const texts = (selector) => [...document.querySelectorAll(selector)].map((e) => e.textContent);
  return {
    counts: document.getElementById('class-status').textContent,
    unread: texts('#class-unread li'),
    glance: texts('#class-glance li'),
    chart: document.querySelector('#class-chart svg')?.getAttribute('aria-label') ?? null,
    rows: [...document.querySelectorAll('#class-rows tr:not([id])')]
      .map((row) => [...row.cells].map((cell) => cell.textContent)),
  };
}

// What the page must show for `files` ({ name, bytes } each), as its
// modules give it in Node.
async function expected_of(files) {
  const summary = summarize(await read_chosen(files));
  return {
    summary,
    shown: { counts: counts_text(summary), unread: summary.unread.map(unread_text),
             glance: glance_lines(summary.glance), chart: chart_name(summary.glance),
             rows: summary.rows.map((row) => [row_name(row), ...row_cells(row)]) },
  };
}

// Opens the summary and chooses `paths` by the file chooser, or drops
// `files` ({ name, bytes }) on it; waits until it tells what it read.
async function choose(page, paths) {
  await page.evaluate(() => { document.getElementById('class').open = true; });
  await page.choose_files('#class-files', paths);
  await until(page, () => document.getElementById('class-status').textContent !== '', null,
              'the summary', 30_000);
}

async function drop(page, files) {
  await page.evaluate(() => { document.getElementById('class').open = true; });
  await page.evaluate((given) => {
    const data = new DataTransfer();
    for (const { name, base64 } of given)
      data.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    const zone = document.getElementById('class-drop');
    for (const type of ['dragenter', 'dragover', 'drop'])
      zone.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true,
                                               cancelable: true }));
  }, files.map(({ name, bytes }) => ({ name, base64: Buffer.from(bytes).toString('base64') })));
  await until(page, () => document.getElementById('class-status').textContent !== '', null,
              'the summary', 30_000);
}

// Raw DEFLATE data that inflates to `gib` GiB of zeros, made without
// holding them: a piece of 64 MiB deflated and flushed, repeated, then an
// empty last block.
function zeros_deflated(gib) {
  const piece = deflateRawSync(Buffer.alloc(64 * 1024 * 1024),
                               { finishFlush: constants.Z_SYNC_FLUSH });
  return Buffer.concat([...Array(gib * 16).fill(piece), Buffer.from([1, 0, 0, 0xff, 0xff])]);
}

// The works of a class written by the page's writer in Node.
const at_nine = new Date(2026, 11, 18, 9, 0, 0);
const written = (name, records) => new TextEncoder().encode(work_text({
  name, saved_at: at_nine, version: '1.0.0', cycles: records.length, records,
  transcript: 'Inserisci il valore...\n' }));
const node_works = [
  ['zoe.txt', written('<b>Zoë</b> & Niccolò D’Amico', [record(1, 1, 1, 4, [8, 10])])],
  ['grandi.txt', written('', [record(1, 1, 1073741824, 3, [6442450944, '-99999999999999999999'])])],
  ['elena.txt', written('Elena', [record(1, 1, 1, 4, [8, 8])])],
  ['elena-di-nuovo.txt', written('elena', [record(1, 1, 1, 4, [8, 14]),
                                            record(1, 2, 2, 4, [16, 28])])],
];

const scratch = mkdtempSync(join(tmpdir(), 'raddoppio-class-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

for (const engine of engine_names) {
  describe(`${engine}: the class summary`, { concurrency: false, timeout: 600_000 }, () => {
    const downloads = mkdtempSync(join(tmpdir(), `raddoppio-class-downloads-${engine}-`));
    after(() => rmSync(downloads, { recursive: true, force: true }));
    let server;
    let browser;
    before(async () => {
      server = await start_server();
      browser = await launch(engine, { downloads });
    });
    after(async () => {
      await browser?.close();
      await server?.close();
    });
    const url = () => `${server.origin}/raddoppio.html`;

    // The files of the class: works saved by the page, and written in Node,
    // zipped as a learning platform and as macOS zip them.
    let files;
    let paths;
    before(async () => {
      const saved = {
        mario: await save_work(browser, url(), downloads, 'Mario Rossi',
                               [[1, 4, 8, 8], [2, 4, 16, 28]]),
        anna: await save_work(browser, url(), downloads, 'Anna', [[1, 4, 8, 14]]),
        nobody: await save_work(browser, url(), downloads, '', [[1, 4, 4, 10]]),
      };
      const moodle = make_zip([
        { name: 'Mario Rossi_101_assignsubmission_file_/', data: '', method: 0 },
        { name: 'Mario Rossi_101_assignsubmission_file_/raddoppio-2026-12-18-Mario-Rossi.txt',
          data: saved.mario, descriptor: true },
        { name: 'Carla Bianchi_102_assignsubmission_file_/raddoppio-2026-12-18.txt',
          data: saved.nobody, descriptor: true },
        { name: 'Dario Neri_103_assignsubmission_file_/foto.png',
          data: new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]) },
      ], { zip64: true });
      const mac = make_zip([
        { name: 'Compiti/', data: '', method: 0 },
        { name: 'Compiti/anna.txt', data: saved.anna, descriptor: true, utf8_flag: false },
        { name: '__MACOSX/Compiti/._anna.txt', data: '\0\x05\x16\x07', method: 0 },
        ...node_works.map(([name, bytes]) => ({ name: `Compiti/${name}`, data: bytes })),
      ]);
      files = [{ name: 'consegne.zip', bytes: moodle }, { name: 'cartella.zip', bytes: mac },
               { name: 'tagliato.txt', bytes: saved.anna.subarray(0, 200) }];
      mkdirSync(join(scratch, engine));
      paths = files.map(({ name, bytes }) => {
        const path = join(scratch, engine, name);
        writeFileSync(path, bytes);
        return path;
      });
    });

    it('summarizes works the page saved, zipped as platforms zip them, chosen by the chooser',
       async () => {
         const expected = await expected_of(files);
         // A few of them written out, apart from the modules.
         assert.equal(expected.shown.counts, 'Letti 7 file, 2 non letti, 1 file di sistema ' +
                                             'ignorato.');
         assert.deepEqual(expected.shown.rows.map((row) => row[0]), [
           '<b>Zoë</b> & Niccolò D’Amico', 'Anna', 'Carla Bianchi',
           'Elena (stesso nome, 1 di 2)', 'elena (stesso nome, 2 di 2)', 'grandi', 'Mario Rossi']);
         assert.deepEqual(expected.shown.rows.at(-1),
                          ['Mario Rossi', '2', '2 su 2', '1 su 2', 'nessuna', '3 su 4',
                           'c non cambia B']);
         assert.deepEqual(expected.shown.unread, [
           `consegne.zip › Dario Neri_103_assignsubmission_file_/foto.png: non è un lavoro ` +
           'salvato da raddoppio.',
           'tagliato.txt: il file è incompleto: manca la fine.']);
         await on_class_page(url(), async (page) => {
           // Each write of the status line, as a screen reader would be told it.
           await page.evaluate(() => {
             window.status_writes = [];
             new MutationObserver(() => window.status_writes.push(
               document.getElementById('class-status').textContent))
               .observe(document.getElementById('class-status'),
                        { childList: true, characterData: true, subtree: true });
           });
           await choose(page, paths);
           assert.deepEqual(await page.evaluate(shown), expected.shown);
           assert.deepEqual((await page.evaluate(() => window.status_writes))
             .filter((text) => text !== ''), [expected.shown.counts], 'told more than once');
           // Names from files are text, never markup.
           assert.equal(await page.evaluate(() => document.querySelectorAll('#class b').length),
                        0);
           // A student's detail opens and closes from the keyboard.
           const detail = () => {
             const button = document.querySelectorAll('#class-rows button')[6];
             return { expanded: button.getAttribute('aria-expanded'),
                      shown: !document.getElementById(button.getAttribute('aria-controls')).hidden,
                      lines: [...document.querySelectorAll(
                        `#${button.getAttribute('aria-controls')} p`)].map((p) => p.textContent) };
           };
           await page.evaluate(() => document.querySelectorAll('#class-rows button')[6].focus());
           await page.key('Enter');
           assert.deepEqual(await page.evaluate(detail),
                            { expanded: 'true', shown: true,
                              lines: detail_lines(expected.summary.rows[6]) });
           await page.key('Enter');
           assert.deepEqual((await page.evaluate(detail)).shown, false);
           // Copied: tab-separated lines.
           await page.click('#class-copy');
           await until(page, (text) => document.getElementById('class-note').textContent === text,
                       summary_said.copied, 'the copy');
           assert.equal(await clipboard_text(page), summary_text(expected.summary));
           // Saved: a workbook of the students and of every prediction, numbers as numbers.
           await page.click('#class-save');
           const name = work_file_name(new Date(), 'riepilogo della classe', 'xlsx');
           const book = read_workbook(await downloaded(join(downloads, name), (bytes) =>
             bytes.length > 22 && bytes.readUInt32LE(bytes.length - 22) === 0x06054b50));
           await until(page, (text) => document.getElementById('class-note').textContent === text,
                       summary_said.saved(name), 'the note of the workbook saved');
           assert.deepEqual(book.sheets.map((sheet) => sheet.name), ['Studenti', 'Previsioni']);
           for (const [sheet, table] of [['Studenti', student_table(expected.summary)],
                                         ['Previsioni', prediction_table(expected.summary)]]) {
             const cells = book.sheet(sheet).cells;
             table.forEach((row, r) => row.forEach((value, c) => {
               const cell = cells[`${String.fromCharCode(65 + c)}${r + 1}`];
               assert.deepEqual(value === '' ? cell : [cell.type, cell.value],
                                value === '' ? undefined
                                  : [typeof value === 'number' ? 'n' : 's', value],
                                `${sheet} ${String.fromCharCode(65 + c)}${r + 1}`);
             }));
           }
         });
       });

    it('summarizes files dropped on it, as the chooser gives them', async () => {
      await on_class_page(url(), async (page) => {
        await drop(page, files);
        assert.deepEqual(await page.evaluate(shown), (await expected_of(files)).shown);
        // A second choice replaces the first.
        await page.evaluate(() => { document.getElementById('class-status').textContent = ''; });
        await drop(page, [files[2], { name: 'zoe.txt', bytes: node_works[0][1] }]);
        assert.deepEqual(await page.evaluate(shown),
                         (await expected_of([files[2],
                                             { name: 'zoe.txt', bytes: node_works[0][1] }])).shown);
      });
    });

    it('refuses a bomb and archives too big before expanding them, and goes on', async () => {
      // An entry that says 1 MiB and holds 1 GiB of zeros; one that says
      // 60 MB; and 5,001 entries.
      const packed = zeros_deflated(1);
      const bombs = [
        { name: 'bomba.zip',
          bytes: make_zip([{ name: 'a.txt', data: 'x', size: 1 << 20, crc: 0, packed }]) },
        { name: 'enorme.zip',
          bytes: make_zip([{ name: 'a.txt', data: 'x', size: 60 * 1024 * 1024 }]) },
        { name: 'tanti.zip', bytes: make_zip(Array.from({ length: 5001 }, (_, i) =>
          ({ name: `${i}.txt`, data: '', method: 0 }))) },
        { name: 'elena.txt', bytes: node_works[2][1] },
      ];
      await on_class_page(url(), async (page) => {
        // What is fed to the platform's inflater, counted: fed whole, the
        // bomb would be inflated whole (Chromium's inflater gives all it
        // can of what it is given) before the page could stop it.
        await until(page, shows, prompts.B, 'the first prompt');
        await page.evaluate(() => {
          const real = DecompressionStream;
          window.fed_bytes = 0;
          window.DecompressionStream = class extends real {
            constructor(format) {
              super(format);
              const writer = super.writable.getWriter();
              Object.defineProperty(this, 'writable', { value: new WritableStream({
                write(chunk) {
                  window.fed_bytes += chunk.length;
                  return writer.write(chunk);
                },
                close: () => writer.close(),
                abort: (reason) => writer.abort(reason),
              }) });
            }
          };
        });
        const started = Date.now();
        await drop(page, bombs);
        console.log(`${engine}: the bombs refused in ${Date.now() - started} ms`);
        const fed = await page.evaluate(() => window.fed_bytes);
        assert.ok(fed <= 16 * 1024, `${fed} bytes of the bomb fed to the inflater`);
        assert.deepEqual(await page.evaluate(shown), (await expected_of(bombs)).shown);
        assert.deepEqual((await page.evaluate(shown)).unread, [
          `bomba.zip › a.txt: ${zip_errors.entry_damaged}.`,
          `enorme.zip: ${zip_errors.too_big}.`, `tanti.zip: ${zip_errors.too_many}.`]);
        // The dialogue goes on.
        await page.evaluate(() => document.getElementById('reply').focus());
        await page.type('1 4 0\n');
        await until(page, ended, null, 'the end of the program');
      });
    });

    for (const width of [1024, 360]) {
      it(`at ${width} px: the page no wider, the table scrolls in its box, the keyboard ` +
         'reaches everything, targets big enough, axe-core finds no violation', async () => {
        await on_class_page(url(), async (page) => {
          await page.evaluate(() => document.getElementById('class').scrollIntoView());
          // The keyboard: from the section's summary to the chooser.
          await page.evaluate(() => document.querySelector('#class > summary').focus());
          await page.key('Enter');
          await page.key('Tab');
          assert.equal(await page.evaluate(() => document.activeElement.id), 'class-files');
          await choose(page, paths);
          const sizes = await page.evaluate(() => ({
            fits: document.documentElement.scrollWidth <= innerWidth,
            box: (({ scrollWidth, clientWidth }) => ({ scrollWidth, clientWidth }))(
              document.querySelector('.class-box')),
            smallest: Math.min(...[...document.querySelectorAll(
              '#class button, #class input, #class summary')].map((e) => e.getBoundingClientRect())
              .map(({ width: w, height: h }) => Math.min(w, h))),
          }));
          assert.equal(sizes.fits, true, 'the page is wider than the window');
          if (width === 360)
            assert.ok(sizes.box.scrollWidth > sizes.box.clientWidth, 'the table does not scroll');
          assert.ok(sizes.smallest >= 24, `a target of ${sizes.smallest} px`);
          // Every control of the summary in the order of Tab.
          const reached = [];
          await page.evaluate(() => document.getElementById('class-files').focus());
          for (let i = 0; i < 12 && !reached.includes('class-copy'); ++i) {
            await page.key('Tab');
            reached.push(await page.evaluate(() => document.activeElement.id ||
              document.activeElement.className || document.activeElement.tagName));
          }
          assert.deepEqual(reached, ['class-box', ...Array(7).fill('BUTTON'), 'class-save',
                                     'class-copy']);
          await page.run_script(axe_source);
          assert.deepEqual(await page.evaluate(axe_violations), []);
          if (engine === 'chromium' && width === 1024) {
            // The README's picture, of which docs/ keeps a copy: the section,
            // a student's detail open, the dialogue's bar, which stays at the
            // window's foot, out of it.
            const clip = await page.evaluate(() => {
              document.querySelectorAll('#class-rows button')[6].click();
              document.activeElement.blur();
              document.querySelector('.bar').style.position = 'static';
              const { x, y, width: w, height: h } = document.getElementById('class')
                .getBoundingClientRect();
              return { x: x + scrollX - 8, y: y + scrollY - 8, width: w + 16, height: h + 16 };
            });
            mkdirSync(screenshots, { recursive: true });
            await page.page.screenshot({ path: join(screenshots, 'class-summary.png'), clip,
                                         captureBeyondViewport: true });
          }
        }, { width, height: 740 });
      });
    }

    if (engine === 'chromium') {
      it('prints the table and the chart, black on white, without the chooser', async () => {
        await on_class_page(url(), async (page) => {
          await choose(page, paths);
          await page.page.emulateMediaType('print');
          const printed = await page.evaluate(() => ({
            chooser: getComputedStyle(document.getElementById('class-drop')).display,
            controls: getComputedStyle(document.querySelector('.class-actions')).display,
            table: getComputedStyle(document.querySelector('.class-box table')).display,
            bars: [...new Set([...document.querySelectorAll('#class-chart rect, #class-chart text')]
              .map((e) => getComputedStyle(e).fill))],
          }));
          assert.deepEqual(printed, { chooser: 'none', controls: 'none', table: 'table',
                                      bars: ['rgb(0, 0, 0)'] });
          await page.evaluate(() => { document.getElementById('class').open = false; });
          assert.equal(await page.evaluate(
            () => getComputedStyle(document.getElementById('class')).display), 'none');
        });
      });

      it('makes its targets 44 px on a touch screen', async () => {
        await on_class_page(url(), async (page) => {
          await choose(page, paths);
          const smallest = await page.evaluate(() => Math.min(...[...document.querySelectorAll(
            '#class button, #class input')].map((e) => e.getBoundingClientRect().height)));
          assert.ok(smallest >= 44, `${smallest} px`);
        }, { width: 360, height: 740, touch: true });
      });
    }

    // Opens the page at `address`, runs `body` on it, checks that it asked
    // for nothing but itself, and closes it.
    async function on_class_page(address, body, options) {
      const asked = server.requests.length;
      const page = await browser.open(address, options);
      try {
        await body(page);
        // A narrow page in WebKit is in a frame, whose page asks for its own icon.
        assert.deepEqual(server.requests.slice(asked).filter((request) =>
          !['GET /narrow.html', 'GET /favicon.ico'].includes(request)), ['GET /raddoppio.html'],
        'requests to the web host');
        if (page.requests !== null) // every origin, as the driver saw it
          assert.deepEqual(page.requests.filter((asked_for) => !asked_for.startsWith('data:')),
                           [address], 'requests made');
      } finally {
        await page.close();
      }
    }
  });
}

// What axe-core finds against WCAG 2.2 A and AA, one line a violation.
async function axe_violations() {
  const result = await window.axe.run(document, {
    runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'] },
  });
  return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(', ')}`);
}
