// The step view in each of the three browser engines, as a student meets it:
// the cycles of a run as the program made them, found where the view was
// opened, stepped through with the keys in the cycle shown, with the list
// and the marks, and with a pointer at the same place, the controls never
// moving; the picture of memory at each step; replies refused and
// wrap-around shown where they happen; the table of cycles, and the cycle
// a reader keeps; a new run; a long paste; the view failing while the
// dialogue goes on; print; and axe-core with the view open, light and
// dark, wide and 360 px wide.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { browser_session, in_view, on_page, until } from './support/dialogue.mjs';
import { engine_names, launch } from './support/engines.mjs';
import { page_around } from './support/fixture_pages.mjs';
import { accented_program_file, screenshots } from './support/paths.mjs';
import { start_server } from './support/server.mjs';
import { plan, prompts } from './support/transcripts.mjs';

const axe_source = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'),
                                'utf8');

// Whether the transcript ends with `text` and the reply field has the focus.
function waits_after(text) {
  return document.getElementById('transcript').textContent.endsWith(text) &&
         document.activeElement === document.getElementById('reply');
}

// Types each of `replies` once the prompt it answers is shown (B, K or C,
// in the order of the dialogue), in a dialogue that has had `before`
// replies.
async function answer(page, replies, before = 0) {
  const order = [prompts.B, prompts.K, prompts.C];
  for (const [i, reply] of replies.entries()) {
    await until(page, waits_after, order[(before + i) % 3], `the prompt for reply ${i + 1}`);
    await page.type(`${reply}\n`);
  }
}

async function open_steps(page) {
  await page.evaluate(() => {
    document.getElementById('steps').open = true;
  });
  await until(page, () => !document.getElementById('cycle-view').hidden, null, 'a cycle shown');
}

// Where the element `selector` names is in the window, from its top.
function top_of(selector) {
  return document.querySelector(selector).getBoundingClientRect().top;
}

// Whether the step's sentence and the control to go on are both in the window.
function step_and_control_in_view() {
  return ['step-now', 'step-next'].every((id) => {
    const box = document.getElementById(id).getBoundingClientRect();
    return box.height > 0 && box.top >= 0 && box.bottom <= innerHeight;
  });
}

const two_frames = () => new Promise((resolve) =>
  requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))));

// What the view shows, as text. A step of the list is its text for the
// eye (a screen reader has it said in words, apart).
function shown() {
  const text = (id) => document.getElementById(id).textContent;
  const rows = (id) => [...document.getElementById(id).tBodies[0].rows].map(
    (row) => [...row.cells].map((cell) => cell.textContent));
  const eye = (item) => item.querySelector('[aria-hidden="true"]')?.textContent ?? item.textContent;
  const items = [...document.querySelectorAll('#step-list li')];
  // The picture's cells: name, address, value, and the value replaced.
  const cells = [...document.querySelectorAll('#picture .cell')].map((row) => {
    const [name, address, value, was] = ['.cell-name', '.cell-address', '.value', '.was']
      .map((part) => row.querySelector(part).textContent);
    return [name, address, was === '' ? value : `${value} (era ${was})`];
  });
  const call = document.querySelector('#picture .call');
  return {
    title: text('cycle-title'),
    instructions: [...document.querySelectorAll('#cycle-instructions dd')]
      .map((line) => line.textContent),
    cells,
    call: call.classList.contains('off') ? null : call.querySelector('.pointer').textContent,
    picture: document.querySelector('#picture svg').getAttribute('aria-label'),
    expression: text('expression'),
    marked: [...document.querySelectorAll('#expression mark')].map((mark) => mark.textContent),
    steps: items.map(eye),
    said: items.map((item) => item.querySelector('.visually-hidden')?.textContent ?? ''),
    current: items.findIndex((item) => item.getAttribute('aria-current') === 'step'),
    mark: [...document.querySelectorAll('#step-marks li')]
      .findIndex((mark) => mark.classList.contains('current')),
    marks: [...document.querySelectorAll('#step-marks li')].map((mark) => mark.textContent)
      .join(''),
    what_ifs: [...document.querySelectorAll('#what-ifs li')].map((item) => item.textContent),
    now: text('step-now'),
    count: text('steps-count'),
    address: document.getElementById('address-note').hidden ? null : text('address-note'),
    cycles: rows('cycles'),
    note: document.getElementById('cycles-note').hidden ? null : text('cycles-note'),
    wrapped_note: document.getElementById('cycles-wrapped').hidden ? null
      : text('cycles-wrapped'),
    told: text('step-told'),
  };
}

// Where the step controls are, each as its box's left and top.
function control_places() {
  return ['step-first', 'step-back', 'step-next', 'step-last'].map((id) => {
    const box = document.getElementById(id).getBoundingClientRect();
    return `${Math.round(box.left)},${Math.round(box.top)}`;
  });
}

// Whether the box of the element `inner` names holds the point `x`, `y`.
function holds(selector, [x, y]) {
  const box = document.querySelector(selector).getBoundingClientRect();
  return x >= box.left - 0.5 && x <= box.right + 0.5 && y >= box.top - 0.5 &&
         y <= box.bottom + 0.5;
}

// The ends of the picture's arrow, in the window, or null when it has none.
function arrow_ends() {
  const arrow = document.querySelector('#picture .arrow');
  if (arrow.classList.contains('off') || getComputedStyle(arrow).display === 'none')
    return null;
  const matrix = arrow.getScreenCTM();
  const length = arrow.getTotalLength();
  const at = (point) => [matrix.a * point.x + matrix.c * point.y + matrix.e,
                         matrix.b * point.x + matrix.d * point.y + matrix.f];
  return [at(arrow.getPointAtLength(0)), at(arrow.getPointAtLength(length))];
}

mkdirSync(screenshots, { recursive: true });

