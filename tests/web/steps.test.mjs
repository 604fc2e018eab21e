// The step view in each of the three browser engines: the cycles of a run as
// the program made them, stepped through with the keyboard, the table of
// cycles, replies refused said next to the reply field, a long paste, and
// axe-core with the view open, light and dark, wide and 360 px wide.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { browser_session, on_page, until } from './support/dialogue.mjs';
import { engine_names, launch } from './support/engines.mjs';
import { screenshots } from './support/paths.mjs';
import { plan, prompts } from './support/transcripts.mjs';

const axe_source = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'),
                                'utf8');

// Whether the transcript ends with `text` and the reply field has the focus.
function waits_after(text) {
  return document.getElementById('transcript').textContent.endsWith(text) &&
         document.activeElement === document.getElementById('reply');
}

// Types each of `replies` once the prompt it answers is shown (B, K or C,
// in the order of the dialogue).
async function answer(page, replies) {
  const order = [prompts.B, prompts.K, prompts.C];
  for (const [i, reply] of replies.entries()) {
    await until(page, waits_after, order[i % 3], `the prompt for reply ${i + 1}`);
    await page.type(`${reply}\n`);
  }
}

async function open_steps(page) {
  await page.evaluate(() => {
    document.getElementById('steps').open = true;
  });
  await until(page, () => !document.getElementById('cycle-view').hidden, null, 'a cycle shown');
}

// What the view shows, as text.
function shown() {
  const text = (id) => document.getElementById(id).textContent;
  const rows = (id) => [...document.getElementById(id).tBodies[0].rows].map(
    (row) => [...row.cells].map((cell) => cell.textContent));
  return {
    title: text('cycle-title'),
    instructions: [...document.querySelectorAll('#cycle-instructions dd')]
      .map((line) => line.textContent),
    cells: rows('cells'),
    expression: text('expression'),
    marked: [...document.querySelectorAll('#expression mark')].map((mark) => mark.textContent),
    steps: [...document.querySelectorAll('#step-list li')].map((item) => item.textContent),
    current: [...document.querySelectorAll('#step-list li')]
      .findIndex((item) => item.getAttribute('aria-current') === 'step'),
    what_ifs: [...document.querySelectorAll('#what-ifs li')].map((item) => item.textContent),
    cycles: rows('cycles'),
    note: document.getElementById('cycles-note').hidden ? null : text('cycles-note'),
    told: text('step-told'),
  };
}

mkdirSync(screenshots, { recursive: true });

