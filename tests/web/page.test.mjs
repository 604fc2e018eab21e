// The page in each of the three browser engines: the dialogue as at a
// terminal, pasting, ending the input, Ctrl-D on other layouts, markup typed
// as a reply, no network request, runs one after another, the end of a long
// run in view, a reader's place kept, a run that fails, what a screen reader
// is told, the explanation and the controls on a phone, axe-core, and
// screenshots, in light and in dark, wide and 360 px wide.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';

import { assert_same_text, browser_session, ended, in_view, lines_told, names, on_page, play,
         status_text, told, transcript, until, waits_at } from './support/dialogue.mjs';
import { engine_names, launch } from './support/engines.mjs';
import { fixture_page } from './support/fixture_pages.mjs';
import { page_file, screenshots } from './support/paths.mjs';
import { start_server } from './support/server.mjs';
import { plan, prompts } from './support/transcripts.mjs';

const axe_source = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'),
                                'utf8');

const dialogues = {
  one_four_zero: [{ at: 'B', type: '1\n' }, { at: 'K', type: '4\n' }, { at: 'C', type: '0\n' }],
  typed_ahead_on_one_line: [{ at: 'B', type: '1 4 0\n' }],
  two_cycles: [{ at: 'B', type: '1\n' }, { at: 'K', type: '4\n' }, { at: 'C', type: '1\n' },
               { at: 'B', type: '2\n' }, { at: 'K', type: '4\n' }, { at: 'C', type: '0\n' }],
  rejected_replies: [
    { at: 'B', type: 'abc\n' }, { at: 'B', type: '1\n' }, { at: 'K', type: 'x\n' },
    { at: 'K', type: '4\n' }, { at: 'C', type: 'yes\n' }, { at: 'C', type: '1\n' },
    { at: 'B', type: '2147483648\n' }, { at: 'B', type: '\n' },
    { at: 'B', same: true, type: '-5 2\n' },
    { at: 'C', type: '0\n' }],
  wrap_around: [{ at: 'B', type: '1073741824\n' }, { at: 'K', type: '2\n' },
                { at: 'C', type: '0\n' }],
  ctrl_d_at_B: [{ at: 'B', end: 'ctrl-d' }],
  ctrl_d_at_C: [{ at: 'B', type: '1\n' }, { at: 'K', type: '4\n' }, { at: 'C', end: 'ctrl-d' }],
  // Ctrl-D sends the line typed so far, without a line end, and the number
  // in it may go on; a second one, on the empty line, ends the input.
  ctrl_d_after_text: [{ at: 'B', type: '1\n' }, { at: 'K', type: '4', end: 'ctrl-d' },
                      { at: 'K', same: true, end: 'ctrl-d' }],
  // The control sends the line typed so far as a reply, then ends the input.
  control_after_text: [{ at: 'B', type: '1\n' }, { at: 'K', type: '4', end: 'control' }],
  control_on_an_empty_line: [{ at: 'B', type: '1\n' }, { at: 'K', end: 'control' }],
  // The control that sends a reply, for a touch screen.
  sent_by_the_control: [{ at: 'B', type: '1', click: '#send', sent: '1\n' },
                        { at: 'K', type: '4', click: '#send', sent: '4\n' },
                        { at: 'C', type: '0', click: '#send', sent: '0\n' }],
  // A paste replaces the selection in the line being typed: each line end
  // sends a line, and what follows the last one waits in the field. The
  // prompts of the replies pasted ahead share a line, as at a terminal; the
  // field is named after the last of them.
  paste_into_a_selection: [
    { at: 'B', field: { value: '1 X 0', selection: [2, 3] }, paste: '4\n1\n2 4',
      sent: '1 4\n1\n' },
    { at: 'B', type: '\n', sent: '2 4 0\n' }],
};

mkdirSync(screenshots, { recursive: true });

