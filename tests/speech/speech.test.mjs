// What a screen reader says of the page: Orca 43 reads the built page in
// Chromium and in Firefox ESR, on a desktop of its own (support/desktop.mjs),
// while xdotool types as a user would. One run of the dialogue per engine,
// by keys only: the predictions turned on from the field, by Shift-Tab,
// Space and Tab; 1, 4, the two results predicted, first x (refused) and 8,
// then 8 and 8, a refused reply, 0; then "Passo per passo", opened and
// stepped forward. What Orca said at each step, and what reached the
// synthesizer, is kept in build/speech/ENGINE/, a file per step; each check
// below is one promise the page makes, heard.
//
// Orca's voice and messages are in Italian: Orca 43 does not follow the
// language of the page (it asks for a voice of the text's language, then
// speaks with its own whatever the answer), so a page in Italian is heard in
// Italian only with Orca in Italian.
//
// RADDOPPIO_ENGINES (chromium,firefox) picks the engines.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import process from 'node:process';
import { after, before, describe, it } from 'node:test';

import { project } from '../web/support/paths.mjs';
import { start_server } from '../web/support/server.mjs';
import { start_desktop } from './support/desktop.mjs';

const engines = (process.env.RADDOPPIO_ENGINES ?? 'chromium,firefox').split(',')
  .filter((name) => name === 'chromium' || name === 'firefox');

const questions = {
  B: "Inserisci il valore dell'intero B, esclusivamente (1) per confronto con algoritmo " +
     'foglio excel:',
  K: "Inserisci il valore dell'intero K, preferibilmente (4):",
  C: 'Continuo (0 to exit and 1 to continue)?',
};
const results = ['Istruzione 1: 8', 'Istruzione 2: 14'];
// The questions, each named after its instruction in words (with its
// code, which the eye reads, in a span of its own: a blank may come before
// the colon that follows).
const predict = ['Istruzione 1, c con l’indirizzo di B, per K',
                 'Istruzione 2, c con l’indirizzo di B, più K meno 1 per c con l’indirizzo di B'];
const prediction_refused = 'Scrivi un numero intero, come 8 o';
const verdict = 'Istruzione 2: il programma ha stampato 14, non 8.';
const score = 'Previsioni giuste: 1 su 2';
const refusal = 'Risposta rifiutata: abc non è un numero intero; la domanda si ripete.';
const end = 'Programma terminato, stato di uscita: 0';
// How Orca says that a checkbox is checked: "spuntata", or "selezionata".
const checked = /\b(spuntat|selezionat)/;

// What is said of a symbol read as one, by Orca or by speech-dispatcher, in
// Italian or in English: "c(&B)" heard as "c aperta parentesi and B chiusa
// parentesi", "0xd58" as "zero ics-di cinquantotto".
const symbols_said = /paren|parentesi|\band b\b|e commerciale|ampersand|\bics\b|zero x/i;

// A step forward may take a while to be said on a loaded machine.
const step_seconds = 60;

// How many times `phrase` occurs in what was said, utterances joined: a
// phrase said twice in one utterance counts twice.
function count(said, phrase) {
  return said.join('\n').split(phrase).length - 1;
}

// Whether `phrases` occur in that order in what was said.
function in_order(said, phrases) {
  const text = said.join('\n');
  let from = 0;
  for (const phrase of phrases) {
    const at = text.indexOf(phrase, from);
    if (at < 0)
      return false;
    from = at + phrase.length;
  }
  return true;
}

const show = (said) => JSON.stringify(said, null, 1);