// The contrast of two colours given as CSS "rgb(r, g, b)".
function contrast(first, second) {
  const luminance = (colour) => {
    const [r, g, b] = colour.match(/[\d.]+/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(first), luminance(second)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}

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
        assert.equal(last.count, ' (3 cicli)');
        assert.deepEqual(last.instructions, [
          'c(&B) * K = −2147483648 × 2 = 0 (ridotto a 32 bit)',
          'c(&B) + (K - 1) * c(&B) = −2147483648 + 1 × 0 = −2147483648']);
        assert.deepEqual(last.what_ifs, [
          'Se le due chiamate dell’istruzione 2 fossero fatte nell’altro ordine (prima quella ' +
          'a destra): 0 + 1 × (−2147483648) = −2147483648.',
          'Se c restituisse il doppio senza cambiare B: Istruzione 1 = −2147483648 × 2 = ' +
          '−4294967296, che non sta in un intero a 32 bit: diventa 0; Istruzione 2 = 1 × ' +
          '(−2147483648) = −2147483648; −2147483648 + (−2147483648) = −4294967296, che non sta ' +
          'in un intero a 32 bit: diventa 0.']);
        assert.deepEqual(last.cycles, [['1', '3', '5', '30', '54'], ['2', '1', '4', '8', '14'],
                                       ['3', '1073741824', '2', '0* (ridotto a 32 bit)',
                                        '−2147483648* (ridotto a 32 bit)']]);
        assert.equal(last.note, null);
        const b_address = last.cells[2][1];
        assert.match(b_address, /^0x[0-9a-f]+$/);
        assert.equal(last.address, `${b_address} è l’indirizzo di B nella memoria del ` +
                                   'programma: lo stesso in ogni ciclo.');

        await page.click('#cycles button[data-cycle="1"]');
        const first = await page.evaluate(shown);
        assert.equal(first.title, 'Ciclo 1: B = 3, K = 5');
        assert.deepEqual(first.instructions, ['c(&B) * K = 6 × 5 = 30',
                                              'c(&B) + (K - 1) * c(&B) = 6 + 4 × 12 = 54']);
        assert.equal(first.cells[2][1], b_address, 'B is the same cell in every cycle');
        assert.deepEqual(first.steps, [
          'Letta la risposta per B: number1 = 3.',
          'Letta la risposta per K: number2 = 5.',
          'Istruzione 1: B = number1, quindi B vale 3.',
          `Istruzione 1, c(&B): legge 3 da B (${b_address}), vi scrive 6 e restituisce 6.`,
          'Istruzione 1: 6 × 5 = 30 (stampato).',
          'Istruzione 2: B = number1, quindi B torna a 3.',
          `Istruzione 2, prima chiamata di c(&B): legge 3 da B (${b_address}), vi scrive 6 e ` +
          'restituisce 6.',
          `Istruzione 2, seconda chiamata di c(&B): legge 6 da B (${b_address}), il valore ` +
          'lasciato dalla prima chiamata, vi scrive 12 e restituisce 12.',
          'Istruzione 2: 6 + 4 × 12 = 54 (stampato).',
          'Letta la risposta 1 a «Continuo»: un altro ciclo.']);
        assert.equal(first.current, 0);
        assert.equal(first.now, first.steps[0]);
        assert.equal(await page.evaluate(() => document.activeElement?.id), 'step-next');
        const names = await page.evaluate(() => ['step-first', 'step-back', 'step-next',
                                                 'step-last'].map((id) =>
          document.getElementById(id).textContent));
        assert.deepEqual(names, ['Primo passo', 'Passo precedente', 'Passo successivo',
                                 'Ultimo passo']);
      });
    });

    it('steps with the keys in the cycle shown, with the list and the marks, and nowhere else',
       async () => {
         await on_page(session.browser, page_url(), async (page) => {
           await answer(page, ['1', '4']);
           await until(page, waits_after, prompts.C, 'the continue question');
           await page.click('#steps summary');
           await until(page, () => !document.getElementById('cycle-view').hidden, null,
                       'a cycle shown');
           // Opening tells the cycle and its first step.
           await until(page, () => document.getElementById('step-told').textContent !== '', null,
                       'the first step told');
           assert.equal((await page.evaluate(shown)).told, 'Ciclo 1: B vale 1, K vale 4. Passo ' +
                        '1 di 9: letta la risposta per B: number1 vale 1.');
           // On the summary, outside the cycle shown, the keys keep their meaning.
           assert.equal(await page.evaluate(() => document.activeElement?.tagName), 'SUMMARY');
           await page.key('ArrowRight');
           assert.equal((await page.evaluate(shown)).current, 0, 'stepped from the summary');
           // A click on the cycle's text puts the focus in it, where they step.
           await page.click('#cycle-title');
           assert.equal(await page.evaluate(() => document.activeElement?.id), 'cycle-view');
           const b_cell = (view) => view.cells[2][2];
           const seen = [];
           for (let i = 0; i < 9; ++i) {
             const view = await page.evaluate(shown);
             seen.push([view.current, view.mark, b_cell(view), view.marked.join(''), view.call]);
             await page.key('ArrowRight');
           }
           const b = seen[3][4];
           assert.match(b, /^0x[0-9a-f]+$/);
           assert.deepEqual(seen, [
             [0, 0, '–', '', null], [1, 1, '–', '', null], [2, 2, '1', '', null],
             [3, 3, '2 (era 1)', 'c(&B) → 2', b], [4, 4, '2', '', null],
             [5, 5, '1 (era 2)', '', null], [6, 6, '2 (era 1)', 'c(&B) → 2', b],
             [7, 7, '4 (era 2)', 'c(&B) → 4', b], [8, 8, '4', '', null]]);
           const at_end = await page.evaluate(shown);
           assert.equal(at_end.current, 8, 'moved past the last step');
           assert.equal(at_end.marks, 'BK=c1=cc2');
           assert.equal(at_end.expression, 'Istruzione 2: 2 + (K - 1) * 4 = 14');
           assert.equal(at_end.told, 'Passo 9 di 9, l’ultimo del ciclo: istruzione 2: 2 più 3 ' +
                        'per 4 fa 14, stampato.');
           await page.key('Home');
           assert.equal((await page.evaluate(shown)).current, 0);
           await page.key('End');
           await page.key('ArrowLeft');
           const back = await page.evaluate(shown);
           assert.equal(back.current, 7);
           assert.equal(back.told, 'Passo 8 di 9: istruzione 2, seconda chiamata di c con ' +
                        'l’indirizzo di B: legge 2 da B, il valore lasciato dalla prima ' +
                        'chiamata, vi scrive 4 e restituisce 4.');
           // A step of the list, clicked or chosen with Enter; then the keys from there.
           await page.click('#step-list li:nth-child(4)');
           assert.equal((await page.evaluate(shown)).current, 3);
           assert.equal(await page.evaluate(() => document.activeElement?.getAttribute(
             'aria-current')), 'step', 'the focus on the step chosen');
           await page.key('ArrowLeft');
           await page.key('ArrowLeft');
           assert.equal((await page.evaluate(shown)).current, 1);
           await page.evaluate(() => document.querySelector('#step-list li:nth-child(6)').focus());
           await page.key('Enter');
           assert.equal((await page.evaluate(shown)).current, 5);
           // A mark, clicked; the keys from there.
           await page.click('#step-marks li:nth-child(8)');
           assert.equal((await page.evaluate(shown)).current, 7);
           await page.key('ArrowRight');
           assert.equal((await page.evaluate(shown)).current, 8);
           // In the table of cycles, outside the cycle shown, the keys keep their meaning.
           await page.evaluate(() => document.querySelector('#cycles button').focus());
           await page.key('Home');
           assert.equal((await page.evaluate(shown)).current, 8, 'stepped from the table');
           assert.equal(await page.evaluate(
             () => document.getElementById('step-told').getAttribute('aria-live')), 'polite');
         });
       });

    for (const [width, height, touch] of [[1024, 768, false], [360, 740, true]]) {
      it(`${width} px: opening shows the first step and the control to go on, and a pointer ` +
         `at the same place ${touch ? '(a finger) ' : ''}goes through every step`, async () => {
        await on_page(session.browser, page_url(), async (page) => {
          await answer(page, ['1', '4']);
          await until(page, waits_after, prompts.C, 'the continue question');
          // With the summary in the middle of the window, and at its bottom.
          for (const block of ['center', 'end']) {
            await page.evaluate((where) => {
              document.getElementById('steps').open = false;
              document.querySelector('#steps summary').scrollIntoView({ block: where });
            }, block);
            await page.evaluate(two_frames);
            const before = await page.evaluate(top_of, '#steps summary');
            await page.click('#steps summary');
            await until(page, () => !document.getElementById('cycle-view').hidden, null,
                        'a cycle shown');
            await page.evaluate(two_frames);
            await page.evaluate(two_frames);
            assert.ok(await page.evaluate(step_and_control_in_view),
                      `${block}: the first step or the control to go on is not in view`);
            const after = await page.evaluate(top_of, '#steps summary');
            assert.ok(Math.abs(after - before) < 2 || Math.abs(after) < 2,
                      `${block}: the summary moved from ${before} to ${after} px, not to the top`);
          }
          // The control to go on, pressed where it was at the first step,
          // eight times: steps 2 to 9 in order, the controls where they were.
          const point = await page.evaluate(() => {
            const box = document.getElementById('step-next').getBoundingClientRect();
            return [box.left + box.width / 2, box.top + box.height / 2];
          });
          const places = await page.evaluate(control_places);
          const visited = [];
          for (let i = 0; i < 8; ++i) {
            if (touch)
              await page.tap_at(...point);
            else
              await page.click_at(...point);
            await page.evaluate(two_frames);
            visited.push((await page.evaluate(shown)).current + 1);
            assert.deepEqual(await page.evaluate(control_places), places,
                             `the controls moved at step ${visited.at(-1)}`);
          }
          assert.deepEqual(visited, [2, 3, 4, 5, 6, 7, 8, 9]);
          await page.screenshot(join(screenshots, `steps-${engine}-${width}-pointer.png`));
        }, { width, height, touch });
      });
    }

    it('draws at each step the cells, c\'s frame and the arrow as the program reported them',
       async () => {
         await on_page(session.browser, page_url(), async (page) => {
           await answer(page, ['1', '4']);
           await until(page, waits_after, prompts.C, 'the continue question');
           await open_steps(page);
           const addresses = (view) => view.cells.map(([, address]) => address);
           const first = await page.evaluate(shown);
           const [n1, n2, b] = addresses(first);
           assert.ok([n1, n2, b].every((address) => /^0x[0-9a-f]+$/.test(address)) &&
                     new Set([n1, n2, b]).size === 3, `${n1} ${n2} ${b}`);
           const calls = [3, 6, 7];
           for (let i = 0; i < 9; ++i) {
             await page.evaluate((n) => document.getElementById('step-list').children[n].click(),
                                 i);
             const view = await page.evaluate(shown);
             assert.deepEqual(addresses(view), [n1, n2, b], `step ${i + 1}: the same addresses`);
             // c's frame exactly at the steps that call it, holding B's address, and
             // the arrow from its parameter's box into B's box.
             const ends = await page.evaluate(arrow_ends);
             if (!calls.includes(i)) {
               assert.deepEqual([view.call, ends], [null, null], `step ${i + 1}`);
               continue;
             }
             assert.equal(view.call, b, `step ${i + 1}: x holds B's address`);
             assert.ok(await page.evaluate(holds, '#picture .call .value-box', ends[0]),
                       `step ${i + 1}: the arrow starts at ${ends[0]}, out of x's box`);
             assert.ok(await page.evaluate(holds, '#picture .cell:nth-of-type(3) .value-box',
                                           ends[1]),
                       `step ${i + 1}: the arrow ends at ${ends[1]}, out of B's box`);
             assert.match(view.picture, new RegExp(`il suo parametro x vale ${b}, ` +
                                                   'l’indirizzo di B; c vi legge'));
           }
           await page.evaluate(() => document.getElementById('step-list').children[7].click());
           assert.equal((await page.evaluate(shown)).picture,
                        `Variabili globali: number1, all’indirizzo ${n1}, vale 1; number2, ` +
                        `all’indirizzo ${n2}, vale 4; B, all’indirizzo ${b}, vale 4; prima ` +
                        `valeva 2. c è in esecuzione: il suo parametro x vale ${b}, l’indirizzo ` +
                        'di B; c vi legge 2 e vi scrive 4.');
           // The arrow moves in, in less than 300 ms; not at all for those who ask
           // for less motion (which only Chromium's driver can ask for here).
           // Each step to a call draws it afresh: seen right after the click.
           const motion = () => {
             document.getElementById('step-list').children[6].click();
             return document.querySelector('#picture .arrow').getAnimations()
               .map((animation) => animation.effect.getTiming().duration);
           };
           const durations = await page.evaluate(motion);
           assert.ok(durations.length === 1 && durations[0] > 0 && durations[0] < 300,
                     `${durations} ms`);
           if (engine === 'chromium') {
             await page.page.emulateMediaFeatures([{ name: 'prefers-reduced-motion',
                                                    value: 'reduce' }]);
             assert.deepEqual(await page.evaluate(motion), []);
           }
           await page.evaluate(() => document.getElementById('steps').scrollIntoView());
           await page.screenshot(join(screenshots, `steps-${engine}-picture.png`));
         });
       });

    it('shows a cycle finished before it was opened, and counts the one under way', async () => {
      await on_page(session.browser, page_url(), async (page) => {
        await answer(page, ['3', '5', '1', '2']);
        await until(page, waits_after, prompts.K, 'the K question of the second cycle');
        await open_steps(page);
        const view = await page.evaluate(shown);
        assert.equal(view.title, 'Ciclo 1: B = 3, K = 5');
        assert.equal(view.count, ' (2 cicli, l’ultimo in corso)');
        assert.equal(view.steps.length, 10);
        assert.deepEqual(view.cycles, [['1', '3', '5', '30', '54']]);
        assert.equal(view.note, null, 'a note of cycles dropped where none were');
        await page.type('4\n');
        await until(page, waits_after, prompts.C, 'the second continue question');
        await until(page, () => document.getElementById('cycle-title').textContent
          .startsWith('Ciclo 2'), null, 'the second cycle shown');
        assert.equal((await page.evaluate(shown)).count, ' (2 cicli)');
      });
    });

    it('shows a refused reply as a step, and says it next to the reply field, not in the ' +
       'transcript', async () => {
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
          .startsWith('Risposta rifiutata: abc non è un numero intero; la domanda si ripete.'),
                    null, 'the refusal told with the next prompt');
        await page.type('3\n');
        assert.equal(await page.evaluate(refusal), null, 'the note stays after a new reply');
        await until(page, waits_after, prompts.K, 'the K prompt');
        await page.type('2147483648\n');
        await until(page, () => !document.getElementById('refusal').hidden, null,
                    'the note of the second refusal');
        assert.equal(await page.evaluate(refusal), '«2147483648» non è compreso tra ' +
                     '−2147483648 e 2147483647: la domanda si ripete.');
        await page.type('5\n');
        await until(page, waits_after, prompts.C, 'the continue question');
        await open_steps(page);
        const view = await page.evaluate(shown);
        assert.deepEqual(view.steps.slice(0, 4), [
          'Risposta rifiutata: «abc» non è un numero intero, la domanda su B si ripete.',
          'Letta la risposta per B: number1 = 3.',
          'Risposta rifiutata: «2147483648» non è compreso tra −2147483648 e 2147483647, la ' +
          'domanda su K si ripete.',
          'Letta la risposta per K: number2 = 5.']);
        assert.equal(view.told, 'Ciclo 1: B vale 3, K vale 5. Passo 1 di 11: risposta rifiutata: ' +
                     'abc non è un numero intero; la domanda su B si ripete.');
        await page.evaluate(() => document.getElementById('steps').scrollIntoView());
        await page.screenshot(join(screenshots, `steps-${engine}-refused.png`));
        await page.evaluate(() => document.getElementById('reply').focus());
        await page.type('0\n');
        await until(page, () => document.getElementById('status').textContent !== '',
                    null, 'the end of the program');
        const { transcript } = plan([
          { at: 'B', type: 'abc\n' }, { at: 'B', type: '3\n' },
          { at: 'K', type: '2147483648\n' }, { at: 'K', type: '5\n' },
          { at: 'C', type: '0\n' }]);
        assert.equal(await page.evaluate(
          () => document.getElementById('transcript').textContent), transcript,
        'the transcript is not what a terminal shows');
      });
    });

    it('says where a value wraps around, to the eye and to the ear', async () => {
      await on_page(session.browser, page_url(), async (page) => {
        await answer(page, ['1073741824', '3']);
        await until(page, waits_after, prompts.C, 'the continue question');
        await open_steps(page);
        const b_address = (await page.evaluate(shown)).cells[2][1];
        await page.evaluate(() => document.getElementById('step-list').children[3].click());
        const view = await page.evaluate(shown);
        const seen = `Istruzione 1, c(&B): legge 1073741824 da B (${b_address}); 1073741824 + ` +
                     '1073741824 = 2147483648, che non sta in un intero a 32 bit: B diventa ' +
                     '−2147483648, e c restituisce −2147483648.';
        assert.deepEqual([view.steps[3], view.now], [seen, seen]);
        assert.equal(view.told, 'Passo 4 di 9: istruzione 1, c con l’indirizzo di B: legge ' +
                     '1073741824 da B; 1073741824 più 1073741824 fa 2147483648, che non sta in ' +
                     'un intero a 32 bit: B diventa meno 2147483648, e c restituisce meno ' +
                     '2147483648.');
        assert.equal(view.cells[2][2], '−2147483648 (era 1073741824)');
        assert.equal(await page.evaluate(() => document.querySelector(
          '#picture .cell:nth-of-type(3) .value-note').textContent), 'ridotto a 32 bit');
        assert.match(view.picture,
                     /B, all’indirizzo 0x[0-9a-f]+, vale meno 2147483648, ridotto a /);
        assert.equal(view.expression, 'Istruzione 1: c(&B) → −2147483648 (ridotto a 32 bit) * K');
        // The product wraps around too: said in the step, the expression, the
        // instructions, the what-ifs and the table.
        await page.evaluate(() => document.getElementById('step-list').children[4].click());
        const product = await page.evaluate(shown);
        const printed = 'Istruzione 1: −2147483648 × 3 = −6442450944, che non sta in un intero ' +
                        'a 32 bit: diventa −2147483648 (stampato).';
        assert.deepEqual([product.steps[4], product.now], [printed, printed]);
        assert.equal(product.told, 'Passo 5 di 9: istruzione 1: meno 2147483648 per 3 fa meno ' +
                     '6442450944, che non sta in un intero a 32 bit: diventa meno 2147483648, ' +
                     'stampato.');
        assert.equal(product.expression, 'Istruzione 1: (−2147483648) * K = −2147483648 ' +
                     '(ridotto a 32 bit)');
        assert.deepEqual(product.instructions, [
          'c(&B) * K = −2147483648 × 3 = −2147483648 (ridotto a 32 bit)',
          'c(&B) + (K - 1) * c(&B) = −2147483648 + 2 × 0 = −2147483648']);
        assert.deepEqual(product.what_ifs, [
          'Se le due chiamate dell’istruzione 2 fossero fatte nell’altro ordine (prima quella a ' +
          'destra): 2 × (−2147483648) = −4294967296, che non sta in un intero a 32 bit: diventa ' +
          '0; 0 + 0 = 0.',
          'Se c restituisse il doppio senza cambiare B: Istruzione 1 = −2147483648 × 3 = ' +
          '−6442450944, che non sta in un intero a 32 bit: diventa −2147483648; Istruzione 2 = ' +
          '2 × (−2147483648) = −4294967296, che non sta in un intero a 32 bit: diventa 0; ' +
          '−2147483648 + 0 = −2147483648.']);
        // In the table, each result of a value that wrapped around is marked.
        await page.evaluate(() => document.getElementById('reply').focus());
        await page.type('1\n');
        await answer(page, ['1', '4'], 3);
        await until(page, () => document.querySelectorAll('#cycles tbody tr').length === 2, null,
                    'two cycles in the table');
        const table = await page.evaluate(shown);
        assert.deepEqual(table.cycles, [
          ['1', '1073741824', '3', '−2147483648* (ridotto a 32 bit)',
           '−2147483648* (ridotto a 32 bit)'],
          ['2', '1', '4', '8', '14']]);
        assert.equal(table.wrapped_note, '* Il valore esatto non sta in un intero a 32 bit: il ' +
                     'programma stampa quello ridotto a 32 bit.');
        await page.evaluate(() => document.getElementById('steps').scrollIntoView());
        await page.screenshot(join(screenshots, `steps-${engine}-wrapped.png`));
      });
    });

    it('shows the cycles of a program that prints words that are not ASCII before its prompts',
       async () => {
         const server = await start_server(page_around(accented_program_file, 'accented'));
         try {
           await on_page(session.browser, `${server.origin}/raddoppio.html`, async (page) => {
             const b_prompt = `Perché è così? Già: ${prompts.B}`;
             await until(page, waits_after, b_prompt, 'the first prompt');
             for (const [reply, next] of [['abc', b_prompt], ['1', prompts.K], ['4', prompts.C]]) {
               await page.type(`${reply}\n`);
               await until(page, waits_after, `${reply}\n${next}`, `the prompt after ${reply}`);
             }
             await open_steps(page);
             const view = await page.evaluate(shown);
             assert.ok(view.steps.length === 10 && view.title === 'Ciclo 1: B = 1, K = 4',
                       JSON.stringify(view));
             assert.equal(view.steps[0], 'Risposta rifiutata: «abc» non è un numero intero, ' +
                                         'la domanda su B si ripete.');
             assert.deepEqual(view.cycles, [['1', '1', '4', '8', '14']]);
           });
         } finally {
           await server.close();
         }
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
        assert.deepEqual(rows(view.cycles), [100, '1.401', '1.500'], 'the last page');
        assert.deepEqual(view.cycles.at(-1), ['1.500', '2', '4', '16', '28']);
        assert.equal(view.note, 'Restano gli ultimi 1.000 cicli, dal 501 al 1.500; i 500 ' +
                                'cicli precedenti non sono più mostrati. La tabella mostra i cicli ' +
                                'dal 1.401 al 1.500.');
        const disabled = () => ['cycles-earlier', 'cycles-later'].map(
          (id) => document.getElementById(id).getAttribute('aria-disabled'));
        assert.deepEqual(await page.evaluate(disabled), ['false', 'true']);
        await page.evaluate(() => document.getElementById('cycles-earlier').focus());
        await page.key('Enter');
        assert.deepEqual(rows((await page.evaluate(shown)).cycles), [100, '1.301', '1.400']);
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

    it('starts empty for a new run, and for a link opened during one, with nothing of the ' +
       'run before', async () => {
      await on_page(session.browser, page_url(), async (page) => {
        await until(page, waits_after, prompts.B, 'the first prompt');
        // The first run's view fails as its cycle is drawn.
        await page.evaluate(() => {
          document.getElementById('steps').open = true;
          window.planted = HTMLOListElement.prototype.replaceChildren;
          HTMLOListElement.prototype.replaceChildren = () => {
            throw new Error('a fault planted in the view');
          };
        });
        await answer(page, ['1', '4', '0']);
        await until(page, () => document.getElementById('status').textContent !== '', null,
                    'the end of the first run');
        assert.equal(await page.evaluate(() => document.getElementById('steps-stopped').hidden),
                     false);
        await page.evaluate(() => {
          HTMLOListElement.prototype.replaceChildren = window.planted;
        });
        await page.click('#restart');
        await until(page, waits_after, prompts.B, 'the first prompt of the second run');
        const empty = () => ({
          section: document.getElementById('cycle-view').hidden,
          title: document.getElementById('cycle-title').textContent,
          steps: document.getElementById('step-list').children.length,
          intro: document.getElementById('steps-empty').hidden,
          stopped: document.getElementById('steps-stopped').hidden,
          count: document.getElementById('steps-count').textContent,
          told: document.getElementById('step-told').textContent,
        });
        const nothing = { section: true, title: '', steps: 0, intro: false, stopped: true,
                          count: '', told: '' };
        assert.deepEqual(await page.evaluate(empty), nothing);
        await answer(page, ['2', '4']);
        await until(page, () => document.getElementById('cycle-title').textContent ===
                    'Ciclo 1: B = 2, K = 4', null, 'the second run\'s cycle');
        // A link opened during the run: its run starts the view afresh too.
        await page.evaluate(() => { location.hash = '#input=3'; });
        await until(page, (text) => document.getElementById('transcript').textContent
          .endsWith(text), `3\n${prompts.K}`, 'the K prompt of the link\'s run');
        await until(page, () => document.getElementById('cycle-title').textContent ===
                    'Ciclo 1: B = 3, K = ? (in corso)', null, 'the link\'s cycle');
        assert.deepEqual(await page.evaluate(empty), {
          ...nothing, section: false, intro: true, title: 'Ciclo 1: B = 3, K = ? (in corso)',
          steps: 1, count: ' (1 ciclo, in corso)' });
      });
    });

    it('keeps the cycle the reader is at as new cycles come, and opens one from the table ' +
       'with its heading in view', async () => {
      await on_page(session.browser, page_url(), async (page) => {
        await answer(page, ['1', '4']);
        await until(page, waits_after, prompts.C, 'the continue question');
        await open_steps(page);
        await page.evaluate(() => document.getElementById('step-list').children[2].click());
        await page.evaluate(() => document.getElementById('reply').focus());
        await answer(page, ['1', '2', '4'], 2);
        await until(page, waits_after, prompts.C, 'the second continue question');
        await until(page, () => document.querySelectorAll('#cycles tbody tr').length === 2, null,
                    'the second cycle in the table');
        const kept = await page.evaluate(shown);
        assert.deepEqual([kept.title, kept.current, kept.count], ['Ciclo 1: B = 1, K = 4', 2,
                                                                 ' (2 cicli)']);
        await page.evaluate(() => document.getElementById('cycles').scrollIntoView({
          block: 'end' }));
        await page.click('#cycles button[data-cycle="2"]');
        const chosen = await page.evaluate(shown);
        assert.deepEqual([chosen.title, chosen.current], ['Ciclo 2: B = 2, K = 4', 0]);
        const title = await page.evaluate(() => {
          const box = document.getElementById('cycle-title').getBoundingClientRect();
          return [box.top, box.bottom, innerHeight];
        });
        assert.ok(title[0] >= -1 && title[1] <= title[2] + 1, `the title at ${title}`);
        assert.equal(await page.evaluate(() => document.activeElement?.id), 'step-next');
      }, { width: 360, height: 740 });
    });

    it('360 px: nothing typed widens the page; a table wider than the window says it scrolls',
       async () => {
         await on_page(session.browser, page_url(), async (page) => {
           await until(page, waits_after, prompts.B, 'the first prompt');
           await page.paste(`${'x'.repeat(3000)}\n`);
           await until(page, (text) => document.getElementById('refusal').textContent === text,
                       `«${'x'.repeat(48)}…» (3.000 caratteri) non è un numero intero: la ` +
                       'domanda si ripete.', 'the note of the long reply');
           const wide = () => document.documentElement.scrollWidth -
                              document.documentElement.clientWidth;
           assert.equal(await page.evaluate(wide), 0, 'the long reply widens the page');
           await until(page, waits_after, prompts.B, 'the prompt again');
           await page.type('2147483647\n');
           await until(page, waits_after, prompts.K, 'the K prompt');
           // 48 bytes and a blank, whole: not cut.
           await page.type(`${'a'.repeat(48)} \n`);
           await until(page, (text) => document.getElementById('refusal').textContent === text,
                       `«${'a'.repeat(48)}» non è un numero ` +
                       'intero: la domanda si ripete.', 'the note of 48 bytes and a blank');
           await page.type('-2147483648\n');
           await until(page, waits_after, prompts.C, 'the continue question');
           await open_steps(page);
           await until(page, () => !document.getElementById('cycles-box').hidden, null,
                       'the table');
           // Once the table is in view, and so laid out: the engine lays it
           // out and reports its size in frames of its own choosing.
           await page.evaluate(() => document.getElementById('cycles-box').scrollIntoView());
           await until(page, () => !document.getElementById('cycles-scrolls').hidden, null,
                       'the note that the table scrolls');
           assert.deepEqual(await page.evaluate(() => ({
             scrolls: !document.getElementById('cycles-scrolls').hidden,
             focusable: document.getElementById('cycles-box').tabIndex,
             wider: document.getElementById('cycles-box').scrollWidth >
                    document.getElementById('cycles-box').clientWidth,
           })), { scrolls: true, focusable: 0, wider: true });
           await page.evaluate(() => {
             for (let i = 0; i < 9; ++i)
               document.getElementById('step-next').click();
           });
           assert.equal(await page.evaluate(wide), 0, 'the view widens the page');
           await page.evaluate(() => document.getElementById('cycles-box').scrollIntoView());
           await page.screenshot(join(screenshots, `steps-${engine}-360-wide-values.png`));
         }, { width: 360, height: 740 });
       });

    it('tells each step once: the sentence is for the eye, the list says each in words, and ' +
       'what was told goes', async () => {
      await on_page(session.browser, page_url(), async (page) => {
        await answer(page, ['1', '4']);
        await until(page, waits_after, prompts.C, 'the continue question');
        await open_steps(page);
        await page.click('#step-marks li:nth-child(4)');
        const view = await page.evaluate(shown);
        assert.equal(await page.evaluate(
          () => document.getElementById('step-now').getAttribute('aria-hidden')), 'true');
        assert.equal(view.said[3], 'Istruzione 1, c con l’indirizzo di B: legge 1 da B, vi ' +
                     'scrive 2 e restituisce 2.');
        assert.ok(view.told.startsWith('Passo 4 di 9: '), view.told);
        // Once told, the regions that repeat the page are emptied.
        await until(page, () => document.getElementById('step-told').textContent === '' &&
                    document.getElementById('announcer').textContent === '', null,
                    'the step and the output told, then gone', 8000);
      });
    });

    for (const [width, height] of [[1024, 768], [360, 740]]) {
      it(`${width} px: at the last step goes on to the next cycle, the controls in place, and ` +
         'back to the dialogue', async () => {
        await on_page(session.browser, page_url(), async (page) => {
          await answer(page, ['1', '4', '1', '2', '4']);
          await until(page, waits_after, prompts.C, 'the second continue question');
          await open_steps(page);
          await page.click('#cycles button[data-cycle="1"]');
          await page.click('#step-last');
          const forward = () => ['step-next', 'step-last'].map((id) => {
            const control = document.getElementById(id);
            return [control.textContent, control.getAttribute('aria-disabled'),
                    getComputedStyle(control).borderTopStyle];
          });
          assert.deepEqual(await page.evaluate(forward), [
            ['Ciclo successivo', 'false', 'solid'], ['Ultimo passo', 'true', 'dashed']]);
          const places = await page.evaluate(control_places);
          await page.click('#step-next');
          const next = await page.evaluate(shown);
          assert.deepEqual([next.title, next.current], ['Ciclo 2: B = 2, K = 4', 0]);
          assert.ok(next.told.startsWith('Ciclo 2: B vale 2, K vale 4. Passo 1 di 9: '), next.told);
          assert.deepEqual(await page.evaluate(control_places), places, 'the controls moved');
          assert.deepEqual(await page.evaluate(forward), [
            ['Passo successivo', 'false', 'solid'], ['Ultimo passo', 'false', 'solid']]);
          // At the last step of the last cycle, nothing more to go to.
          await page.click('#step-last');
          assert.deepEqual(await page.evaluate(forward), [
            ['Ciclo successivo', 'true', 'dashed'], ['Ultimo passo', 'true', 'dashed']]);
          await page.click('#step-next');
          assert.equal((await page.evaluate(shown)).title, 'Ciclo 2: B = 2, K = 4');
          // A cycle that comes makes it usable.
          await page.click('#step-return');
          await until(page, () => document.activeElement?.id === 'reply', null,
                      'the reply field focused');
          assert.ok(await page.evaluate(in_view, 'reply'), 'the reply field out of the window');
          await page.type('1\n3 5\n');
          await until(page, waits_after, prompts.C, 'the third continue question');
          // The cycle kept has its last step now, the reply to Continuo.
          await page.evaluate(() => document.getElementById('step-next').scrollIntoView({
            block: 'center' }));
          await page.click('#step-last');
          assert.equal((await page.evaluate(shown)).current, 9);
          assert.deepEqual((await page.evaluate(forward))[0], ['Ciclo successivo', 'false',
                                                              'solid']);
        }, { width, height });
      });
    }

    it('shows the next run\'s cycles after a step was picked in the run before, and tells a ' +
       'step opened from an answer once', async () => {
      await on_page(session.browser, `${page_url()}#prevedi=1`, async (page) => {
        await answer(page, ['1', '4']);
        await until(page, () => !document.getElementById('prediction').hidden, null,
                    'the questions');
        await page.click('#predict-skip');
        await until(page, waits_after, prompts.C, 'the continue question');
        await open_steps(page);
        await page.click('#step-marks li:nth-child(5)');
        await page.evaluate(() => document.getElementById('reply').focus());
        await page.type('0\n');
        await until(page, () => !document.getElementById('restart').hidden, null, 'the end');
        await page.click('#restart');
        await answer(page, ['2', '4']);
        await until(page, () => !document.getElementById('prediction').hidden, null,
                    'the questions of the second run');
        await page.type('16\n20\n');
        await until(page, waits_after, prompts.C, 'the second run\'s results');
        assert.equal((await page.evaluate(shown)).title, 'Ciclo 1: B = 2, K = 4');
        // The view closed, then opened at the step an answer points at: told once.
        await page.evaluate(() => {
          document.getElementById('steps').open = false;
          window.told = [];
          new MutationObserver(() => window.told.push(document.getElementById('step-told')
            .textContent)).observe(document.getElementById('step-told'), { childList: true,
                                                                          subtree: true,
                                                                          characterData: true });
        });
        await page.click('#prediction-answer p:nth-child(2) button');
        await until(page, () => document.getElementById('steps').open, null, 'the view open');
        await new Promise((resolve) => setTimeout(resolve, 1000));
        const told = (await page.evaluate(() => window.told)).filter((text) => text !== '');
        assert.equal(told.length, 1, told.join(' | '));
        assert.match(told[0], /^Ciclo 1: B vale 2, K vale 4\. Passo 9 di 9, l’ultimo del ciclo: /);
      });
    });

    it('opened at the end of a dialogue, keeps the reply and its controls in the window',
       async () => {
         await on_page(session.browser, page_url(), async (page) => {
           await answer(page, ['1', '4', '1', '2', '4', '1', '3', '5']);
           await until(page, waits_after, prompts.C, 'the third continue question');
           const in_window = () => ['reply', 'send'].map((id) => {
             const box = document.getElementById(id).getBoundingClientRect();
             return box.top >= 0 && box.bottom <= innerHeight;
           });
           assert.deepEqual(await page.evaluate(in_window), [true, true]);
           // Opened as a script or the answer to a prediction opens it, without
           // the summary pressed: the window follows the dialogue's end still,
           // with the browser's scroll anchoring or without it, as in WebKit.
           // Where they are once the frame that draws the view is drawn: seen by
           // a callback of that frame asked for after the page's own.
           const drawn = await page.evaluate(async () => {
             document.documentElement.style.overflowAnchor = 'none';
             document.body.style.overflowAnchor = 'none';
             const details = document.getElementById('steps');
             const toggled = new Promise((resolve) => {
               details.addEventListener('toggle', resolve, { once: true });
             });
             details.open = true;
             await toggled;
             const places = () => ['reply', 'send'].map((id) => {
               const box = document.getElementById(id).getBoundingClientRect();
               return box.top >= 0 && box.bottom <= innerHeight;
             });
             return new Promise((resolve) => requestAnimationFrame(() => resolve({
               shown: !document.getElementById('cycle-view').hidden, places: places() })));
           });
           assert.deepEqual(drawn, { shown: true, places: [true, true] },
                            'the reply or Invia pushed out of the window');
           await page.evaluate(two_frames);
           assert.deepEqual(await page.evaluate(in_window), [true, true]);
         }, { width: 1024, height: 730 });
       });

    it('stops on an error of its own with a line that says so, and the dialogue goes on',
       async () => {
         await on_page(session.browser, page_url(), async (page) => {
           await until(page, waits_after, prompts.B, 'the first prompt');
           await page.evaluate(() => {
             document.getElementById('steps').open = true;
             // The list of steps fails as the first cycle is drawn.
             HTMLOListElement.prototype.replaceChildren = () => {
               throw new Error('a fault planted in the view');
             };
           });
           await page.type('1\n');
           await until(page, waits_after, prompts.K, 'the K prompt');
           await page.type('4\n');
           await until(page, waits_after, prompts.C, 'the continue question');
           await page.type('0\n');
           await until(page, () => document.getElementById('status').textContent !== '',
                       null, 'the end of the program');
           assert.equal(await page.evaluate(() => document.getElementById('status').textContent),
                        'Programma terminato, stato di uscita: 0');
           assert.equal(await page.evaluate(() => {
             const line = document.getElementById('steps-stopped');
             return line.hidden ? null : line.textContent;
           }), 'Passo per passo si è fermato per un errore della pagina; il dialogo continua.');
         });
       });

    it('in print, marks the call the step is about as legibly as the rest', async () => {
      await on_page(session.browser, page_url(), async (page) => {
        await answer(page, ['1', '4']);
        await until(page, waits_after, prompts.C, 'the continue question');
        await open_steps(page);
        await page.evaluate(() => document.getElementById('step-list').children[3].click());
        // The print rules, made to hold on the screen.
        const style = await page.evaluate(() => {
          for (const sheet of document.styleSheets) {
            for (const rule of [...sheet.cssRules]) {
              if (rule.media?.mediaText === 'print')
                sheet.insertRule(`@media all { ${[...rule.cssRules].map((r) => r.cssText)
                  .join(' ')} }`, sheet.cssRules.length);
            }
          }
          const mark = getComputedStyle(document.querySelector('#expression mark'));
          // The picture: each text's fill, and each edge's and the arrow's stroke.
          const picture = [...document.querySelectorAll('#picture text, #picture .frame-edge, ' +
                                                          '#picture .value-box, #picture .arrow')]
            .filter((part) => part.getClientRects().length > 0)
            .map((part) => getComputedStyle(part)[part.tagName === 'text' ? 'fill' : 'stroke']);
          return { color: mark.color, background: mark.backgroundColor,
                   weight: mark.fontWeight, line: mark.textDecorationLine, picture };
        });
        const on_white = /rgba\(0, 0, 0, 0\)|transparent/.test(style.background)
          ? 'rgb(255, 255, 255)' : style.background;
        assert.ok(contrast(style.color, on_white) >= 4.5,
                  `the mark is ${style.color} on ${on_white} on paper`);
        assert.ok(Number(style.weight) >= 600 || style.line.includes('underline'),
                  'the mark is told by colour alone');
        assert.ok(style.picture.length > 20, `${style.picture.length} parts of the picture`);
        assert.deepEqual([...new Set(style.picture)], ['rgb(0, 0, 0)'],
                         'the picture is not black on white on paper');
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
                '#steps button, #step-list li, #step-marks li')].filter((b) => {
                const box = b.getBoundingClientRect();
                return b.getClientRects().length > 0 && (box.width < 24 || box.height < 24);
              }).map((b) => b.id || b.textContent));
              assert.deepEqual(small, [], 'targets smaller than 24 px');
              const broken = await page.evaluate(() => [...document.querySelectorAll(
                '#expression code, #expression mark, #cycle-instructions code')]
                .filter((piece) => piece.getClientRects().length > 1)
                .map((piece) => piece.textContent));
              assert.deepEqual(broken, [], 'code broken across lines');
              // The picture at a call: its texts 4.5 times as light or dark as the page
              // behind them at least, its edges and its arrow 3 times.
              await page.evaluate(() => document.getElementById('step-list').children[7].click());
              const colours = await page.evaluate(() => {
                const page_colour = getComputedStyle(document.body).backgroundColor;
                const box_colour = (part) => getComputedStyle(
                  part.parentElement.querySelector('.value-box')).fill;
                return [...document.querySelectorAll('#picture text, #picture .frame-edge, ' +
                                                     '#picture .value-box, #picture .arrow')]
                  .filter((part) => part.getClientRects().length > 0 &&
                                    (part.tagName !== 'text' || part.textContent !== ''))
                  .map((part) => {
                    const text = part.tagName === 'text';
                    const inside = text && part.classList.contains('value');
                    return { text, what: part.getAttribute('class'),
                             colour: getComputedStyle(part)[text ? 'fill' : 'stroke'],
                             behind: inside ? box_colour(part) : page_colour };
                  });
              });
              const faint = colours.filter(({ text, colour, behind }) =>
                contrast(colour, behind) < (text ? 4.5 : 3)).map(({ what, colour, behind }) =>
                `${what}: ${colour} on ${behind}`);
              assert.deepEqual(faint, [], 'parts of the picture too faint');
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