for (const engine of engine_names) {
  describe(engine, { concurrency: false, timeout: 300_000 }, () => {
    const session = browser_session(engine);

    const page_url = session.url;

    for (const [name, steps] of Object.entries(dialogues)) {
      it(`dialogue: ${name}`, async () => {
        await on_page(session.browser, page_url(), async (page) => {
          await play(page, steps);
        });
      });
    }

    it('works opened from a file', async () => {
      await on_page(session.browser, pathToFileURL(page_file).href, async (page) => {
        await play(page, dialogues.one_four_zero);
      });
    });

    it('pasted lines are sent as lines', async () => {
      await on_page(session.browser, page_url(), async (page) => {
        const lines = '1 4 1\n'.repeat(200) + '5 4 0\n';
        await play(page, [{ at: 'B', paste: lines }]);
      });
    });

    it('recognises Ctrl-D by the layout: the letter d, else the place of D', async () => {
      // Key events as each layout gives them with Ctrl held, pressed at the
      // first prompt: none of `kept` ends the input; `ends` does.
      const layouts = {
        // Dvorak: the D is QWERTY's H; QWERTY's D gives e.
        dvorak: { kept: [{ key: 'e', code: 'KeyD' }, { key: 'D', code: 'KeyH', shiftKey: true },
                         { key: 'd', code: 'KeyH', altKey: true }],
                  ends: { key: 'd', code: 'KeyH' } },
        // Russian: в in the place of D.
        cyrillic: { kept: [{ key: 'В', code: 'KeyD', shiftKey: true },
                           { key: 'в', code: 'KeyD', altKey: true },
                           { key: 'в', code: 'KeyD', metaKey: true }, { key: 'а', code: 'KeyF' }],
                    ends: { key: 'в', code: 'KeyD' } },
      };
      for (const [layout, { kept, ends }] of Object.entries(layouts)) {
        await on_page(session.browser, page_url(), async (page) => {
          await until(page, waits_at, { text: prompts.B, name: names.B }, 'the first prompt');
          const press = (key) => page.evaluate((event) => {
            document.getElementById('reply').dispatchEvent(new KeyboardEvent('keydown', {
              ctrlKey: true, bubbles: true, cancelable: true, ...event }));
          }, key);
          for (const key of kept)
            await press(key);
          await new Promise((resolve) => setTimeout(resolve, 200));
          assert.equal(await page.evaluate(ended), false, `${layout}: ended by one of the others`);
          await press(ends);
          await until(page, ended, null, `the end of the program, by ${layout}'s Ctrl-D`);
          assert.equal(await page.evaluate(transcript), `${prompts.B}\n`);
        });
      }
    });

    it('runs again below the run before, by keyboard alone, and keeps its text', async () => {
      await on_page(session.browser, page_url(), async (page) => {
        const first = await play(page, dialogues.control_on_an_empty_line);
        await until(page, () => document.activeElement?.id === 'status', null,
                    'the focus on the exit status');
        await page.key('Tab'); // to the control that starts a new run
        assert.equal(await page.evaluate(() => document.activeElement?.id), 'restart');
        await page.key('Enter');
        const second = await play(page, dialogues.two_cycles);
        const earlier = await page.evaluate(
          () => document.getElementById('earlier-runs').textContent);
        assert_same_text(earlier, `${first.transcript}Programma terminato, stato di uscita: 0`,
                         'the earlier run');
        assert.ok(second.transcript.length > 0);
      });
    });

    it('keeps a finished run whole, whatever keys follow its end', async () => {
      await on_page(session.browser, page_url(), async (page) => {
        const expected = await play(page, dialogues.one_four_zero);
        // The Enter of the last reply pressed again, then held down.
        await new Promise((resolve) => setTimeout(resolve, 150));
        await page.key('Enter');
        await page.hold('Enter', 5);
        await page.type('1 4 0\n');
        await new Promise((resolve) => setTimeout(resolve, 300));
        assert_same_text(await page.evaluate(transcript), expected.transcript, 'transcript');
        assert.equal(await page.evaluate(status_text), 'Programma terminato, stato di uscita: 0');
        assert.equal(await page.evaluate(
          () => document.getElementById('earlier-runs').childElementCount), 0, 'a new run began');
        // Of the controls of the run, only the one that starts a new run is left.
        assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.controls > *')]
          .filter((control) => control.getClientRects().length > 0)
          .map((control) => control.id)), ['restart']);
      });
    });

    it('gives the keyboard back to the reply field on a click, but not on a selection',
       async () => {
         await on_page(session.browser, page_url(), async (page) => {
           await until(page, waits_at, { text: prompts.B, name: names.B }, 'the first prompt');
           await page.evaluate(() => document.getElementById('end-input').focus());
           await page.click('#transcript');
           assert.equal(await page.evaluate(() => document.activeElement?.id), 'reply');
           await page.evaluate(() => {
             document.getElementById('end-input').focus();
             getSelection().selectAllChildren(document.getElementById('transcript'));
             document.getElementById('transcript').dispatchEvent(
               new MouseEvent('click', { bubbles: true }));
           });
           assert.equal(await page.evaluate(() => document.activeElement?.id), 'end-input');
           assert.ok((await page.evaluate(() => getSelection().toString())).includes('excel'));
         });
       });

    it('tells a screen reader a screenful at most, without the typed lines', async () => {
      await on_page(session.browser, page_url(), async (page) => {
        await until(page, waits_at, { text: prompts.B, name: names.B }, 'the first prompt');
        assert.equal(await page.evaluate(
          () => getComputedStyle(document.getElementById('status')).display !== 'none'),
        true, 'the status is rendered before the end');
        assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll(
          '[aria-live], [role=status], [role=log], [role=alert]')].map((region) => region.id)),
        ['step-told', 'handout-note', 'status', 'announcer', 'prediction-told', 'class-status',
         'class-note'],
        'the step moved to, what copy and save did, the status, one live region for the output ' +
        '(with the answers to predictions and their count), one for a prediction refused, and ' +
        "the class summary's two: what it read, and what its controls did");
        assert.equal(await page.evaluate(
          () => document.getElementById('transcript').closest('[aria-live], [role=log]')),
        null, 'the transcript is not a live region');
        assert.equal(await page.evaluate(() => document.getElementById('announcer').textContent),
                     '', 'the first prompt, read as the field takes the focus, told once more');
        await page.type('1\n');
        await until(page, waits_at, { text: `${prompts.B}1\n${prompts.K}`, name: names.K },
                    'the prompt K');
        assert.ok(!(await page.evaluate(told)).some((line) => line.trim() === '1'),
                  'the line typed at B was told at K');
        await page.paste('4 1\n' + '1 4 1\n'.repeat(299));
        await until(page, () => document.getElementById('announcer').textContent.includes('omesse'),
                    null, 'the announcement after the paste', 30_000);
        const lines = await page.evaluate(told);
        assert.ok(lines.length <= 22, `${lines.length} lines told`);
        assert.equal(lines[0], 'Righe precedenti omesse.');
        assert.equal(lines.at(-1).trim(), prompts.B.split('\n')[1].trim());
        assert.ok(!lines.some((line) => line.includes('1 4 1') || line.includes('4 1')),
                  'a typed line was told again');
      });
    });

    it('tells at each wait what was printed since the reply, and empties the region at a reply',
       async () => {
         await on_page(session.browser, page_url(), async (page) => {
           const [at_b, at_k, at_c] = plan(dialogues.one_four_zero).steps;
           const since = (step, reply) => lines_told(step.before.slice(reply.before.length +
                                                                       reply.type.length));
           await until(page, waits_at, { text: at_b.before, name: names.B }, 'the prompt B');
           await page.type(at_b.type);
           await until(page, waits_at, { text: at_k.before, name: names.K }, 'the prompt K');
           assert.deepEqual(await page.evaluate(told), since(at_k, at_b), 'told at K');
           // What the live region holds each time it changes, from the reply on.
           await page.evaluate(() => {
             window.raddoppio_told = [];
             const region = document.getElementById('announcer');
             new MutationObserver(() => window.raddoppio_told.push(
               region.textContent === '' ? [] : region.textContent.split('\n')))
               .observe(region, { childList: true, subtree: true, characterData: true });
           });
           await page.type(at_k.type);
           await until(page, waits_at, { text: at_c.before, name: names.C }, 'the prompt C');
           await until(page, () => window.raddoppio_told.length >= 2, null, 'the wait at C told');
           assert.deepEqual(await page.evaluate(() => window.raddoppio_told),
                            [[], since(at_c, at_k)], 'emptied at the reply, then told at C');
           assert.equal(await page.evaluate(
             () => document.getElementById('announcer').childNodes.length), 1,
           'the lines told as one element, one insertion (as several, Orca said them in ' +
           'another order in Chromium, and only the last in Firefox)');
           assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll(
             '#announcer [lang]')].map((part) => [part.lang, part.textContent])),
           [['en', '(0 to exit and 1 to continue)']], 'the English words marked as such');
         });
       });

    it('starts a new run with an empty status and an empty reply field', async () => {
      await on_page(session.browser, page_url(), async (page) => {
        await play(page, [{ at: 'B', type: '1\n' }, { at: 'K', type: '4\n' },
                          { at: 'C', paste: '0\n5', sent: '0\n' }]);
        assert.equal(await page.evaluate(() => document.getElementById('reply').value), '5',
                     'what followed the pasted line is in the field');
        await until(page, () => document.activeElement?.id === 'status', null,
                    'the focus on the exit status');
        await page.key('Tab');
        await page.key('Enter');
        await until(page, waits_at, { text: prompts.B, name: names.B }, 'the first prompt');
        assert.deepEqual(await page.evaluate(() => [
          document.getElementById('status').textContent,
          document.getElementById('reply').value]),
                         ['', ''], 'the status and the field of the new run');
      });
    });

    it('fills the status once the focus is on it, so that it is said once', async () => {
      await on_page(session.browser, page_url(), async (page) => {
        await until(page, waits_at, { text: prompts.B, name: names.B }, 'the first prompt');
        await page.evaluate(() => {
          const status = document.getElementById('status');
          status.addEventListener('focus', () => {
            window.raddoppio_status_at_focus = status.textContent;
          });
        });
        await page.type('1 4 0\n');
        await until(page, ended, null, 'the end of the program');
        assert.equal(await page.evaluate(() => document.activeElement?.id), 'status');
        assert.equal(await page.evaluate(() => window.raddoppio_status_at_focus), '',
                     'the status as the focus came to it');
      });
    });

    for (const [width, height] of [[1024, 768], [360, 740]]) {
      it(`at ${width}x${height}: the controls in view through a long run and at its end`,
         async () => {
           await on_page(session.browser, page_url(), async (page) => {
             await until(page, waits_at, { text: prompts.B, name: names.B }, 'the first prompt');
             await page.paste('1 4 1\n'.repeat(40));
             await until(page, (c) => document.getElementById('transcript').textContent
               .endsWith(c), `${prompts.B}`, 'the prompt after 40 cycles', 30_000);
             await page.evaluate(() => new Promise((resolve) =>
               requestAnimationFrame(() => requestAnimationFrame(resolve))));
             for (const id of ['end-input', 'reply'])
               assert.equal(await page.evaluate(in_view, id), true, `${id} out of view`);
             // Scrolled back to the top, the reader still has the control at hand.
             await page.evaluate(() => new Promise((resolve) => {
               scrollTo(0, 0);
               requestAnimationFrame(() => requestAnimationFrame(resolve));
             }));
             assert.equal(await page.evaluate(in_view, 'end-input'), true,
                          'end-input out of view at the top');
             await page.evaluate(() => document.getElementById('reply').focus());
             await page.type('1\n4\n0\n');
             await until(page, ended, null, 'the end of the program');
             await page.evaluate(() => new Promise((resolve) =>
               requestAnimationFrame(() => requestAnimationFrame(resolve))));
             for (const id of ['status', 'restart'])
               assert.equal(await page.evaluate(in_view, id), true, `${id} out of view`);
             await page.screenshot(join(screenshots, `${engine}-end-${width}.png`));
           }, { width, height });
         });
    }

    it('leaves a reader who scrolls back where they are while output comes', async () => {
      await on_page(session.browser, page_url(), async (page) => {
        await until(page, waits_at, { text: prompts.B, name: names.B }, 'the first prompt');
        await page.paste(`${'1 4 1\n'.repeat(49_999)}1 4 0\n`);
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => {
          scrollTo(0, 0);
          resolve();
        })));
        const scrolled = await page.evaluate(async () => {
          const deadline = performance.now() + 60_000;
          let frames = 0;
          while (document.getElementById('status').textContent === '' &&
                 performance.now() < deadline) {
            await new Promise((resolve) => requestAnimationFrame(resolve));
            ++frames;
          }
          return { y: scrollY, frames };
        });
        assert.equal(await page.evaluate(ended), true, 'the program did not end');
        assert.ok(scrolled.frames > 1, 'the run ended before the reader scrolled back');
        assert.equal(scrolled.y, 0, 'the reader was pulled down');
      });
    });

    // With the browser's scroll anchoring, and without it, as in WebKit, where
    // the page alone keeps the reader's place (follow.mjs).
    for (const anchoring of ['auto', 'none']) {
      it(`keeps a reader who scrolls back on their lines while older ones are dropped ` +
         `(overflow-anchor: ${anchoring})`, async () => {
        // A program that prints 10,000 lines, 50 every 20 ms.
        const lines_server = await start_server(fixture_page('lines'));
        try {
          await on_page(session.browser, `${lines_server.origin}/raddoppio.html`, async (page) => {
            const seen = await page.evaluate(async (anchor) => {
              document.documentElement.style.overflowAnchor = anchor;
              document.body.style.overflowAnchor = anchor;
              const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
              const deadline = performance.now() + 60_000;
              const running = () => document.getElementById('status').textContent === '' &&
                                    performance.now() < deadline;
              while (running() &&
                     !document.getElementById('transcript').textContent.includes('riga 001500'))
                await frame();
              // The reader scrolls back to a block of lines some 300 lines
              // from the end, 100 px below the window's top. The blocks
              // that come into view are laid out then, and may move it a
              // little: where it is two frames later is where it must stay.
              const blocks = [...document.querySelectorAll('#transcript .lines')];
              const block = blocks.at(-3);
              scrollBy(0, block.getBoundingClientRect().top - 100);
              await frame();
              await frame();
              const put = Math.round(block.getBoundingClientRect().top);
              const tops = [];
              let after_drops = 0; // frames measured once the oldest block was dropped
              while (running()) {
                await frame();
                if (!block.isConnected)
                  break;
                tops.push(Math.round(block.getBoundingClientRect().top));
                if (!blocks[0].isConnected)
                  ++after_drops;
              }
              return { tops, after_drops, put, line: block.textContent.slice(0, 11) };
            }, anchoring);
            assert.ok(seen.after_drops > 0, 'no line was dropped above the reader');
            assert.ok(seen.put > 0 && seen.put < 200, `the reader's lines at ${seen.put} px`);
            assert.deepEqual(seen.tops.filter((top) => Math.abs(top - seen.put) > 1), [],
                             `${seen.line} did not stay where the reader put it, at ` +
                             `${seen.put} px`);
          });
        } finally {
          await lines_server.close();
        }
      });
    }

    it('tells how a run that fails ended, in the status, with the detail in the transcript',
       async () => {
         const told = 'Il dettaglio è nella trascrizione.';
         for (const [fixture, status, detail] of [
           ['trap', 'Programma interrotto: il modulo WebAssembly si è fermato per un errore ' +
                    `(trap). ${told}`,
            /^prima dell'errore\n\nRuntimeError: .+\n$/],
           ['needs', `Programma non avviato: il modulo WebAssembly è stato rifiutato. ${told}`,
            /^\nError: the program needs what this page does not provide: env\.extra\n$/]]) {
           const fixture_server = await start_server(fixture_page(fixture));
           try {
             await on_page(session.browser, `${fixture_server.origin}/raddoppio.html`, async (page) => {
               await until(page, ended, null, `the end of the program (${fixture})`);
               assert.equal(await page.evaluate(status_text), status);
               assert.match(await page.evaluate(transcript), detail);
               assert.equal(await page.evaluate(() => document.activeElement?.id), 'status',
                            'the status, a live region, not in focus');
             });
           } finally {
             await fixture_server.close();
           }
         }
       });

    it('at 360 px, breaks the code of the explanation between expressions, not in one',
       async () => {
         await on_page(session.browser, page_url(), async (page) => {
           // Each expression, and each statement of c, on one line.
           const whole = ['int c(int *x) {', '*x = 2 * *x;', 'return *x; }', 'c(&B) * K',
                          'c(&B) + (K - 1) * c(&B)'];
           const broken = await page.evaluate((texts) => {
             document.querySelector('details').open = true;
             const lines_of = (pre, text) => { // the tops of the lines `text` is shown on
               const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
               const nodes = [];
               for (let node = walker.nextNode(); node !== null; node = walker.nextNode())
                 nodes.push(node);
               const all = nodes.map((node) => node.data).join('');
               const at = all.indexOf(text);
               if (at === -1)
                 return null;
               const place = (offset) => { // a node and an offset in it
                 for (const node of nodes) {
                   if (offset <= node.data.length)
                     return [node, offset];
                   offset -= node.data.length;
                 }
                 return null;
               };
               const range = document.createRange();
               range.setStart(...place(at));
               range.setEnd(...place(at + text.length));
               return new Set([...range.getClientRects()].filter((box) => box.width > 0)
                 .map((box) => Math.round(box.top))).size;
             };
             const pres = [...document.querySelectorAll('details pre')];
             return texts.filter((text) => !pres.some((pre) => lines_of(pre, text) === 1));
           }, whole);
           assert.deepEqual(broken, [], 'broken across lines, or not found');
           assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <=
                                            innerWidth), true, 'the page is wider than the window');
           await page.screenshot(join(screenshots, `${engine}-explanation-360.png`));
         }, { width: 360, height: 740 });
       });

    it('keeps the reply and the controls in view when a phone\'s keyboard opens', async () => {
      await on_page(session.browser, page_url(), async (page) => {
        assert.match(await page.evaluate(() => document.querySelector('meta[name=viewport]')
          .content), /interactive-widget=resizes-content/);
        await until(page, waits_at, { text: prompts.B, name: names.B }, 'the first prompt');
        await page.paste('1 4 1\n'.repeat(40));
        await until(page, (c) => document.getElementById('transcript').textContent.endsWith(c),
                    prompts.B, 'the prompt after 40 cycles', 30_000);
        // The keyboard takes the lower half. The browser tells the page of its
        // new size when it next draws, which a busy machine may put off.
        await page.resize(360, 380);
        for (const id of ['reply', 'send', 'end-input'])
          await until(page, in_view, id, `${id} in the window made shorter`);
        for (const id of ['reply', 'send', 'end-input'])
          assert.equal(await page.evaluate(in_view, id), true, `${id} out of view`);
        await page.screenshot(join(screenshots, `${engine}-keyboard-360.png`));
      }, { width: 360, height: 740 });
    });

    it('lifts the bar above a keyboard that covers the page, and not on a page zoomed in',
       async () => {
         await on_page(session.browser, page_url(), async (page) => {
           await until(page, waits_at, { text: prompts.B, name: names.B }, 'the first prompt');
           // The visual viewport as Safari's is when its keyboard covers the lower part of
           // the window, and then as any browser's is when the page is zoomed in.
           const bottom = (view) => {
             for (const [name, value] of Object.entries(view))
               Object.defineProperty(visualViewport, name, { value, configurable: true });
             visualViewport.dispatchEvent(new Event('resize'));
             return document.querySelector('.bar').style.bottom;
           };
           const height = await page.evaluate(() => document.documentElement.clientHeight);
           assert.equal(await page.evaluate(bottom, { height: height - 300, offsetTop: 0,
                                                      scale: 1 }), '300px');
           assert.equal(await page.evaluate(bottom, { height: height / 2, offsetTop: 40,
                                                      scale: 2 }), '');
           assert.equal(await page.evaluate(bottom, { height, offsetTop: 0, scale: 1 }), '');
         }, { width: 360, height: 740 });
       });

    it('shows markup typed as a reply as text', async () => {
      await on_page(session.browser, page_url(), async (page) => {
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
      const first = session.server.requests.length;
      await on_page(session.browser, page_url(), async (page) => {
        await play(page, dialogues.two_cycles);
        assert.deepEqual(session.server.requests.slice(first), ['GET /raddoppio.html']);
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
          themed = scheme === 'light' ? session.browser : await launch(engine, { dark: true });
        });
        after(async () => {
          if (themed !== session.browser)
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
              await until(page, (c) => document.getElementById('transcript').textContent
                .endsWith(c), prompts.C, 'the continue question');
              const fits = await page.evaluate(
                () => document.documentElement.scrollWidth <= innerWidth);
              assert.equal(fits, true, 'the page is wider than the window');
              await page.run_script(axe_source);
              const waiting = await page.evaluate(axe_violations);
              await page.screenshot(join(screenshots, `${engine}-${scheme}-${width}.png`));
              await page.evaluate(() => document.querySelector('details').setAttribute('open', ''));
              const explained = await page.evaluate(axe_violations);
              await page.evaluate(() => document.querySelector('details').removeAttribute('open'));
              await page.type('0\n');
              await until(page, ended, null, 'the end of the program');
              const finished = await page.evaluate(axe_violations);
              assert.deepEqual([...waiting, ...explained, ...finished], []);
            }, { width, height: 740 });
          });
        }
      });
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
