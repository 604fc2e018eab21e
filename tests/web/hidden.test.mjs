// A long paste in a tab that is hidden as it runs (another tab brought to
// the front), in Chromium and Firefox, which hide a tab behind another: it
// runs to the end, its turns waiting for no frame and no timer, since a
// hidden tab draws no frames and holds its timers to one a second or less
// often. How long it takes, hidden and in view, is bench/web's to measure,
// and is printed here. (WebDriver gives WebKit's MiniBrowser one tab.)
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { browser_session, ended, until } from './support/dialogue.mjs';
import { engine_names } from './support/engines.mjs';
import { prompts } from './support/transcripts.mjs';

const cycles = 100_000;
const pasted = `${'1 4 1\n'.repeat(cycles - 1)}2 4 0\n`;

for (const engine of engine_names.filter((name) => name !== 'webkit')) {
  describe(`${engine}: a hidden tab`, { concurrency: false, timeout: 300_000 }, () => {
    const session = browser_session(engine);

    // Pastes the cycles at the first prompt, hides the tab behind another
    // if asked, and resolves with the milliseconds to the program's end and
    // how many times a turn of the program, in the hidden tab, set the timer
    // that stands in for a frame where frames stop (frames.mjs).
    async function paste_run(hide) {
      const page = await session.browser.open(session.url());
      let other = null;
      try {
        await until(page, (b) => document.getElementById('transcript').textContent === b &&
                    document.activeElement?.id === 'reply', prompts.B, 'the first prompt');
        await page.evaluate(() => {
          window.turn_timers_hidden = 0;
          const set = window.setTimeout;
          window.setTimeout = (fn, delay, ...rest) => {
            if (document.hidden && delay === 100)
              ++window.turn_timers_hidden;
            return set(fn, delay, ...rest);
          };
        });
        const started = Date.now();
        await page.paste(pasted);
        if (hide) {
          other = await session.browser.open('about:blank');
          await other.page.bringToFront();
          assert.equal(await page.evaluate(() => document.visibilityState), 'hidden');
        }
        await until(page, ended, null, 'the end of the program', 120_000);
        const ms = Date.now() - started;
        assert.equal(await page.evaluate(() => document.getElementById('status').textContent),
                     'Programma terminato, stato di uscita: 0');
        if (hide)
          assert.equal(await page.evaluate(() => document.visibilityState), 'hidden');
        return { ms, turn_timers: await page.evaluate(() => window.turn_timers_hidden) };
      } finally {
        await other?.close();
        await page.close();
      }
    }

    it(`runs a paste of ${cycles.toLocaleString('en')} cycles to the end, waiting for no timer`,
       async () => {
         const in_view = await paste_run(false);
         const hidden = await paste_run(true);
         console.log(`${engine}: ${cycles} cycles pasted: ${in_view.ms} ms in view, ${hidden.ms} ` +
                     'ms hidden as they run');
         assert.equal(hidden.turn_timers, 0, 'turns of the hidden tab waited for a timer');
       });
  });
}
