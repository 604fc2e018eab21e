// The predictions in each of the three browser engines, as a student meets
// them: the mode from a link or the control; a cycle's results held back
// until its questions are answered, then shown as the program printed
// them, with the page's answers and the step each points at; nothing held
// for replies already there; the questions refused beside their fields;
// the keyboard alone; and what c reads asked at each call in the step view.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { browser_session, on_page, until } from './support/dialogue.mjs';
import { engine_names } from './support/engines.mjs';
import { screenshots } from './support/paths.mjs';
import { plan, prompts } from './support/transcripts.mjs';

// Whether the transcript ends with `text`.
function shows(text) {
  return document.getElementById('transcript').textContent.endsWith(text);
}

// What the predictions show.
function predictions() {
  const text = (id) => document.getElementById(id).textContent;
  return {
    on: document.getElementById('predict').checked,
    asking: !document.getElementById('prediction').hidden,
    reply_shown: getComputedStyle(document.getElementById('reply')).display !== 'none',
    answer: [...document.querySelectorAll('#prediction-answer p')].map((p) => p.textContent),
    score: text('predict-score'),
    told: text('prediction-told'),
    focused: document.activeElement?.id ?? null,
    errors: [text('predict-first-error'), text('predict-second-error')],
    record: document.getElementById('predictions').hidden ? null : text('predictions-record'),
  };
}

const transcript = () => document.getElementById('transcript').textContent;

