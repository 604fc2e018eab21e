// The predictions in each of the three browser engines, as a student meets
// them: the mode from a link or the control; a cycle's results held back
// until its questions are answered, then shown as the program printed
// them, with the page's answers, each told once, and the steps they point
// at; nothing held for replies already there; the questions named after
// their instruction, refused beside their fields and told; any whole
// number taken; keys that reach the dialogue only from it; lines pasted
// into the questions; the keyboard alone; what c reads asked at each call
// of the step view, tried again, and kept from sight until answered; and
// the answer on a phone's screen.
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
    reply: document.getElementById('reply').value,
    answer: [...document.querySelectorAll('#prediction-answer p')].map((p) => p.textContent),
    score: text('predict-score'),
    told: text('announcer'),
    refusal_told: text('prediction-told'),
    focused: document.activeElement?.id ?? null,
    values: [document.getElementById('predict-first').value,
             document.getElementById('predict-second').value],
    errors: [text('predict-first-error'), text('predict-second-error')],
    record: document.getElementById('predictions').hidden ? null : text('predictions-record'),
  };
}

const transcript = () => document.getElementById('transcript').textContent;
const questions_shown = () => !document.getElementById('prediction').hidden;

// Waits for the questions, and for the frame that shows what the program printed
// before them: the questions appear as the program waits, the dialogue's last lines
// at the frame that follows, and a busy machine may put that frame off.
async function until_asked(page, what) {
  await until(page, questions_shown, null, what);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
}

const current_step = () => [...document.querySelectorAll('#step-list li')]
  .findIndex((item) => item.hasAttribute('aria-current'));

// The box of `selector`'s element in the window: [top, bottom, height].
function box_of(selector) {
  const box = document.querySelector(selector).getBoundingClientRect();
  return [box.top, box.bottom, box.height, innerHeight];
}