for (const engine of engines) {
  describe(`Orca in ${engine}`, { timeout: 30 * 60_000 }, () => {
    const kept = join(project, 'build', 'speech', engine);
    let server;
    let desktop;
    let number = 0;
    const heard = {}; // of each step: { said, synthesized }

    // Runs `act` (keys typed), then hears what Orca says until `done` holds
    // of it, and keeps it as step `name`; with `optional`, a step whose
    // words never come is kept as heard, for the checks to tell.
    async function step(name, act, done, { seconds = 90, optional = false } = {}) {
      const mark = desktop.mark();
      await act();
      let said;
      try {
        said = await desktop.hear(mark, done, { seconds, what: name });
      } catch (error) {
        if (!optional)
          throw error;
        said = desktop.said_since(mark);
      }
      const synthesized = desktop.synthesized_since(mark);
      heard[name] = { said, synthesized };
      ++number;
      writeFileSync(join(kept, `${String(number).padStart(2, '0')}-${name}.txt`),
                    `What Orca said:\n${said.map((u) => `» ${u}\n`).join('')}\n` +
                    `What reached the synthesizer:\n${synthesized.map((u) => `» ${u}\n`)
                      .join('')}`);
      return said;
    }

    // Moves the focus with `key` until what is said names `name`, for
    // `presses` presses at most; each press waits until something is said.
    async function move_focus_to(key, name, presses, what) {
      const all = [];
      for (let i = 0; i < presses; ++i) {
        const mark = desktop.mark();
        await desktop.key(key);
        const said = await desktop.hear(mark, (s) => s.length > 0, { seconds: 30, settle: 1,
                                                                       what });
        all.push(...said);
        if (said.some((utterance) => name.test(utterance)))
          return all;
      }
      throw new Error(`${what}: not reached in ${presses} presses of ${key}; Orca said ` +
                      show(all));
    }

    before(async () => {
      rmSync(kept, { recursive: true, force: true });
      mkdirSync(kept, { recursive: true });
      server = await start_server();
      desktop = await start_desktop({ language: 'it' });
    });

    after(async () => {
      await desktop?.close();
      await server?.close();
    });

    describe('the dialogue', () => {
      before(async () => {
        // Until the field is said, and Orca is in focus mode, where what is
        // typed goes to the field. Now and then Chromium, just started, told
        // Orca that the page was loading again after it had loaded
        // ("Caricamento. Attendere."), and Orca then said nothing of the focus
        // moved to the field, nor of anything after: in one run of CI, twice
        // in a row, each time in a browser started anew. The page is then
        // loaded again in the same browser (F5), which tells Orca of a load
        // that ends; failing that, opened in a new browser. What was said
        // the first time is kept too.
        const field_said = (said) => said.some((u) => u.includes(questions.B)) &&
                                     desktop.in_focus_mode();
        // The page as most open it, with no fragment: Orca in Chromium, given
        // a link with one, goes to where the fragment points and reads no
        // heading on the way.
        const open = () => desktop.open(engine, `${server.origin}/raddoppio.html`);
        const first = await step('load', open, field_said, { seconds: 60, optional: true });
        if (!field_said(first)) {
          const reloaded = await step('reload', () => desktop.key('F5'), field_said,
                                      { seconds: 60, optional: true });
          heard.load = heard.reload;
          if (!field_said(reloaded)) {
            await desktop.close_browser();
            await step('load-again', open, field_said);
            heard.load = heard['load-again'];
          }
        }
        await step('to-predict', () => move_focus_to('shift+Tab', /Prevedi i risultati/, 3,
                                                     'the control of the predictions'),
                   (said) => said.length > 0);
        await step('predict-on', () => desktop.key('space'),
                   (said) => said.some((u) => checked.test(u) && !/\bnon /.test(u)));
        await step('back-to-field', () => desktop.key('Tab'),
                   (said) => said.some((u) => u.includes(questions.B)) && desktop.in_focus_mode());
        await step('reply-1', async () => {
          await desktop.type('1');
          await desktop.key('Return');
        }, (said) => said.some((u) => u.includes(questions.K)));
        await step('reply-4', async () => {
          await desktop.type('4');
          await desktop.key('Return');
        }, (said) => said.some((u) => u.includes(predict[0])));
        await step('predict-1-x', async () => {
          await desktop.type('x');
          await desktop.key('Return');
        }, (said) => said.some((u) => u.includes(predict[1])));
        await step('predict-2-refused', async () => {
          await desktop.type('8');
          await desktop.key('Return');
        }, (said) => said.some((u) => u.includes(prediction_refused)));
        await step('predict-1', async () => {
          await desktop.key('ctrl+a');
          await desktop.type('8');
          await desktop.key('Return');
        }, (said) => said.some((u) => u.includes(predict[1])));
        await step('predict-2', () => desktop.key('Return'),
                   (said) => said.some((u) => u.includes(questions.C)) &&
                     said.some((u) => u.includes(verdict)) &&
                     said.some((u) => u.includes(results[1])));
        await step('reply-abc', async () => {
          await desktop.type('abc');
          await desktop.key('Return');
        }, (said) => said.some((u) => u.includes('non è un numero intero')));
        await step('reply-0', async () => {
          await desktop.type('0');
          await desktop.key('Return');
        }, (said) => said.some((u) => u.includes('stato di uscita')));
      });

      it('at load: the page named, then the field named after the B question', () => {
        const { said } = heard.load;
        const field = said.findIndex((u) => u.includes(questions.B));
        assert.ok(field >= 0, `the B question was not said: ${show(said)}`);
        assert.match(said[field], /campo inserimento/,
                     `the B question was not said as the field's name: ${show(said)}`);
        // What else Orca says on the way depends on whether the focus
        // reaches the field before or after it handles the end of the load,
        // which the page does not decide: in runs of the same page, in
        // either engine, it read the heading, or named the main landmark,
        // the window or the load after the page's title, with or without a
        // summary of the page. Each of them names the page.
        assert.ok(said.slice(0, field).some((u) => /\braddoppio\b/.test(u)),
                  `the page not named before the field: ${show(said)}`);
      });

      it('the predictions turned on by keys: the control named, then said to be checked, ' +
         'and the field named after the B question again', () => {
        assert.ok(heard['to-predict'].said.some((u) => /Prevedi i risultati casella/.test(u) &&
                                                       /\bnon /.test(u) && checked.test(u)),
                  show(heard['to-predict'].said));
        assert.ok(heard['predict-on'].said.some((u) => checked.test(u) && !/\bnon /.test(u)),
                  show(heard['predict-on'].said));
        assert.ok(heard['back-to-field'].said.some((u) => u.includes(questions.B) &&
                                                          /campo inserimento/.test(u)),
                  show(heard['back-to-field'].said));
      });

      it('after 1 Enter: the K question, once', () => {
        const { said } = heard['reply-1'];
        assert.equal(count(said, questions.K), 1, show(said));
      });

      it('after 4 Enter: the first question of the predictions, not the results', () => {
        const { said } = heard['reply-4'];
        assert.ok(said.some((u) => u.includes(predict[0]) && /campo inserimento/.test(u)),
                  `the first question not said as a field's name: ${show(said)}`);
        for (const phrase of results)
          assert.equal(count(said, phrase), 0, `${phrase} told before it was predicted`);
      });

      it('after x Enter: the second question', () => {
        const { said } = heard['predict-1-x'];
        assert.equal(count(said, predict[1]), 1, show(said));
      });

      it('after 8 Enter: why x is refused, once, and the focus back on its field', () => {
        const { said } = heard['predict-2-refused'];
        assert.equal(count(said, prediction_refused), 1, show(said));
        assert.ok(said.some((u) => u.includes(predict[0])), show(said));
        for (const phrase of results)
          assert.equal(count(said, phrase), 0, `${phrase} told before it was predicted`);
      });

      it('after 8 in place of x, Enter: the second question again', () => {
        const { said } = heard['predict-1'];
        assert.equal(count(said, predict[1]), 1, show(said));
      });

      it('after 8 Enter again: the answer once, the results and the continue question once, ' +
         'the results in order', () => {
        const { said } = heard['predict-2'];
        for (const phrase of [verdict, score, ...results, questions.C])
          assert.equal(count(said, phrase), 1, `${phrase}: ${show(said)}`);
        assert.ok(in_order(said, results), `not in order: ${show(said)}`);
        // Once in the whole run: not told again with what comes later.
        const later = ['reply-abc', 'reply-0'].flatMap((name) => heard[name].said);
        for (const phrase of [verdict, score, ...results])
          assert.equal(count(later, phrase), 0, `${phrase} told again later: ${show(later)}`);
      });

      it('a refused reply, abc: the page says so, once', () => {
        const { said } = heard['reply-abc'];
        assert.equal(count(said, refusal), 1, show(said));
      });

      it('the end of the run at 0: the exit status, once', () => {
        const { said } = heard['reply-0'];
        assert.equal(count(said, end), 1, show(said));
      });
    });

    describe('the step view', () => {
      const forward = 4;
      before(async () => {
        // From the exit status back to the view's control, then open it.
        await step('to-step-view', () => move_focus_to('shift+Tab', /Passo per passo/, 12,
                                                        'the control "Passo per passo"'),
                   () => true, { seconds: 1 });
        await step('open-step-view', () => desktop.key('Return'), (said) => said.length > 0,
                   { seconds: 30 });
        // To the control that steps forward, by Tab, and forward with it.
        await step('to-step-forward', () => move_focus_to(
          'Tab', /Passo successivo|Avanti/, 12, 'the control that steps forward'),
                   () => true, { seconds: 1 });
        for (let i = 1; i <= forward; ++i)
          await step(`step-forward-${i}`, () => desktop.key('space'),
                     (said) => said.length > 0, { seconds: step_seconds, optional: true });
      });

      const stepped = () => Array.from({ length: forward },
                                       (_, i) => heard[`step-forward-${i + 1}`]);

      it('opening it tells its first step, or the cycle and where the steps start', () => {
        const { said } = heard['open-step-view'];
        assert.ok(said.some((u) => /\bpasso 1 di \d+/i.test(u)),
                  `the first step not told: ${show(said)}`);
      });

      it('the control that steps forward is named "Passo successivo"', () => {
        const { said } = heard['to-step-forward'];
        assert.ok(said.some((u) => u.includes('Passo successivo')), show(said));
      });

      it('each step forward says one sentence', () => {
        for (const [i, { said }] of stepped().entries()) {
          assert.equal(said.length, 1, `step forward ${i + 1}: ${show(said)}`);
          assert.doesNotMatch(said[0].trim(), /[.!?]\s+\S/,
                              `step forward ${i + 1}, more than a sentence: ${show(said)}`);
        }
      });

      it('no symbol is read as a symbol', () => {
        for (const [i, { said, synthesized }] of stepped().entries()) {
          for (const text of synthesized)
            assert.doesNotMatch(text, symbols_said, `step forward ${i + 1}, heard: ${text}`);
          for (const utterance of said)
            assert.doesNotMatch(utterance, /[()&=]|0x/,
                                `step forward ${i + 1}, symbols the synthesizer drops or ` +
                                `spells: ${utterance}`);
        }
      });

      it('a call of c is said in words: "c con l\'indirizzo di B"', () => {
        const said = stepped().flatMap((s) => s.said);
        assert.ok(said.some((u) => /c con l['’]indirizzo di B/.test(u)), show(said));
      });
    });
  });
}