for (const engine of engine_names) {
  describe(`${engine}: the step view`, { concurrency: false, timeout: 300_000 }, () => {
    const session = browser_session(engine);
    const page_url = session.url;

    it('shows each cycle as the program made it, and any cycle from the table', async () => {
      await on_page(session.browser, page_url(), async (page) => {
        await answer(page, ['3', '5', '1', '1', '4', '1', '1073741824', '2']);
        await until(page, waits_after, prompts.C, 'the third continue question');
        await open_steps(page);
        const last = await page.evaluate(shown);
        assert.equal(last.title, 'Ciclo 3: B = 1073741824, K = 2');
        assert.deepEqual(last.instructions, [
          'c(&B) × K = −2147483648 × 2 = 0',
          'c(&B) + (K − 1) × c(&B) = −2147483648 + 1 × 0 = −2147483648']);
        assert.deepEqual(last.what_ifs, [
          'Se le due chiamate dell’istruzione 2 fossero fatte nell’altro ordine (prima quella ' +
          'a destra): 0 + 1 × −2147483648 = −2147483648.',
          'Se c restituisse il doppio senza cambiare B: istruzione 1 = −2147483648 × 2 = 0; ' +
          'istruzione 2 = −2147483648 + 1 × −2147483648 = 0.']);
        assert.deepEqual(last.cycles, [['1', '3', '5', '30', '54'], ['2', '1', '4', '8', '14'],
                                       ['3', '1073741824', '2', '0', '−2147483648']]);
        assert.equal(last.note, null);
        const b_address = last.cells[2][1];
        assert.match(b_address, /^0x[0-9a-f]+$/);

        await page.click('#cycles button[data-cycle="1"]');
        const first = await page.evaluate(shown);
        assert.equal(first.title, 'Ciclo 1: B = 3, K = 5');
        assert.deepEqual(first.instructions, ['c(&B) × K = 6 × 5 = 30',
                                              'c(&B) + (K − 1) × c(&B) = 6 + 4 × 12 = 54']);
        assert.deepEqual(first.what_ifs.map((line) => line.match(/(\d+ \+ .*|\d+ × .*)\./)[1]),
                         ['12 + 4 × 6 = 36', '6 × 5 = 30; istruzione 2 = 6 + 4 × 6 = 30']);
        assert.equal(first.cells[2][1], b_address, 'B is the same cell in every cycle');
        assert.deepEqual(first.steps, [
          'Letta la risposta per B: number1 = 3.',
          'Letta la risposta per K: number2 = 5.',
          'Istruzione 1: B = number1, quindi B vale 3.',
          `Istruzione 1, c(&B): legge 3 in B (${b_address}), vi scrive 6 e restituisce 6.`,
          'Istruzione 1: 6 × 5 = 30, stampato.',
          'Istruzione 2: B = number1, quindi B torna a 3.',
          `Istruzione 2, prima c(&B): legge 3 in B (${b_address}), vi scrive 6 e restituisce 6.`,
          `Istruzione 2, seconda c(&B): legge 6 in B (${b_address}), il valore lasciato dalla ` +
          'prima chiamata, vi scrive 12 e restituisce 12.',
          'Istruzione 2: 6 + 4 × 12 = 54, stampato.',
          'Letta la risposta 1 a «Continuo»: un altro ciclo.']);
        assert.equal(first.current, 0);
        assert.equal(await page.evaluate(() => document.activeElement?.id), 'step-next');
      });
    });

    it('steps through a cycle with the keyboard, and tells each step once', async () => {
      await on_page(session.browser, page_url(), async (page) => {
        await answer(page, ['1', '4']);
        await until(page, waits_after, prompts.C, 'the continue question');
        await open_steps(page);
        await page.evaluate(() => document.getElementById('step-next').focus());
        const b_cell = (view) => view.cells[2].slice(2).join('');
        const seen = [];
        for (let i = 0; i < 9; ++i) {
          const view = await page.evaluate(shown);
          seen.push([view.current, b_cell(view), view.marked.join('')]);
          await page.key('ArrowRight');
        }
        assert.deepEqual(seen, [
          [0, '–', ''], [1, '–', ''], [2, '1', ''], [3, '2 (era 1)', 'c(&B) → 2'],
          [4, '2', ''],
          [5, '1 (era 2)', ''], [6, '2 (era 1)', 'c(&B) → 2'], [7, '4 (era 2)', 'c(&B) → 4'],
          [8, '4', '']]);
        const at_end = await page.evaluate(shown);
        assert.equal(at_end.current, 8, 'moved past the last step');
        assert.equal(at_end.expression, 'Istruzione 2: 2 + 3 × 4 = 14');
        assert.equal(at_end.told, 'Passo 9 di 9. Istruzione 2: 2 + 3 × 4 = 14, stampato.');
        assert.equal(await page.evaluate(
          () => document.getElementById('step-next').getAttribute('aria-disabled')), 'true');
        assert.equal(await page.evaluate(() => document.activeElement?.id), 'step-next',
                     'the focus left the control');
        await page.key('Home');
        assert.equal((await page.evaluate(shown)).current, 0);
        await page.key('End');
        await page.key('ArrowLeft');
        const back = await page.evaluate(shown);
        assert.equal(back.current, 7);
        assert.match(back.told, /^Passo 8 di 9\. Istruzione 2, seconda c\(&B\): legge 2 /);
        assert.equal(await page.evaluate(
          () => document.getElementById('step-told').getAttribute('aria-live')), 'polite');
      });
    });

    it('says next to the reply field that a reply was refused, and not in the transcript',
       async () => {
         await on_page(session.browser, page_url(), async (page) => {
           await until(page, waits_after, prompts.B, 'the first prompt');
           await page.type('abc\n');
           const refusal = () => {
             const note = document.getElementById('refusal');
             return note.hidden ? null : note.textContent;
           };
           await until(page, () => !document.getElementById('refusal').hidden, null,
                       'the note of the refusal');
           assert.equal(await page.evaluate(refusal),
                        '«abc» non è un numero intero: la domanda si ripete.');
           await until(page, () => document.getElementById('announcer').textContent
             .startsWith('«abc»'), null, 'the refusal told with the next prompt');
           await page.type('3\n');
           assert.equal(await page.evaluate(refusal), null, 'the note stays after a new reply');
           await until(page, waits_after, prompts.K, 'the K prompt');
           await page.type('2147483648\n');
           await until(page, () => !document.getElementById('refusal').hidden, null,
                       'the note of the second refusal');
           assert.equal(await page.evaluate(refusal), '«2147483648» è fuori dagli interi da ' +
                        '−2147483648 a 2147483647: la domanda si ripete.');
           await page.type('5\n0\n');
           await until(page, () => document.getElementById('status').textContent !== '',
                       null, 'the end of the program');
           const { transcript } = plan([
             { at: 'B', type: 'abc\n' }, { at: 'B', type: '3\n' },
             { at: 'K', type: '2147483648\n' }, { at: 'K', type: '5\n' },
             { at: 'C', type: '0\n' }]);
           assert.equal(await page.evaluate(
             () => document.getElementById('transcript').textContent), transcript,
           'the transcript is not what a terminal shows');
           await open_steps(page);
           assert.deepEqual((await page.evaluate(shown)).cycles, [['1', '3', '5', '30', '54']]);
         });
       });

    it('keeps the last 1,000 cycles of a long paste, and says which', async () => {
      await on_page(session.browser, page_url(), async (page) => {
        await until(page, waits_after, prompts.B, 'the first prompt');
        await page.evaluate(() => {
          document.getElementById('steps').open = true; // open before any cycle
        });
        await page.paste(`${'1 4 1\n'.repeat(1499)}2 4 0\n`);
        await until(page, () => document.getElementById('status').textContent !== '',
                    null, 'the end of the program', 60_000);
        await until(page, () => !document.getElementById('cycle-view').hidden, null,
                    'a cycle shown');
        const view = await page.evaluate(shown);
        assert.equal(view.title, 'Ciclo 1500: B = 2, K = 4');
        const rows = (cycles) => [cycles.length, cycles[0][0], cycles.at(-1)[0]];
        assert.deepEqual(rows(view.cycles), [100, '1401', '1500'], 'the last page');
        assert.deepEqual(view.cycles.at(-1), ['1500', '2', '4', '16', '28']);
        assert.equal(view.note, 'Sono tenuti gli ultimi 1000 cicli, dal 501 al 1500; i 500 ' +
                                'prima non sono più mostrati. La tabella mostra i cicli dal ' +
                                '1401 al 1500.');
        const disabled = () => ['cycles-earlier', 'cycles-later'].map(
          (id) => document.getElementById(id).getAttribute('aria-disabled'));
        assert.deepEqual(await page.evaluate(disabled), ['false', 'true']);
        await page.evaluate(() => document.getElementById('cycles-earlier').focus());
        await page.key('Enter');
        assert.deepEqual(rows((await page.evaluate(shown)).cycles), [100, '1301', '1400']);
        for (let i = 0; i < 9; ++i)
          await page.key('Enter');
        const first = await page.evaluate(shown);
        assert.deepEqual(rows(first.cycles), [100, '501', '600'], 'the first page kept');
        assert.match(first.note, /La tabella mostra i cicli dal 501 al 600\.$/);
        assert.deepEqual(await page.evaluate(disabled), ['true', 'false']);
        assert.equal(await page.evaluate(() => document.activeElement?.id), 'cycles-earlier');
        await page.evaluate(() => document.querySelector('#cycles button[data-cycle="555"]').click());
        assert.equal((await page.evaluate(shown)).title, 'Ciclo 555: B = 1, K = 4');
      });
    });

    for (const scheme of ['light', 'dark']) {
      for (const width of [1024, 360]) {
        it(`${scheme}, ${width} px: fits, axe-core finds nothing with the view open`, async () => {
          const themed = scheme === 'light' ? session.browser
                                            : await launch(engine, { dark: true });
          try {
            await on_page(themed, page_url(), async (page) => {
              await answer(page, ['3', '5', '1', '1', '4']);
              await until(page, waits_after, prompts.C, 'the second continue question');
              await open_steps(page);
              await page.evaluate(() => {
                for (let i = 0; i < 6; ++i)
                  document.getElementById('step-next').click();
              });
              assert.equal(await page.evaluate(
                () => document.documentElement.scrollWidth <= innerWidth), true,
              'the page is wider than the window');
              const small = await page.evaluate(() => [...document.querySelectorAll(
                '#steps button')].filter((b) => {
                const box = b.getBoundingClientRect();
                return b.getClientRects().length > 0 && (box.width < 24 || box.height < 24);
              }).map((b) => b.id || b.textContent));
              assert.deepEqual(small, [], 'targets smaller than 24 px');
              await page.run_script(axe_source);
              const violations = await page.evaluate(async () => {
                const result = await window.axe.run(document, { runOnly: { type: 'tag', values: [
                  'wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'] } });
                return result.violations.map(
                  (v) => `${v.id}: ${v.nodes.map((n) => n.target).join(', ')}`);
              });
              assert.deepEqual(violations, []);
              await page.evaluate(() => document.getElementById('steps').scrollIntoView());
              await page.screenshot(join(screenshots, `steps-${engine}-${scheme}-${width}.png`));
            }, { width, height: 740 });
          } finally {
            if (themed !== session.browser)
              await themed.close();
          }
        });
      }
    }
  });
}
