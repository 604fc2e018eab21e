// What a teacher hands out and a student hands in, in each of the three
// engines: a link that plays replies (from a web host and from a file, with
// markup in it, malformed, too long), the link of a run copied, the work
// copied and saved (who, when, the predictions, the transcript as it is
// shown, earlier runs included), named after the student, the workbook of
// the run's cycles saved, and printing only the last run.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { inflateSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';
import process from 'node:process';

import { cycle_columns, input_cells } from '../../src/web/workbook.mjs';
import { assert_same_text, browser_session, clipboard_text, ended, names, on_page, play,
         status_text, transcript, until, waits_at } from './support/dialogue.mjs';
import { engine_names } from './support/engines.mjs';
import { page_file } from './support/paths.mjs';
import { plan, prompts, through_a_pipe } from './support/transcripts.mjs';
import { position, read_workbook } from './support/workbook_read.mjs';

const messages = {
  malformed: 'Il link ha una codifica non valida (un «%» non seguito da un carattere in ' +
             'UTF-8): la pagina non ne usa le risposte.',
  too_long: 'Il link contiene più di 64 KiB di risposte: la pagina le ignora.',
};
const ending = 'Programma terminato, stato di uscita: 0';

// The page names what it saves by the day in the reader's calendar. The
// browsers here run in a time zone far from UTC, on the side where today is
// another day than in UTC, so that a name by UTC's day shows.
process.env.TZ = new Date().getUTCHours() >= 12 ? 'Etc/GMT-14' : 'Etc/GMT+12';

// Waits until the note of the controls says `text`.
function note_says(page, text) {
  return until(page, (t) => document.getElementById('handout-note').textContent === t, text,
               `the note "${text}"`);
}

// The pages of a PDF: its page objects, in its streams too.
function pdf_pages(pdf) {
  let text = pdf.toString('latin1');
  for (const match of text.matchAll(/stream\r?\n/g)) {
    const start = match.index + match[0].length;
    try {
      text += inflateSync(pdf.subarray(start, text.indexOf('endstream', start)))
        .toString('latin1');
    } catch {
      // not a compressed stream
    }
  }
  return (text.match(/\/Type\s*\/Page(?![A-Za-z])/g) ?? []).length;
}

// Today's date in this machine's calendar, or that of `days` days later.
function today(days = 0) {
  const now = new Date(Date.now() + days * 86_400_000);
  const two = (n) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}

// Today's file name, as the page names it; or that of `days` days later,
// saved by `who` (as the file's name writes it).
function todays_file(extension = 'txt', days = 0, who = '') {
  return `raddoppio-${today(days)}${who === '' ? '' : `-${who}`}.${extension}`;
}

// The parts of a student's work as copied or saved: its heading lines, the
// record's lines, and the transcript.
function work_parts(text) {
  const [head, rest = ''] = text.split('\n\nPrevisioni\n');
  const [record, body = ''] = rest.split('\n\nTrascrizione\n');
  assert.ok(body.endsWith('Fine del file.\n'), `no end: ${JSON.stringify(text.slice(-80))}`);
  return { head: head.split('\n'), record: record.split('\n'),
           transcript: body.slice(0, -'Fine del file.\n'.length) };
}

// The heading of a work copied or saved, its time of saving apart: `name`,
// the page's `version`, `cycles` and the count.
function heading(name, version, cycles, count) {
  return ['raddoppio: il lavoro salvato dalla pagina', 'Formato: 1', `Nome:${name}`,
          `Pagina: raddoppio ${version}`, `Cicli: ${cycles}`, `Previsioni giuste: ${count}`];
}

// The time zone the browsers run in (see TZ below), as the saved work's
// time gives it.
const offset = process.env.TZ === 'Etc/GMT-14' ? '+14:00' : '-12:00';

// The page's version, as its foot gives it.
const version_of = (page) => page.evaluate(() => document.querySelector('footer').dataset.version);

