// Playing dialogues at the page in a browser, whatever the engine: waiting
// for what the page shows, with a deadline, and comparing transcripts.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';

import { launch } from './engines.mjs';
import { start_server } from './server.mjs';
import { plan } from './transcripts.mjs';

// The accessible name each prompt gives the reply field.
export const names = {
  B: "Inserisci il valore dell'intero B, esclusivamente (1) per confronto con algoritmo " +
     'foglio excel:',
  K: "Inserisci il valore dell'intero K, preferibilmente (4):",
  C: 'Continuo (0 to exit and 1 to continue)?',
};

// Polls `fn(arg)` in the page until it is true, for at most `ms`.
export async function until(page, fn, arg, what, ms = 10_000) {
  const deadline = Date.now() + ms;
  for (;;) {
    if (await page.evaluate(fn, arg))
      return;
    if (Date.now() > deadline)
      assert.fail(`still waiting, after ${ms} ms, for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// The text on the clipboard: pasted, by Ctrl-V, into a field made for it.
export async function clipboard_text(page) {
  await page.evaluate(() => {
    const probe = document.createElement('textarea');
    probe.id = 'probe';
    document.body.append(probe);
    probe.focus();
  });
  await page.ctrl('v');
  await until(page, () => document.getElementById('probe').value !== '', null, 'the paste');
  return page.evaluate(() => {
    const probe = document.getElementById('probe');
    probe.remove();
    return probe.value;
  });
}

export function transcript() {
  return document.getElementById('transcript').textContent;
}

export function status_text() {
  return document.getElementById('status').textContent;
}

// Whether the page waits for a reply at `expected.text`: the transcript is
// that, and the reply field has the focus and the prompt's name.
export function waits_at(expected) {
  const field = document.getElementById('reply');
  return document.getElementById('transcript').textContent === expected.text &&
         document.activeElement === field && field.getAttribute('aria-label') === expected.name;
}

// Whether the run has ended: the status says so and the control that starts
// a new run is shown.
export function ended() {
  return document.getElementById('status').textContent !== '' &&
         !document.getElementById('restart').hidden;
}

// The lines the live region holds: one text, a line to a line.
export function told() {
  const text = document.getElementById('announcer').textContent;
  return text === '' ? [] : text.split('\n');
}

// The lines of `text` that a screen reader is told: those not blank.
export function lines_told(text) {
  return text.split('\n').filter((line) => line.trim() !== '');
}

// Whether the element `id` is shown whole in the window.
export function in_view(id) {
  const box = document.getElementById(id).getBoundingClientRect();
  return box.height > 0 && box.top >= 0 && box.bottom <= innerHeight && box.left >= 0 &&
         box.right <= innerWidth;
}

// Compares two texts that may be long by size and the first difference.
export function assert_same_text(actual, expected, what) {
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
// exit status at the end; or, `to_the_end` false, waits until the page shows
// the transcript of the steps and waits for more. Besides plan()'s, a step
// may have `prepare(page)`, done before it types, and be `played` by the
// page itself (from a link): nothing is done for it.
export async function play(page, steps, { to_the_end = true } = {}) {
  const expected = plan(steps);
  for (const step of expected.steps) {
    if (step.played)
      continue;
    await until(page, waits_at, { text: step.before, name: names[step.at] },
                `the prompt ${step.at}, the reply field focused and named after it`);
    if (step.prepare !== undefined)
      await step.prepare(page);
    if (step.field !== undefined)
      await page.evaluate(({ value, selection }) => {
        const field = document.getElementById('reply');
        field.value = value;
        field.setSelectionRange(...selection);
      }, step.field);
    if (step.type !== undefined)
      await page.type(step.type);
    if (step.paste !== undefined)
      await page.paste(step.paste);
    if (step.click !== undefined)
      await page.click(step.click);
    if (step.end === 'control') {
      await page.key('Tab'); // from the reply field past the control that sends it
      await page.key('Tab'); // to the control that ends input
      await page.key('Enter');
    } else if (step.end === 'ctrl-d') {
      await page.ctrl('d');
    }
  }
  if (!to_the_end) {
    await until(page, (text) => document.getElementById('transcript').textContent === text,
                expected.transcript, 'the transcript of the steps');
    return expected;
  }
  await until(page, ended, null, 'the end of the program', 30_000);
  assert_same_text(await page.evaluate(transcript), expected.transcript, 'transcript');
  assert.equal(await page.evaluate(status_text),
               `Programma terminato, stato di uscita: ${expected.status}`);
  return expected;
}

// Opens `url` in `browser`, runs `body` on the page, and closes it.
export async function on_page(browser, url, body, options) {
  const page = await browser.open(url, options);
  try {
    await body(page);
  } finally {
    await page.close();
  }
}

// For the tests of a describe() in `engine`: a web host of the page and a
// browser (launched with `options`), started before the first test and
// stopped after the last. `url()` is the page's address on the host.
export function browser_session(engine, options = {}) {
  const session = {
    server: null,
    browser: null,
    url: () => `${session.server.origin}/raddoppio.html`,
  };
  before(async () => {
    session.server = await start_server();
    session.browser = await launch(engine, typeof options === 'function' ? options() : options);
  });
  after(async () => {
    await session.browser?.close();
    await session.server?.close();
  });
  return session;
}
