// The page in each of the three browser engines: the dialogue as at a
// terminal, pasting, markup typed as a reply, no network request, axe-core,
// a new run, and screenshots, in light and in dark, wide and 360 px wide.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';

import { engine_names, launch } from './support/engines.mjs';
import { page_file, screenshots } from './support/paths.mjs';
import { start_server } from './support/server.mjs';
import { plan, prompts } from './support/transcripts.mjs';

const axe_source = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'),
                                'utf8');

// The accessible name each prompt gives the reply field.
const names = {
  B: "Inserisci il valore dell'intero B, esclusivamente (1) per confronto con algoritmo " +
     'foglio excel:',
  K: "Inserisci il valore dell'intero K, preferibilmente (4):",
  C: 'Continuo (0 to exit and 1 to continue)?',
};

// Polls `fn(arg)` in the page until it is true, for at most `ms`.
async function until(page, fn, arg, what, ms = 10_000) {
  const deadline = Date.now() + ms;
  for (;;) {
    if (await page.evaluate(fn, arg))
      return;
    if (Date.now() > deadline)
      assert.fail(`still waiting, after ${ms} ms, for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

function transcript() {
  return document.querySelector('[role=log]').textContent;
}

function status_text() {
  return document.querySelector('[role=status]').textContent;
}

// Whether the page waits for a reply at `expected.text`: the transcript is
// that, and the reply field has the focus and the prompt's name. (The
// label is looked up by its `for`: reading the field's `labels` from a
// WebDriver script now and then crashes WebKitGTK 2.50's web process.)
function waits_at(expected) {
  const field = document.getElementById('reply');
  return document.querySelector('[role=log]').textContent === expected.text &&
         document.activeElement === field &&
         document.querySelector('label[for=reply]').textContent === expected.name;
}

function ended() {
  return document.querySelector('[role=status]').textContent !== '';
}

// Compares two texts that may be long by size and the first difference.
function assert_same_text(actual, expected, what) {
  if (actual === expected)
    return;
  let at = 0;
  while (at < actual.length && actual[at] === expected[at])
    ++at;
  assert.fail(`${what}: ${actual.length} characters, expected ${expected.length}; first ` +
              `difference at ${at}: ${JSON.stringify(actual.slice(at, at + 60))} where ` +
              `${JSON.stringify(expected.slice(at, at + 60))} was expected`);
}

// Plays `steps` (see plan()) at the page and checks the transcript and the
// exit status at the end.
async function play(page, steps) {
  const expected = plan(steps);
  for (const step of expected.steps) {
    await until(page, waits_at, { text: step.before, name: names[step.at] },
                `the prompt ${step.at}, the reply field focused and named after it`);
    if (step.type !== undefined)
      await page.type(step.type);
    else if (step.paste !== undefined)
      await page.paste(step.paste);
    else if (step.end === 'control') {
      await page.key('Tab'); // from the reply field to the control that ends input
      await page.key('Enter');
    } else
      await page.ctrl('d');
  }
  await until(page, ended, null, 'the end of the program', 30_000);
  assert_same_text(await page.evaluate(transcript), expected.transcript, 'transcript');
  assert.equal(await page.evaluate(status_text),
               `Programma terminato, stato di uscita: ${expected.status}`);
}

// Opens `url` in `browser`, runs `body` on the page, and closes it.
async function on_page(browser, url, body, options) {
  const page = await browser.open(url, options);
  try {
    await body(page);
  } finally {
    await page.close();
  }
}

const dialogues = {
  one_four_zero: [{ at: 'B', type: '1\n' }, { at: 'K', type: '4\n' }, { at: 'C', type: '0\n' }],
  typed_ahead_on_one_line: [{ at: 'B', type: '1 4 0\n' }],
  two_cycles: [{ at: 'B', type: '1\n' }, { at: 'K', type: '4\n' }, { at: 'C', type: '1\n' },
               { at: 'B', type: '2\n' }, { at: 'K', type: '4\n' }, { at: 'C', type: '0\n' }],
  rejected_replies: [
    { at: 'B', type: 'abc\n' }, { at: 'B', type: '1\n' }, { at: 'K', type: 'x\n' },
    { at: 'K', type: '4\n' }, { at: 'C', type: 'yes\n' }, { at: 'C', type: '1\n' },
    { at: 'B', type: '2147483648\n' }, { at: 'B', type: '-5 2\n' }, { at: 'C', type: '0\n' }],
  wrap_around: [{ at: 'B', type: '1073741824\n' }, { at: 'K', type: '2\n' },
                { at: 'C', type: '0\n' }],
  ctrl_d_at_B: [{ at: 'B', end: 'ctrl-d' }],
  ctrl_d_at_K: [{ at: 'B', type: '1\n' }, { at: 'K', end: 'ctrl-d' }],
  ctrl_d_at_C: [{ at: 'B', type: '1\n' }, { at: 'K', type: '4\n' }, { at: 'C', end: 'ctrl-d' }],
};

mkdirSync(screenshots, { recursive: true });

for (const engine of engine_names) {
  describe(engine, { concurrency: false, timeout: 300_000 }, () => {
    let server;
    let browser;
    before(async () => {
      server = await start_server();
      browser = await launch(engine);
    });
    after(async () => {
      await browser?.close();
      await server?.close();
    });

    const page_url = () => `${server.origin}/raddoppio.html`;

    for (const [name, steps] of Object.entries(dialogues)) {
      it(`dialogue: ${name}`, async () => {
        await on_page(browser, page_url(), async (page) => {
          await play(page, steps);
        });
      });
    }

    it('works opened from a file', async () => {
      await on_page(browser, pathToFileURL(page_file).href, async (page) => {
        await play(page, dialogues.one_four_zero);
      });
    });

    it('pasted lines are sent as lines', async () => {
      await on_page(browser, page_url(), async (page) => {
        const lines = '1 4 1\n'.repeat(200) + '5 4 0\n';
        await play(page, [{ at: 'B', paste: lines }]);
      });
    });

    it('ends input from its control and starts a new run, by keyboard alone', async () => {
      await on_page(browser, page_url(), async (page) => {
        await play(page, [{ at: 'B', type: '1\n' }, { at: 'K', end: 'control' }]);
        await until(page, () => document.activeElement?.id === 'restart', null,
                    'the focus on the control that starts a new run');
        await page.key('Enter');
        await play(page, dialogues.two_cycles);
      });
    });

    it('shows markup typed as a reply as text', async () => {
      await on_page(browser, page_url(), async (page) => {
        await page.evaluate(() => {
          window.alert = () => {
            window.raddoppio_alerted = true;
          };
      });
      const markup = '<img src=x onerror=alert(1)><b>grassetto</b>';
      await play(page, [{ at: 'B', type: `${markup}\n` }, { at: 'B', end: 'ctrl-d' }]);
      assert.ok((await page.evaluate(transcript)).includes(markup));
      assert.equal(await page.evaluate(() => document.querySelectorAll('img, b').length), 0);
      assert.equal(await page.evaluate(() => window.raddoppio_alerted === true), false);
      assert.deepEqual(page.dialogs, []);
      });
    });

    it('makes no network request', async () => {
      const first = server.requests.length;
      await on_page(browser, page_url(), async (page) => {
        await play(page, dialogues.two_cycles);
        assert.deepEqual(server.requests.slice(first), ['GET /raddoppio.html']);
        if (page.requests !== null) // every origin, as the driver saw it
          assert.deepEqual(page.requests.filter((url) => !url.startsWith('data:')), [page_url()]);
        const resources = await page.evaluate(
          () => performance.getEntriesByType('resource').map((e) => e.name));
        assert.deepEqual(resources, []);
      });
    });

    for (const scheme of ['light', 'dark']) {
      describe(scheme, () => {
        let themed;
        before(async () => {
          themed = scheme === 'light' ? browser : await launch(engine, { dark: true });
        });
        after(async () => {
          if (themed !== browser)
            await themed?.close();
        });

        for (const width of [1024, 360]) {
          it(`at ${width} px: axe-core finds no violation; screenshot`, async () => {
            await on_page(themed, page_url(), async (page) => {
              const dark = await page.evaluate(
                () => matchMedia('(prefers-color-scheme: dark)').matches);
              assert.equal(dark, scheme === 'dark');
              assert.equal(await page.evaluate(() => innerWidth), width);
              await until(page, waits_at, { text: prompts.B, name: names.B }, 'the first prompt');
              await page.type('1\n4\n');
              await until(page, (c) => document.querySelector('[role=log]').textContent.endsWith(c),
                          prompts.C, 'the continue question');
              const fits = await page.evaluate(
                () => document.documentElement.scrollWidth <= innerWidth);
              assert.equal(fits, true, 'the page is wider than the window');
              await page.run_script(axe_source);
              const waiting = await page.evaluate(axe_violations);
              await page.screenshot(join(screenshots, `${engine}-${scheme}-${width}.png`));
              await page.type('0\n');
              await until(page, ended, null, 'the end of the program');
              const finished = await page.evaluate(axe_violations);
              assert.deepEqual([...waiting, ...finished], []);
            }, { width, height: 740 });
          });
        }
      });
    }
  });
}

// What axe-core finds against WCAG 2.1 A and AA, one line a violation.
async function axe_violations() {
  const result = await window.axe.run(document, {
    runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
  });
  return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(', ')}`);
}