// Waits for `file` to be downloaded whole, as `accept(bytes)` tells; returns
// its bytes and removes it.
async function downloaded(file, accept) {
  const deadline = Date.now() + 10_000;
  for (;;) {
    if (existsSync(file)) {
      const bytes = readFileSync(file);
      if (accept(bytes)) {
        rmSync(file);
        return bytes;
      }
    }
    if (Date.now() > deadline)
      assert.fail(`no whole ${file}; the folder holds ${readdirSync(dirname(file)).join(', ')}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Scrolls to the control that saves the workbook, as a reader does whom the
// transcript has taken past it, and presses it.
async function save_workbook(page) {
  await page.evaluate(() => document.getElementById('save-workbook').scrollIntoView());
  await page.click('#save-workbook');
}

// The workbook saved: its sheets' names, "Confronto"'s B and K, the B and K
// of the sheet of the last cycle, if any, and the cycles of "Cicli" as
// [number, B, K, first, second].
function workbook_data(bytes) {
  const book = read_workbook(bytes);
  const cells = (name, refs) => refs.map((ref) => book.sheet(name).cells[ref].value);
  const last = book.sheets.length === 3 ? book.sheets[1].name : null;
  const { number, b, k, printed_1, printed_2 } = cycle_columns;
  const rows = [...new Set(Object.keys(book.sheet('Cicli').cells).map((ref) => position(ref)[1]))]
    .filter((row) => row > 2);
  return {
    sheets: book.sheets.map((sheet) => sheet.name),
    confronto: cells('Confronto', [input_cells.b, input_cells.k]),
    last: last === null ? null : cells(last, [input_cells.b, input_cells.k]),
    cycles: rows.map((row) => cells('Cicli', [number, b, k, printed_1, printed_2]
      .map((column) => `${column}${row}`))),
  };
}

for (const engine of engine_names) {
  describe(`${engine}: handing out`, { concurrency: false, timeout: 300_000 }, () => {
    // Where the browser saves what it downloads.
    const downloads = mkdtempSync(join(tmpdir(), `raddoppio-downloads-${engine}-`));
    const session = browser_session(engine, { downloads });
    after(() => rmSync(downloads, { recursive: true, force: true }));
    const page_url = session.url;

    // Whether the page waits at the prompt `at` with the transcript `text`.
    const waits = (page, text, at) => until(page, waits_at, { text, name: names[at] },
                                            `the prompt ${at}, the field focused`);

    it('plays a link: one cycle to the end, from a web host and from a file', async () => {
      const expected = plan([{ at: 'B', type: '3 5 0\n' }]);
      for (const address of [page_url(), pathToFileURL(page_file).href]) {
        await on_page(session.browser, `${address}#input=3%205%200`, async (page) => {
          await until(page, ended, null, 'the end of the program');
          assert_same_text(await page.evaluate(transcript), expected.transcript, address);
          assert.equal(await page.evaluate(status_text), ending);
        });
      }
    });

    it('plays a link a line at each prompt, then hands over to the keyboard', async () => {
      await on_page(session.browser, `${page_url()}#input=3%205`, async (page) => {
        await play(page, [{ at: 'B', played: true, sent: '3 5\n' }, { at: 'C', type: '0\n' }]);
      });
      await on_page(session.browser, `${page_url()}#input=3%0A5%0A1%0D%0A2%0A4`, async (page) => {
        await play(page, [{ at: 'B', played: true, sent: '3\n' },
                          { at: 'K', played: true, sent: '5\n' },
                          { at: 'C', played: true, sent: '1\n' },
                          { at: 'B', played: true, sent: '2\n' },
                          { at: 'K', played: true, sent: '4\n' }, { at: 'C', type: '0\n' }]);
      });
    });

    it('takes the text of a link as input, never as markup', async () => {
      const markup = '<img src=x onerror=alert(1)><b>grassetto</b>&amp;';
      await on_page(session.browser, `${page_url()}#input=${encodeURIComponent(`${markup}\n1 4 0`)}`,
                    async (page) => {
                      await until(page, ended, null, 'the end of the program');
                      const expected = plan([{ at: 'B', type: `${markup}\n` },
                                             { at: 'B', type: '1 4 0\n' }]);
                      assert_same_text(await page.evaluate(transcript), expected.transcript,
                                       'transcript');
                      assert.equal(await page.evaluate(
                        () => document.querySelectorAll('main img, main b').length), 0);
                      assert.deepEqual(page.dialogs, []);
                    });
    });

    it('says why a link is not played, and starts as without one', async () => {
      for (const [fragment, message] of [['#input=1%0A%E2%82', messages.malformed],
                                         ['#input=4%', messages.malformed],
                                         [`#input=${'1%20'.repeat(33_000)}`, messages.too_long]]) {
        await on_page(session.browser, `${page_url()}${fragment}`, async (page) => {
          await note_says(page, message);
          await play(page, [{ at: 'B', type: '1 4 0\n' }]);
        });
      }
    });

    it('plays a link opened in the tab that shows the page, in a run of its own', async () => {
      await on_page(session.browser, page_url(), async (page) => {
        const first = await play(page, [{ at: 'B', type: '1\n' }], { to_the_end: false });
        await page.evaluate(() => {
          location.hash = '#input=3%205%200';
        });
        await until(page, () => document.getElementById('earlier-runs').textContent !== '' &&
                    document.getElementById('status').textContent !== '', null,
                    'the run ended, and the one of the link too');
        assert_same_text(await page.evaluate(
          () => document.getElementById('earlier-runs').textContent),
        `${first.transcript}\n${ending}`, 'the run the link ended');
        assert_same_text(await page.evaluate(transcript),
                         plan([{ at: 'B', type: '3 5 0\n' }]).transcript, 'the run of the link');
      });
    });

    it('copies the link of the replies typed in the run, which plays them again', async () => {
      let link;
      let shown;
      await on_page(session.browser, `${page_url()}#input=3`, async (page) => {
        await play(page, [{ at: 'B', played: true, sent: '3\n' }, { at: 'K', type: '5\n' },
                          { at: 'C', type: '1\n' }, { at: 'B', type: '+2\n' },
                          { at: 'K', type: 'é\n' }, { at: 'K', type: '4\n' }],
                   { to_the_end: false });
        await page.click('#copy-link');
        await note_says(page, 'Link copiato: apre la pagina e ripete le risposte di questa ' +
                              'esecuzione.');
        link = await clipboard_text(page);
        shown = await page.evaluate(transcript);
      });
      assert.equal(link, `${page_url()}#input=3%0A5%0A1%0A%2B2%0A%C3%A9%0A4`);
      await on_page(session.browser, link, async (page) => {
        await waits(page, shown, 'C');
      });
      // From a file, the link opens the page on this computer alone, and says so.
      await on_page(session.browser, `${pathToFileURL(page_file).href}#input=3`, async (page) => {
        await play(page, [{ at: 'B', played: true, sent: '3\n' }], { to_the_end: false });
        await page.click('#copy-link');
        await note_says(page, 'Link copiato: apre la pagina e ripete le risposte di questa ' +
                              'esecuzione. Attenzione: la pagina è aperta da un file, e il link la ' +
                              'apre solo su questo computer.');
      });
    });

    it('copies and saves the transcript as shown, earlier runs kept', async () => {
      await on_page(session.browser, page_url(), async (page) => {
        const first = await play(page, [{ at: 'B', type: '1\n' }, { at: 'K', type: '4\n' },
                                         { at: 'C', type: '0\n' }]);
        await page.click('#restart');
        const second = await play(page, [{ at: 'B', type: 'perché?\n' },
                                          { at: 'B', type: '2 4\n' }, { at: 'C', end: 'ctrl-d' }]);
        const shown = await page.evaluate(() => ({
          earlier: document.getElementById('earlier-runs').textContent,
          now: document.getElementById('transcript').textContent,
          status: document.getElementById('status').textContent,
        }));
        assert_same_text(shown.earlier, `${first.transcript}${ending}`, 'the earlier run');
        assert_same_text(shown.now, second.transcript, 'the run shown');
        const expected = `${first.transcript}${ending}\n\n${second.transcript}${ending}\n`;
        const version = await version_of(page);

        await page.click('#copy');
        await note_says(page, 'Trascrizione copiata.');
        const copied = work_parts(await clipboard_text(page));
        assert_same_text(copied.transcript, expected, 'the transcript copied');
        assert.deepEqual([copied.head.filter((_, i) => i !== 3), copied.record],
                         [heading('', version, 2, '0 su 0'), ['Nessuna.']]);
        assert.match(copied.head[3], new RegExp(`^Salvato: ${today()}T\\d\\d:\\d\\d:\\d\\d` +
                                                `\\${offset}$`));

        await page.click('#save');
        const file = join(downloads, todays_file());
        const saved = await downloaded(file, (bytes) => bytes.toString('utf8')
          .endsWith('Fine del file.\n'));
        const text = saved.toString('utf8');
        assert.deepEqual(saved, Buffer.from(text, 'utf8'), 'UTF-8');
        assert.ok(!text.includes('\r'), 'LF alone');
        assert_same_text(work_parts(text).transcript, expected, 'the transcript saved');
        await note_says(page, `Trascrizione salvata come ${todays_file()}.`);
      });
    });

    it('names what it saves after the day it is saved and the student, and saves who, when, ' +
       'and the predictions before the transcript', async () => {
      await on_page(session.browser, `${page_url()}#prevedi=1`, async (page) => {
        const played = plan([{ at: 'B', type: '1\n' }, { at: 'K', type: '4\n' }]);
        await until(page, waits_at, { text: prompts.B, name: names.B }, 'the first prompt');
        // The name typed: the focus goes back to the reply field by a click.
        await page.click('#student-name');
        await page.type('  Nicolò  D\'Angelo ');
        await page.click('#transcript');
        await page.type('1\n');
        await until(page, waits_at, { text: played.steps[1].before, name: names.K }, 'K');
        await page.type('4\n');
        await until(page, () => !document.getElementById('prediction').hidden, null,
                    'the questions');
        await page.type('8\n8\n');
        await until(page, (text) => document.getElementById('transcript').textContent === text,
                    played.transcript, 'the results');
        await page.type('0\n');
        await until(page, ended, null, 'the end of the program');
        const expected = {
          head: heading(' Nicolò D\'Angelo', await version_of(page), 1, '1 su 2'),
          record: ['Ciclo 1 (B = 1, K = 4): Istruzione 1: prevista 8, stampata 8, giusta; ' +
                   'Istruzione 2: prevista 8, stampata 14, sbagliata.'],
          transcript: `${await page.evaluate(transcript)}${ending}\n`,
        };
        const without_time = ({ head, record, transcript: text }) =>
          ({ head: head.filter((_, i) => i !== 3), record, transcript: text });
        await page.click('#copy');
        await note_says(page, 'Trascrizione copiata.');
        assert.deepEqual(without_time(work_parts(await clipboard_text(page))), expected);
        // A new run keeps the name.
        await page.click('#restart');
        await until(page, waits_at, { text: prompts.B, name: names.B }, 'the new run');
        assert.equal(await page.evaluate(() => document.getElementById('student-name').value),
                     '  Nicolò  D\'Angelo ');
        // The page's clock a day on, as when a page left open since yesterday saves.
        await page.evaluate(() => {
          const day = 86_400_000;
          const real = Date;
          window.Date = class extends real {
            constructor(...time) {
              super(...(time.length === 0 ? [real.now() + day] : time));
            }

            static now() {
              return real.now() + day;
            }
          };
        });
        await page.click('#save');
        const name = todays_file('txt', 1, 'Nicolo-D-Angelo');
        const saved = work_parts((await downloaded(join(downloads, name), (bytes) =>
          bytes.toString('utf8').endsWith('Fine del file.\n'))).toString('utf8'));
        assert.deepEqual(without_time(saved), { ...expected, transcript: `${expected.transcript}` +
                         `\n${prompts.B}\n` }, 'the earlier run and the new one');
        assert.match(saved.head[3], new RegExp(`^Salvato: ${today(1)}T\\d\\d:\\d\\d:\\d\\d` +
                                               `\\${offset}$`));
        await note_says(page, `Trascrizione salvata come ${name}.`);
        if (engine === 'chromium') { // the one engine here whose print media can be asked for
          await page.page.emulateMediaType('print');
          assert.deepEqual(await page.evaluate(() => {
            const name = document.getElementById('print-name');
            return [getComputedStyle(name).display, name.textContent,
                    name.getBoundingClientRect().top < document.getElementById('terminal')
                      .getBoundingClientRect().top];
          }), ['block', 'Nome: Nicolò D\'Angelo', true]);
          await page.page.emulateMediaType(null);
        }
      });
    });

    it('saves the workbook: 1 and 4 before a cycle ends, then the cycles shown', async () => {
      const workbook = join(downloads, todays_file('xlsx'));
      const whole = (bytes) => bytes.length > 22 && bytes.readUInt32LE(bytes.length - 22) ===
        0x06054b50;
      const cycles = [[3, 5], [1073741824, 3], [-2147483648, -1], [2147483647, 2147483647]];
      const input = cycles.map(([b, k]) => `${b} ${k}`).join(' 1\n');
      const printed = [...through_a_pipe(`${input} 0\n`).output
        .matchAll(/Istruzione [12]: (-?[0-9]+)/g)].map((m) => Number(m[1]));
      for (const address of [page_url(), pathToFileURL(page_file).href]) {
        await on_page(session.browser, address, async (page) => {
          await play(page, [{ at: 'B', type: '3\n' }], { to_the_end: false });
          await save_workbook(page);
          assert.deepEqual(workbook_data(await downloaded(workbook, whole)),
                           { sheets: ['Confronto', 'Cicli'], confronto: [1, 4], last: null,
                             cycles: [] }, `no cycle ended, from ${address}`);
          await note_says(page, `Foglio di calcolo salvato come ${todays_file('xlsx')}, ` +
                                'senza cicli.');
          await page.evaluate(() => document.getElementById('reply').focus());
          await play(page, [{ at: 'B', type: '3\n', played: true }, { at: 'K', type: '5\n' },
                            { at: 'C', type: '1\n' },
                            { at: 'B', paste: `${input.slice(input.indexOf('\n') + 1)}\n` }],
                     { to_the_end: false });
          await save_workbook(page);
          assert.deepEqual(workbook_data(await downloaded(workbook, whole)), {
            sheets: ['Confronto', 'Ciclo 4', 'Cicli'], confronto: [1, 4],
            last: [2147483647, 2147483647],
            cycles: cycles.map(([b, k], i) => [i + 1, b, k, printed[2 * i], printed[2 * i + 1]]),
          }, `the cycles, from ${address}`);
          await note_says(page, `Foglio di calcolo salvato come ${todays_file('xlsx')}, ` +
                                'con 4 cicli.');
        });
      }
    });

    it('copies from a web host and from a file, and by the copy command where the ' +
       'Clipboard API refuses', async () => {
      let reply = 0; // another each time, so that a copy that fails leaves another text
      for (const address of [page_url(), pathToFileURL(page_file).href]) {
        for (const refused of [false, true]) {
          ++reply;
          await on_page(session.browser, address, async (page) => {
            await play(page, [{ at: 'B', type: `${reply}\n` }], { to_the_end: false });
            if (refused) {
              await page.evaluate(() => {
                navigator.clipboard.writeText = () => Promise.reject(new Error('not allowed'));
              });
            }
            await page.click('#copy');
            await note_says(page, 'Trascrizione copiata.');
            assert_same_text(work_parts(await clipboard_text(page)).transcript,
                             `${prompts.B}${reply}\n${prompts.K}\n`,
                             `the text copied from ${address}${refused ? ', refused' : ''}`);
            // A copy of a selection afterwards copies the selection: the
            // page's way round a refusal does not stay on.
            await page.evaluate(() => {
              window.seen = null;
              addEventListener('copy', (event) => {
                window.seen = [event.defaultPrevented, event.clipboardData.getData('text/plain')];
              });
              document.activeElement.blur();
              getSelection().selectAllChildren(document.querySelector('.lead'));
            });
            await page.ctrl('c');
            await until(page, () => window.seen !== null, null, 'the copy of the selection');
            assert.deepEqual(await page.evaluate(() => window.seen), [false, ''],
                             'the copy of a selection taken over');
          });
        }
      }
    });

    it('copies the transcript once with Ctrl-A and Ctrl-C, without what is told aloud',
       async () => {
         await on_page(session.browser, page_url(), async (page) => {
           await play(page, [{ at: 'B', paste: '1 4 1\n'.repeat(30) + '1 4 0\n' }]);
           assert.ok((await page.evaluate(
             () => document.getElementById('announcer').textContent)).includes('omesse'),
           'the live region holds the last lines');
           await page.evaluate(() => document.activeElement.blur());
           await page.ctrl('a');
           await page.ctrl('c');
           const copied = await clipboard_text(page);
           const shown = await page.evaluate(transcript);
           assert.ok(copied.includes(shown.trim()), 'the transcript is not in the copy');
           assert.equal(copied.split('Istruzione 2:').length, shown.split('Istruzione 2:').length,
                        'lines copied twice');
           assert.ok(!copied.includes('omesse'), 'the live region was copied');
         });
       });

    if (engine !== 'webkit') { // WebKitWebDriver cannot print
      it('prints only the last run when asked', async () => {
        await on_page(session.browser, page_url(), async (page) => {
          await play(page, [{ at: 'B', paste: `${'1 4 1\n'.repeat(299)}1 4 0\n` }]);
          await page.click('#restart');
          await play(page, [{ at: 'B', type: '1 4 0\n' }]);
          const all = pdf_pages(Buffer.from(await page.page.pdf({ format: 'A4' })));
          await page.click('#print-last');
          const last = pdf_pages(Buffer.from(await page.page.pdf({ format: 'A4' })));
          console.log(`${engine}: 300 cycles and one more printed on ${all} pages; the last ` +
                      `run alone on ${last}`);
          assert.equal(last, 1);
          assert.ok(all > 20, `${all} pages`);
        });
      });
    }
  });
}