for (const engine of engine_names) {
  describe(`${engine}: the predictions`, { concurrency: false, timeout: 300_000 }, () => {
    const session = browser_session(engine);
    const url = (fragment = '') => `${session.url()}${fragment}`;

    it('hold the results back until answered, then show them as the program printed them',
       async () => {
         await on_page(session.browser, url('#prevedi=1'), async (page) => {
           await until(page, shows, prompts.B, 'the first prompt');
           assert.equal((await page.evaluate(predictions)).on, true, 'the link turns them on');
           await page.type('1\n');
           await until(page, shows, `1\n${prompts.K}`, 'the K prompt');
           await page.type('4\n');
           await until(page, () => !document.getElementById('prediction').hidden, null,
                       'the questions');
           const asked = await page.evaluate(predictions);
           assert.deepEqual([asked.focused, asked.reply_shown], ['predict-first', false]);
           assert.ok((await page.evaluate(transcript)).endsWith(`${prompts.K}4\n`),
                     'the results shown before the answers');
           await page.screenshot(join(screenshots, `predicting-${engine}-asked.png`));
           // A value that is no integer in 32 bits is refused beside its field.
           await page.type('2.5\n');
           await page.type('9999999999\n');
           const refused = await page.evaluate(predictions);
           assert.equal(refused.asking, true);
           assert.deepEqual(refused.errors, ['Scrivi un numero intero, come 8 o −3.',
                                             'Scrivi un numero intero tra −2147483648 e ' +
                                             '2147483647.']);
           assert.equal(refused.focused, 'predict-first');
           await page.evaluate(() => {
             document.getElementById('predict-first').value = '';
             document.getElementById('predict-second').value = '';
           });
           await page.type('8\n8\n');
           await until(page, shows, prompts.C, 'the results and the continue question');
           const { transcript: expected } = plan([{ at: 'B', type: '1\n' },
                                                  { at: 'K', type: '4\n' }]);
           assert.ok(expected.endsWith(`Istruzione 2: 14\n${prompts.C}`));
           assert.equal(await page.evaluate(transcript), expected, 'not what the program printed');
           const answered = await page.evaluate(predictions);
           assert.deepEqual(answered.answer, [
             'Istruzione 1: giusto.',
             'Istruzione 2: il programma ha stampato 14, non 8. 8 sarebbe il risultato se c non ' +
             'cambiasse B: invece c raddoppia B, e la seconda chiamata legge il B già ' +
             'raddoppiato dalla prima. Vedi il passo',
             'I valori delle idee sbagliate li calcola la pagina, in aritmetica a 32 bit.']);
           assert.equal(answered.score, 'Previsioni giuste: 1 di 2');
           assert.equal(answered.told, answered.answer.join(' ').replace(' Vedi il passo', ''));
           assert.deepEqual([answered.asking, answered.reply_shown, answered.focused],
                            [false, true, 'reply']);
           assert.equal(answered.record, 'Ciclo 1 (B = 1, K = 4): Istruzione 1: prevista 8, ' +
                        'stampata 8, giusta; Istruzione 2: prevista 8, stampata 14.');
           await page.screenshot(join(screenshots, `predicting-${engine}-answered.png`));
           // The step the answer points at: the second call of c.
           await page.click('#prediction-answer button');
           await until(page, () => document.querySelector('#step-list [aria-current]') !== null,
                       null, 'the step view at the step');
           assert.deepEqual(await page.evaluate(() => [
             document.getElementById('steps').open,
             [...document.querySelectorAll('#step-list li')]
               .findIndex((item) => item.hasAttribute('aria-current')),
             document.activeElement.id,
             document.getElementById('cycle-title').getBoundingClientRect().top >= -1]),
           [true, 7, 'step-next', true]);
         });
       });

    it('ask nothing of replies already there: from a link, pasted, or typed ahead', async () => {
      // The link's replies: K's alone, so that what follows it is held back
      // until the program waits, and the reply to Continuo already there.
      await on_page(session.browser, url('#prevedi=1&input=3%0A5%0A1'), async (page) => {
        await until(page, shows, `1\n${prompts.B}`, 'the link played');
        await page.paste('2 4\n');
        await until(page, shows, `2 4\n${prompts.K}Istruzione 1: 16\nIstruzione 2: 28\n` +
                    prompts.C, 'the K reply typed ahead of its prompt');
        await page.type('1\n');
        await until(page, shows, `1\n${prompts.B}`, 'the next cycle');
        await page.paste('1\n4\n0\n');
        await until(page, () => document.getElementById('status').textContent !== '', null,
                    'the end of the program');
        const seen = await page.evaluate(predictions);
        assert.deepEqual([seen.asking, seen.score, seen.record], [false, '', null]);
        const { transcript: expected } = plan([
          { at: 'B', type: '3\n' }, { at: 'K', type: '5\n' }, { at: 'C', type: '1\n' },
          { at: 'B', type: '2 4\n' },
          { at: 'C', type: '1\n' }, { at: 'B', paste: '1\n4\n0\n', sent: '1\n4\n0\n' }]);
        assert.equal(await page.evaluate(transcript), expected);
      });
    });

    it('turned off while asking show what was held; the link copied keeps them on',
       async () => {
         await on_page(session.browser, url(), async (page) => {
           await until(page, shows, prompts.B, 'the first prompt');
           assert.equal((await page.evaluate(predictions)).on, false, 'on without being asked');
           await page.click('#predict');
           await page.evaluate(() => document.getElementById('reply').focus());
           await page.type('1\n4\n');
           await until(page, () => !document.getElementById('prediction').hidden, null,
                       'the questions');
           await page.click('#predict');
           await until(page, shows, `Istruzione 2: 14\n${prompts.C}`, 'the results');
           const off = await page.evaluate(predictions);
           assert.deepEqual([off.on, off.asking, off.reply_shown, off.score],
                            [false, false, true, '']);
           await page.click('#predict');
           await page.evaluate(() => {
             window.copied = null;
             document.addEventListener('copy', (event) => {
               window.copied = event.clipboardData.getData('text/plain');
             });
             navigator.clipboard.writeText = (text) => {
               window.copied = text;
               return Promise.resolve();
             };
           });
           await page.click('#copy-link');
           await until(page, () => window.copied !== null, null, 'the link copied');
           assert.match(await page.evaluate(() => window.copied),
                        /\/raddoppio\.html#prevedi=1&input=1%0A4$/);
         });
       });

    it('are answered with the keyboard alone, Enter going from the first field to the second',
       async () => {
         await on_page(session.browser, url(), async (page) => {
           await until(page, shows, prompts.B, 'the first prompt');
           // From the reply field back to the control, with Shift-Tab, and Space.
           await page.evaluate(() => document.getElementById('predict').focus());
           await page.type(' ');
           assert.equal((await page.evaluate(predictions)).on, true);
           await page.evaluate(() => document.getElementById('reply').focus());
           await page.type('1\n');
           await until(page, shows, `1\n${prompts.K}`, 'the K prompt');
           await page.type('4\n');
           await until(page, () => document.activeElement?.id === 'predict-first', null,
                       'the focus on the first question');
           await page.type('4\n');
           // Enter went to the second question, and checked nothing yet.
           assert.deepEqual((({ focused, errors }) => ({ focused, errors }))(
             await page.evaluate(predictions)), { focused: 'predict-second', errors: ['', ''] });
           await page.type('10\n');
           await until(page, shows, prompts.C, 'the results');
           const seen = await page.evaluate(predictions);
           assert.deepEqual(seen.answer.map((line) => line.split('.')[0]), [
             'Istruzione 1: il programma ha stampato 8, non 4',
             'Istruzione 2: il programma ha stampato 14, non 10', 'I valori delle idee sbagliate ' +
             'li calcola la pagina, in aritmetica a 32 bit']);
           assert.equal(seen.focused, 'reply');
           await page.key('Tab');
           assert.equal(await page.evaluate(() => document.activeElement.textContent),
                        'Vedi il passo');
           await page.key('Enter');
           await until(page, () => document.activeElement?.id === 'step-next', null,
                       'the step view, at the first call of c');
           assert.equal(await page.evaluate(() => [...document.querySelectorAll('#step-list li')]
             .findIndex((item) => item.hasAttribute('aria-current'))), 3);
           // Skipped, the next cycle's results show at once.
           await page.evaluate(() => document.getElementById('reply').focus());
           await page.type('1\n2\n4\n');
           await until(page, () => document.activeElement?.id === 'predict-first', null,
                       'the questions of the second cycle');
           await page.key('Tab');
           await page.key('Tab');
           await page.key('Tab');
           assert.equal(await page.evaluate(() => document.activeElement.id), 'predict-skip');
           await page.key('Enter');
           await until(page, shows, `Istruzione 1: 16\nIstruzione 2: 28\n${prompts.C}`,
                       'the results, not predicted');
           assert.equal((await page.evaluate(predictions)).score, 'Previsioni giuste: 0 di 2');
         });
       });

    it('in the step view, ask what c reads at each call, once, and never keep a step from the ' +
       'next', async () => {
      await on_page(session.browser, url('#prevedi=1&input=1%0A4%0A'), async (page) => {
        await until(page, () => !document.getElementById('prediction').hidden, null,
                    'the questions of the results');
        await page.click('#predict-skip');
        await page.evaluate(() => { document.getElementById('steps').open = true; });
        await until(page, () => !document.getElementById('cycle-view').hidden, null, 'a cycle');
        const view = () => ({
          asking: !document.getElementById('read-question').hidden,
          now: document.getElementById('step-now').hidden ? null
            : document.getElementById('step-now').textContent,
          answer: document.getElementById('read-answer').textContent,
          b: document.querySelector('#picture .cell:nth-of-type(3) .value').textContent,
          expression: document.getElementById('expression').textContent,
          told: document.getElementById('step-told').textContent,
          step: [...document.querySelectorAll('#step-list li')]
            .findIndex((item) => item.hasAttribute('aria-current')),
        });
        const asked = [];
        for (let i = 0; i < 9; ++i) {
          await page.evaluate((n) => document.getElementById('step-list').children[n].click(), i);
          const seen = await page.evaluate(view);
          if (seen.asking)
            asked.push(i);
        }
        assert.deepEqual(asked, [3, 6, 7], 'asked at each call');
        // The first call: the value kept back, asked; the keys go on without an answer.
        await page.click('#step-marks li:nth-child(4)');
        const first = await page.evaluate(view);
        assert.deepEqual([first.b, first.expression, first.now],
                         ['?', 'Istruzione 1: c(&B) → ? * K', null]);
        assert.equal(first.told, 'Passo 4 di 9: istruzione 1, c con l’indirizzo di B: che ' +
                     'valore legge da B?');
        await page.key('ArrowRight');
        assert.equal((await page.evaluate(view)).step, 4);
        await page.key('ArrowLeft');
        await page.click('#read-guess');
        await page.type('1\n');
        const right = await page.evaluate(view);
        assert.deepEqual([right.asking, right.answer, right.b],
                         [false, 'Giusto: c legge 1, il valore che B = number1 vi ha appena ' +
                          'messo.', '2']);
        assert.ok(right.told.startsWith('Giusto: c legge 1'), right.told);
        // The second call of the second instruction, answered wrong.
        await page.click('#step-marks li:nth-child(8)');
        await page.click('#read-guess');
        await page.type('1\n');
        assert.equal((await page.evaluate(view)).answer, 'No: la prima chiamata ha già ' +
                     'raddoppiato B, che ora vale 2.');
        // The first call of the second instruction, shown without an answer.
        await page.click('#step-marks li:nth-child(7)');
        await page.click('#read-show');
        const shown = await page.evaluate(view);
        assert.deepEqual([shown.asking, shown.answer, shown.now.startsWith('Istruzione 2, prima')],
                         [false, '', true]);
        assert.equal(await page.evaluate(() => document.getElementById('predict-score')
          .textContent), 'Previsioni giuste: 1 di 2');
        await page.screenshot(join(screenshots, `predicting-${engine}-read.png`));
      });
    });
  });
}
