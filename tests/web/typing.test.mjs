// Keys typed while the reply field has not the focus, in each of the three
// engines: as the page loads, and as its first prompt appears (twenty loads
// each, and in Chromium on a processor made six times slower); after a click
// or Enter on the explanation; with the focus on a control, or nowhere.
// Nothing typed is lost, and nothing answers the wrong question.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { assert_same_text, browser_session, ended, names, on_page, play, transcript, until,
         waits_at } from './support/dialogue.mjs';
import { engine_names } from './support/engines.mjs';
import { plan, prompts } from './support/transcripts.mjs';

const loads = 20;

// Whether the page shows the first prompt.
function shows_first_prompt(b) {
  return document.getElementById('transcript')?.textContent.startsWith(b) ?? false;
}

for (const engine of engine_names) {
  describe(`${engine}: typing`, { concurrency: false, timeout: 600_000 }, () => {
    const session = browser_session(engine);

    const page_url = session.url;
    const slowdowns = engine === 'chromium' ? [1, 6] : [1];

    for (const cpu_slowdown of slowdowns) {
      const slower = cpu_slowdown === 1 ? '' : `, the processor ${cpu_slowdown} times slower`;

      it(`keeps keys typed at DOMContentLoaded, in order, ${loads} loads${slower}`, async () => {
        const expected = plan([{ at: 'B', type: '1\n' }, { at: 'K', type: '4\n' }]).transcript;
        for (let load = 0; load < loads; ++load) {
          await on_page(session.browser, page_url(), async (page) => {
            await page.type('1\n4\n');
            await until(page, (c) => document.getElementById('transcript').textContent
              .endsWith(c), prompts.C, `the continue question, load ${load}`);
            assert_same_text(await page.evaluate(transcript), expected, `load ${load}`);
            await until(page, waits_at, { text: expected, name: names.C },
                        'the reply field focused and named after the continue question');
          }, { until: 'domcontentloaded', cpu_slowdown });
        }
      });

      it(`keeps keys typed as the first prompt appears, ${loads} loads${slower}`, async () => {
        const expected = plan([{ at: 'B', type: '1234567 4 0\n' }]).transcript;
        for (let load = 0; load < loads; ++load) {
          await on_page(session.browser, page_url(), async (page) => {
            const deadline = Date.now() + 10_000;
            while (!(await page.evaluate(shows_first_prompt, prompts.B))) {
              if (Date.now() > deadline)
                assert.fail('no first prompt after 10 s');
            }
            await page.type('1234567 4 0\n');
            await until(page, ended, null, `the end of the program, load ${load}`);
            assert_same_text(await page.evaluate(transcript), expected, `load ${load}`);
          }, { until: 'domcontentloaded', cpu_slowdown });
        }
      });
    }

    it('opens and closes the explanation by click or Enter, and the reply still goes',
       async () => {
         const open = () => document.querySelector('details').open;
         await on_page(session.browser, page_url(), async (page) => {
           await play(page, [
             { at: 'B', prepare: (p) => p.click('summary'), type: '1\n' },
             { at: 'K', prepare: async (p) => {
               assert.equal(await p.evaluate(open), true, 'the click did not open it');
               await p.evaluate(() => document.querySelector('summary').focus());
               await p.key('Enter');
             }, type: '4\n' },
             { at: 'C', type: '0\n' }]);
           assert.equal(await page.evaluate(open), false, 'Enter did not close it');
         });
       });

    it('sends keys and pastes to the reply from a control, or from nowhere', async () => {
      const focus = (selector) => (p) => p.evaluate((s) => {
        if (s === 'body')
          document.activeElement.blur();
        else
          document.querySelector(s).focus();
      }, selector);
      await on_page(session.browser, page_url(), async (page) => {
        // A key on a control that does not take text goes to the reply;
        // Enter then sends it from there. With nothing focused, a paste goes
        // there too.
        await play(page, [
          { at: 'B', prepare: (p) => p.click('#copy'), type: '1\n' },
          { at: 'K', prepare: focus('#print-last'), type: '4\n' },
          { at: 'C', prepare: focus('body'), paste: '1\n2 4 0\n' }]);
      });
    });
  });
}