for (const engine of engine_names) {
  describe(`${engine}: the predictions`, { concurrency: false, timeout: 300_000 }, () => {
    const session = browser_session(engine);
    const url = (fragment = '') => `${session.url()}${fragment}`;

    it('hold the results back until answered, show them as printed, and answer once, with ' +
       'the arithmetic and the wrong idea', async () => {
      await on_page(session.browser, url('#prevedi=1'), async (page) => {
        await until(page, shows, prompts.B, 'the first prompt');
        assert.equal((await page.evaluate(predictions)).on, true, 'the link turns them on');
        await page.type('1\n');
        await until(page, shows, `1\n${prompts.K}`, 'the K prompt');
        await page.type('4\n');
        await until_asked(page, 'the questions');
        const asked = await page.evaluate(predictions);
        assert.deepEqual([asked.focused, asked.reply_shown], ['predict-first', false]);
        assert.ok((await page.evaluate(transcript)).endsWith(`${prompts.K}4\n`),
                  'the results shown before the answers');
        // Each question names its instruction, for the eye and for the ear;
        // the fields bring a keyboard with a minus.
        assert.deepEqual(await page.evaluate(() => ['predict-first', 'predict-second', 'read-guess']
          .map((id) => document.getElementById(id).inputMode)), ['text', 'text', 'text']);
        assert.deepEqual(await page.evaluate(() => ['predict-first', 'predict-second'].map((id) => {
          const label = document.getElementById(id).labels[0];
          return [label.querySelector('code').textContent,
                  label.querySelector('.visually-hidden').textContent,
                  label.textContent.startsWith(`Istruzione ${id.endsWith('first') ? 1 : 2}, `),
                  label.textContent.endsWith(': quanto stamperà?')];
        })), [['c(&B) * K', 'c con l’indirizzo di B, per K', true, true],
              ['c(&B) + (K - 1) * c(&B)', 'c con l’indirizzo di B, più K meno 1 per c con ' +
               'l’indirizzo di B', true, true]]);
        await page.screenshot(join(screenshots, `predicting-${engine}-asked.png`));
        // What is no whole number, or too long to be one, is refused beside
        // its field and told.
        await page.type('2.5\n');
        await page.type(`${'9'.repeat(21)}\n`);
        await until(page, () => document.activeElement?.id === 'predict-first', null,
                    'the focus on the field refused');
        const refused = await page.evaluate(predictions);
        assert.equal(refused.asking, true);
        assert.deepEqual(refused.errors, ['Scrivi un numero intero, come 8 o −3.',
                                          'Il numero è troppo lungo: scrivine uno di 20 cifre ' +
                                          'al massimo.']);
        assert.equal(refused.focused, 'predict-first');
        assert.equal(refused.refusal_told, `Istruzione 1: ${refused.errors[0]} Istruzione 2: ` +
                     `${refused.errors[1]}`);
        assert.equal(await page.evaluate(() => document.getElementById('predict-first')
          .getAttribute('aria-invalid')), 'true');
        await page.evaluate(() => {
          document.getElementById('predict-first').value = '';
          document.getElementById('predict-second').value = '';
        });
        await page.type('8\n8\n');
        await until(page, shows, prompts.C, 'the results and the continue question');
        const { transcript: expected } = plan([{ at: 'B', type: '1\n' }, { at: 'K', type: '4\n' }]);
        assert.ok(expected.endsWith(`Istruzione 2: 14\n${prompts.C}`));
        assert.equal(await page.evaluate(transcript), expected, 'not what the program printed');
        const answered = await page.evaluate(predictions);
        assert.deepEqual(answered.answer, [
          'Istruzione 1: previsione giusta, 8. La chiamata c(&B) dà 2: 2 × 4 = 8.',
          'Istruzione 2: il programma ha stampato 14, non 8. La prima chiamata di c(&B) dà 2, la ' +
          'seconda 4: 2 + 3 × 4 = 14. Vedi il passo',
          '8 sarebbe il risultato se c non cambiasse B: invece c raddoppia B, e la seconda ' +
          'chiamata legge il B già raddoppiato dalla prima. Vedi il passo',
          'I valori delle idee sbagliate li calcola la pagina, con l’aritmetica a 32 bit del ' +
          'programma.']);
        assert.equal(answered.score, 'Previsioni giuste: 1 su 2');
        // Told once, in one text with what the program printed: the answer
        // in words, the count, the results; the prompt is the field's name.
        await until(page, () => document.getElementById('announcer').textContent !== '', null,
                    'the answer told');
        const told = (await page.evaluate(predictions)).told.split('\n');
        assert.deepEqual(told, [
          'Istruzione 1: previsione giusta, 8. La chiamata di c con l’indirizzo di B dà 2: 2 per 4 ' +
          'fa 8.',
          'Istruzione 2: il programma ha stampato 14, non 8. La prima chiamata di c con ' +
          'l’indirizzo di B dà 2, la seconda 4: 2 più 3 per 4 fa 14.',
          answered.answer[2].replace(' Vedi il passo', ''), answered.answer[3],
          'Previsioni giuste: 1 su 2.', 'Istruzione 1: 8', 'Istruzione 2: 14']);
        assert.equal(await page.evaluate(() => document.getElementById('predict-score')
          .closest('[aria-live], [role="status"]')), null, 'the count is told twice');
        assert.deepEqual([answered.asking, answered.reply_shown, answered.focused],
                         [false, true, 'reply']);
        assert.equal(answered.record, 'Ciclo 1 (B = 1, K = 4): Istruzione 1: prevista 8, ' +
                     'stampata 8, giusta; Istruzione 2: prevista 8, stampata 14, sbagliata.');
        await page.screenshot(join(screenshots, `predicting-${engine}-answered.png`));
        // Then the region is emptied: a screen reader does not meet it again.
        await until(page, () => document.getElementById('announcer').textContent === '', null,
                    'the answer taken out of the live region');
        // The step the idea points at, the second call of c, asks what it
        // reads: the focus is on its question, and what is typed goes there.
        await page.click('#prediction-answer p:nth-child(3) button');
        await until(page, () => document.activeElement?.id === 'read-guess', null,
                    'the focus on the question of the step');
        assert.deepEqual(await page.evaluate(() => [
          document.getElementById('steps').open, document.getElementById('cycle-title')
            .getBoundingClientRect().top >= -1]), [true, true]);
        assert.equal(await page.evaluate(current_step), 7);
        await page.type('2\n');
        await until(page, () => document.getElementById('read-answer').textContent !== '', null,
                    'the read answered');
        assert.equal(await page.evaluate(transcript), expected, 'the keys reached the dialogue');
        assert.equal((await page.evaluate(predictions)).reply, '');
      });
    });

    it('take any whole number, and name every idea that gives it, the wrap-around among them',
       async () => {
         await on_page(session.browser, url('#prevedi=1&input=1073741824%0A3%0A'), async (page) => {
           await until_asked(page, 'the questions');
           await page.type('6442450944\n0\n');
           await until(page, shows, prompts.C, 'the results');
           const seen = await page.evaluate(predictions);
           assert.deepEqual(seen.answer, [
             'Istruzione 1: il programma ha stampato −2147483648, non 6442450944. La chiamata ' +
             'c(&B) dà −2147483648 (2147483648 ridotto a 32 bit): −2147483648 × 3 = −6442450944, ' +
             'che non sta in un intero a 32 bit: diventa −2147483648. Vedi il passo',
             '6442450944 sarebbe il risultato se il programma calcolasse con interi senza ' +
             'limiti: invece calcola con interi a 32 bit, e il valore esatto vi diventa ' +
             '−2147483648. Vedi il passo',
             'Istruzione 2: il programma ha stampato −2147483648, non 0. La prima chiamata di ' +
             'c(&B) dà −2147483648 (2147483648 ridotto a 32 bit), la seconda 0 (−4294967296 ' +
             'ridotto a 32 bit): −2147483648 + 2 × 0 = −2147483648. Vedi il passo',
             '0 sarebbe il risultato se il programma facesse prima la chiamata di destra: invece ' +
             'le fa da sinistra a destra. Vedi il passo',
             'Oppure: 0 sarebbe il risultato se B restasse raddoppiato dall’Istruzione 1: invece ' +
             'ogni istruzione riparte dal B inserito (B = number1). Vedi il passo',
             'I valori delle idee sbagliate li calcola la pagina, con l’aritmetica a 32 bit del ' +
             'programma.']);
           assert.equal(seen.record, 'Ciclo 1 (B = 1073741824, K = 3): Istruzione 1: prevista ' +
                        '6442450944, stampata -2147483648, sbagliata; Istruzione 2: prevista 0, ' +
                        'stampata -2147483648, sbagliata.');
           // Each idea's control goes to its own step.
           const steps = [];
           for (const line of [2, 4, 5]) {
             await page.click(`#prediction-answer p:nth-child(${line}) button`);
             await until(page, () => document.querySelector('#step-list [aria-current]') !== null,
                         null, 'the step view at the step');
             steps.push(await page.evaluate(current_step));
             await page.click('#step-return');
           }
           assert.deepEqual(steps, [3, 6, 5], 'the first call, the first of the second ' +
                            'instruction, B set for the second');
         });
       });

    it('send no key to the dialogue from the step view or the answers; while the questions ' +
       'wait, a key typed elsewhere goes to the first empty one', async () => {
      await on_page(session.browser, url('#prevedi=1&input=1%0A4%0A'), async (page) => {
        await until_asked(page, 'the questions');
        const before = await page.evaluate(transcript);
        // A click on the page's text, then keys: to the questions, in turn.
        await page.click('.lead');
        await page.type('8');
        await page.click('.lead');
        await page.type('9');
        const typed = await page.evaluate(predictions);
        assert.deepEqual([typed.values, typed.focused, typed.asking], [['8', '9'],
                                                                       'predict-second', true]);
        await page.evaluate(() => { document.getElementById('predict-second').value = ''; });
        await page.type('10\n');
        await until(page, shows, prompts.C, 'the results');
        const printed = await page.evaluate(transcript);
        // At the answers, on a control of theirs: nothing reaches the dialogue.
        await page.evaluate(() => document.querySelector('#prediction-answer button').focus());
        await page.type('1');
        // In the step view, on its summary, on a step control, and on its text.
        await page.click('#steps summary');
        await until(page, () => !document.getElementById('cycle-view').hidden, null, 'a cycle');
        await page.type('2');
        await page.click('#step-next');
        await page.type('1\n');
        await page.click('#what-ifs');
        await page.type('0\n');
        assert.equal(await page.evaluate(transcript), printed, 'a key reached the dialogue');
        assert.equal((await page.evaluate(predictions)).reply, '');
        assert.ok(before.length < printed.length);
        // The way back: the reply field on the screen, with the focus.
        await page.click('#step-return');
        await until(page, () => document.activeElement?.id === 'reply', null, 'the reply field');
        const [top, bottom, , height] = await page.evaluate(box_of, '#reply');
        assert.ok(top >= 0 && bottom <= height, `the reply field at ${top} to ${bottom} px`);
        await page.type('0\n');
        await until(page, () => document.getElementById('status').textContent !== '', null,
                    'the end');
      });
    });

    it('take lines pasted into a question a line a field, and put the focus on the field ' +
       'refused', async () => {
      await on_page(session.browser, url('#prevedi=1&input=1%0A4%0A'), async (page) => {
        await until_asked(page, 'the questions');
        const before = await page.evaluate(transcript);
        await page.evaluate(() => document.getElementById('predict-first').focus());
        await page.paste('8\n14\n');
        const pasted = await page.evaluate(predictions);
        assert.deepEqual([pasted.values, pasted.asking], [['8', '14'], true]);
        assert.equal(await page.evaluate(transcript), before, 'the paste reached the dialogue');
        // Only the second refused: the focus goes there, and the first keeps its value.
        await page.evaluate(() => { document.getElementById('predict-second').value = 'x'; });
        await page.click('#predict-check');
        await until(page, () => document.activeElement?.id === 'predict-second', null,
                    'the focus on the field refused');
        const refused = await page.evaluate(predictions);
        assert.deepEqual([refused.values, refused.errors[0]], [['8', 'x'], '']);
        await page.evaluate(() => { document.getElementById('predict-second').value = ''; });
        await page.type('14\n');
        await until(page, shows, prompts.C, 'the results');
        assert.equal((await page.evaluate(predictions)).score, 'Previsioni giuste: 2 su 2');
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
           await until_asked(page, 'the questions');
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
             'Istruzione 1: il programma ha stampato 8, non 4', '4 sarebbe il risultato se c ' +
             'restituisse B senza raddoppiarlo: invece c restituisce il doppio di B',
             'Istruzione 2: il programma ha stampato 14, non 10',
             '10 sarebbe il risultato se il programma facesse prima la chiamata di destra: ' +
             'invece le fa da sinistra a destra',
             'I valori delle idee sbagliate li calcola la pagina, con l’aritmetica a 32 bit del ' +
             'programma']);
           assert.equal(seen.focused, 'reply');
           // Past the controls of the dialogue, to the answers' first control.
           for (let i = 0; i < 3 && (await page.evaluate(() => document.activeElement
             .textContent)) !== 'Vedi il passo'; ++i)
             await page.key('Tab');
           assert.equal(await page.evaluate(() => document.activeElement.textContent),
                        'Vedi il passo');
           await page.key('Enter');
           await until(page, () => document.activeElement?.id === 'step-next', null,
                       'the step view, at the first result, the forward control focused');
           assert.equal(await page.evaluate(current_step), 4);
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
           assert.equal((await page.evaluate(predictions)).score, 'Previsioni giuste: 0 su 2');
         });
       });

    it('in the step view, ask what c reads at each call, keep it from sight until answered, ' +
       'take another try, and never keep a step from the next', async () => {
      await on_page(session.browser, url('#prevedi=1&input=1%0A4%0A'), async (page) => {
        await until_asked(page, 'the questions of the results');
        await page.click('#predict-skip');
        await page.evaluate(() => { document.getElementById('steps').open = true; });
        await until(page, () => !document.getElementById('cycle-view').hidden, null, 'a cycle');
        const view = () => ({
          asking: !document.getElementById('read-question').hidden,
          // The step in words, and whether it is hidden: its text, even
          // hidden, is in the page for whoever reads its source.
          now: `${document.getElementById('step-now').hidden ? 'hidden: ' : ''}` +
               document.getElementById('step-now').textContent,
          answer: document.getElementById('read-answer').textContent,
          error: document.getElementById('read-error').textContent,
          b: document.querySelector('#picture .cell:nth-of-type(3) .value').textContent,
          expression: document.getElementById('expression').textContent,
          instructions: document.getElementById('cycle-instructions').textContent,
          what_ifs: document.getElementById('what-ifs').textContent,
          list: [...document.querySelectorAll('#step-list li')].map((item) => item.textContent),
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
        // The first call: the value kept back everywhere the cycle shows one
        // after it, asked; the keys go on without an answer.
        await page.click('#step-marks li:nth-child(4)');
        const first = await page.evaluate(view);
        assert.deepEqual([first.b, first.expression, first.now],
                         ['?', 'Istruzione 1: c(&B) → ? * K', 'hidden: ']);
        assert.equal(first.instructions, 'Istruzione 1c(&B) * K (i valori, dopo la risposta)' +
                     'Istruzione 2c(&B) + (K - 1) * c(&B) (i valori, dopo la risposta)');
        assert.equal(first.what_ifs, 'Dopo la risposta.');
        assert.deepEqual(first.list.slice(4).filter((item) => /× |= 8|vi scrive/.test(item)), [],
                         'a value after the step asked');
        assert.equal(first.list[5], 'Istruzione 2: B = number1, quindi B torna a 1.Istruzione 2: ' +
                     'B torna al valore di number1, cioè 1.');
        assert.equal(first.told, 'Passo 4 di 9: istruzione 1, c con l’indirizzo di B: che ' +
                     'valore legge da B?');
        await page.key('ArrowRight');
        assert.equal((await page.evaluate(view)).step, 4);
        await page.key('ArrowLeft');
        // Wrong, then right: the first answer is the one recorded.
        await page.click('#read-guess');
        await page.type('2\n');
        const wrong = await page.evaluate(view);
        assert.deepEqual([wrong.asking, wrong.b, wrong.answer],
                         [true, '?', ''], 'the value shown after a wrong answer');
        assert.equal(wrong.error, 'No: B è stato appena rimesso al valore inserito, e c non l’ha ' +
                     'ancora raddoppiato. Riprova, o premi «Mostra».');
        assert.equal(wrong.told, wrong.error);
        await page.evaluate(() => { document.getElementById('read-guess').value = ''; });
        await page.type('1\n');
        const right = await page.evaluate(view);
        assert.deepEqual([right.asking, right.answer, right.b, right.error],
                         [false, 'Giusto: c legge 1, il valore che B ha appena ricevuto da ' +
                          'number1.', '2', '']);
        assert.ok(right.told.startsWith('Giusto: c legge 1'), right.told);
        assert.match(right.instructions, /2 × 4 = 8/);
        // The first call of the second instruction, shown after a wrong answer.
        await page.click('#step-marks li:nth-child(7)');
        await page.click('#read-guess');
        await page.type('9\n');
        await page.click('#read-show');
        const shown = await page.evaluate(view);
        assert.deepEqual([shown.asking, shown.answer], [false, 'c legge 1, il valore che B ha ' +
                                                              'appena ricevuto da number1.']);
        assert.equal(await page.evaluate(() => document.getElementById('predictions-record')
          .textContent), 'Ciclo 1 (B = 1, K = 4): lettura di c nell’Istruzione 1: prevista 2, ' +
                     'letta 1, sbagliata; lettura di c nell’Istruzione 2, prima chiamata: ' +
                     'prevista 9, letta 1, sbagliata.');
        assert.equal(await page.evaluate(() => document.getElementById('predict-score')
          .textContent), 'Previsioni giuste: 0 su 2');
        await page.screenshot(join(screenshots, `predicting-${engine}-read.png`));
      });
    });

    it('360 px: the answer in the window after each cycle\'s Verifica, over a third of it at ' +
       'most', async () => {
      await on_page(session.browser, url('#prevedi=1'), async (page) => {
        for (const [b, k, guesses] of [[1, 4, '8\n8\n'], [3, 5, '30\n30\n'],
                                       [1073741824, 3, '6442450944\n0\n']]) {
          await until(page, shows, prompts.B, 'the B prompt');
          await page.type(`${b}\n`);
          await until(page, shows, `${b}\n${prompts.K}`, 'the K prompt');
          await page.type(`${k}\n`);
          await until_asked(page, 'the questions');
          await page.type(guesses);
          await until(page, shows, prompts.C, 'the results');
          await page.evaluate(() => new Promise((resolve) =>
            requestAnimationFrame(() => requestAnimationFrame(resolve))));
          const [top, bottom, , height] = await page.evaluate(box_of,
                                                             '#prediction-answer p:first-child');
          assert.ok(top >= 0 && bottom <= height, `${b} ${k}: the answer's first line at ` +
                    `${top} to ${bottom} px of ${height}`);
          const [, , box] = await page.evaluate(box_of, '#prediction-answer');
          assert.ok(box <= height / 3 + 1, `${b} ${k}: the answer takes ${box} px of ${height}`);
          await page.screenshot(join(screenshots, `predicting-${engine}-360-${b}.png`));
          if (b !== 1073741824)
            await page.type('1\n');
        }
      }, { width: 360, height: 740, touch: true });
    });

    if (engine === 'chromium') {
      // The one engine here whose touch screen is a coarse pointer.
      it('360 px, a finger: the step controls and the answers\' controls 44 px each way',
         async () => {
           await on_page(session.browser, url('#prevedi=1&input=1%0A4%0A'), async (page) => {
             await until_asked(page, 'the questions');
             await page.type('8\n8\n');
             await until(page, shows, prompts.C, 'the results');
             await page.click('#prediction-answer p:nth-child(3) button');
             await until(page, () => !document.getElementById('cycle-view').hidden, null,
                         'the step view');
             const small = await page.evaluate(() => [
               ...document.querySelectorAll('#step-controls button, #prediction-answer button, ' +
                                            '#read-question button, #prediction button')]
               .filter((button) => button.getClientRects().length > 0)
               .map((button) => [button.textContent, button.getBoundingClientRect()])
               .filter(([, box]) => box.width < 44 || box.height < 44)
               .map(([name, box]) => `${name}: ${box.width} × ${box.height}`));
             assert.deepEqual(small, []);
             assert.equal(await page.evaluate(() => document.querySelector('.marks-legend')
               .textContent.startsWith('B, K: risposte lette')), true);
           }, { width: 360, height: 740, touch: true });
         });
    }
  });
}
