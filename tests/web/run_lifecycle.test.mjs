// run_lifecycle.mjs: the runs of the real program, in Node, with the page's
// parts stood in for by ones that note what they are asked: a run started
// with what a link types, replies given when the program waits, the focus
// at the first question, the end told and shown, and a new run after it.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { run_lifecycle } from '../../src/web/run_lifecycle.mjs';
import { async_program_file, module_in, needs_built } from './support/paths.mjs';
import { prompts } from './support/transcripts.mjs';

// The page's parts, noting what the runs ask of them. `focus_elsewhere`:
// the reader has put the focus somewhere before the first question;
// `predict`: the questions of the results are on.
function page_parts({ focus_elsewhere = false, predict = false } = {}) {
  const noted = [];
  const note = (what) => noted.push(what);
  const parts = {
    noted,
    shown: '',
    status: '',
    program: Promise.resolve(module_in(async_program_file)),
    transcript: {
      keep_as_earlier_run: (status) => note(`earlier run kept, with «${status}»`),
      show: (text) => {
        parts.shown += text;
      },
    },
    announcer: {
      start: () => note('announcer started'),
      heard: () => {},
      took_input: () => {},
      typed: () => {},
      name_field: () => {},
      tell_wait: (focused, notes) => note(`wait told${focused ? ', the prompt read by the focus'
        : ''}${notes.map((text) => `, ${text}`).join('')}`),
      tell_end: () => note('end told'),
      tell_status: (text) => {
        parts.status = text;
        if (text !== '')
          note(`status ${text}`);
      },
    },
    step_view: { start: () => note('steps started'),
                 stop: (error) => note(`steps stopped ${error}`) },
    // The questions: the cycle asked about, and how to answer them.
    predictions: {
      on: predict,
      asking: false,
      asked: null,
      ask(cycle, done) {
        note(`asked about ${cycle.b} ${cycle.k}: ${cycle.results}`);
        Object.assign(this, { asking: true, asked: done });
      },
      // Answered, with what a screen reader is to be told of the answer.
      answer(notes) {
        const done = this.asked;
        Object.assign(this, { asking: false, asked: null });
        done?.(notes);
      },
      skip() {
        this.answer([]);
      },
      start_run: () => {},
      replied: () => {},
    },
    frame: {
      // A frame as soon as asked, as a page does between the program's turns.
      request: () => queueMicrotask(() => parts.lifecycle.at_frame()),
      run_now: () => parts.lifecycle.at_frame(),
    },
    follower: { ask: () => {}, after_frame: () => {} },
    page: {
      show_controls: (running) => note(running ? 'controls of a run' : 'controls of the end'),
      clear_reply: () => {},
      show_refusal: (text) => {
        if (text !== null)
          note(`refusal ${text}`);
      },
      status: () => parts.status,
      focus_field: () => note('focus on the field'),
      focus_status: () => note('focus on the status'),
      focus_nowhere: () => !focus_elsewhere,
    },
  };
  parts.lifecycle = new run_lifecycle(parts, { read_size: 4096, slice_ms: Infinity });
  return parts;
}

// Resolves once `condition()` holds.
async function until(condition) {
  const deadline = Date.now() + 10_000;
  while (!condition()) {
    if (Date.now() > deadline)
      assert.fail('still waiting');
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

// Resolves once `parts.shown` ends with `text`.
async function until_shown(parts, text) {
  const deadline = Date.now() + 10_000;
  while (!parts.shown.endsWith(text)) {
    if (Date.now() > deadline)
      assert.fail(`still waiting for ${JSON.stringify(text)}; shown: ${JSON.stringify(parts.shown)}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

describe('run_lifecycle', needs_built(async_program_file), () => {
  it('runs the program to its end, replies given at its waits, and shows the end', async () => {
    const parts = page_parts();
    const { lifecycle } = parts;
    const ended = lifecycle.start();
    await until_shown(parts, prompts.B);
    lifecycle.type('abc\n');
    await until_shown(parts, `abc\n${prompts.B}`);
    lifecycle.type('1\n');
    lifecycle.type('4\n'); // typed ahead: held for the next wait
    await until_shown(parts, prompts.C);
    lifecycle.type('0\n');
    await ended;
    assert.equal(parts.shown, `${prompts.B}abc\n${prompts.B}1\n${prompts.K}4\n` +
                              `Istruzione 1: 8\nIstruzione 2: 14\n${prompts.C}0\n`);
    // The waits after the first are told once each; how many there are
    // depends on whether a reply typed ahead was taken at once.
    const once = parts.noted.filter((what, i) => what !== 'wait told' ||
                                                 parts.noted[i - 1] !== 'wait told');
    assert.deepEqual(once, [
      'earlier run kept, with «»', 'announcer started', 'controls of a run', 'steps started',
      'focus on the field', 'wait told, the prompt read by the focus',
      'refusal «abc» non è un numero intero: la domanda si ripete.',
      'wait told, Risposta rifiutata: abc non è un numero intero; la domanda si ripete.',
      'wait told', 'end told', 'controls of the end', 'focus on the status',
      'status Programma terminato, stato di uscita: 0']);
    assert.equal(lifecycle.settled, true);
  });

  it('leaves the focus where the reader put it before the first question', async () => {
    const parts = page_parts({ focus_elsewhere: true });
    const ended = parts.lifecycle.start();
    await until_shown(parts, prompts.B);
    parts.lifecycle.end();
    await ended;
    assert.ok(!parts.noted.includes('focus on the field'));
    assert.ok(parts.noted.includes('wait told'));
  });

  it('types a link\'s replies, a line at each wait, and a new run keeps the one before',
     async () => {
       const parts = page_parts();
       const { lifecycle } = parts;
       lifecycle.play_next(['3 5\n', '0\n']);
       await lifecycle.start();
       assert.equal(parts.shown, `${prompts.B}3 5\n${prompts.K}Istruzione 1: 30\n` +
                                 `Istruzione 2: 54\n${prompts.C}0\n`);
       assert.equal(lifecycle.shown_replies.text, '3 5\n0\n');
       parts.noted.length = 0;
       const again = lifecycle.start();
       await until_shown(parts, prompts.B);
       assert.equal(parts.noted[0], 'earlier run kept, with «Programma terminato, stato di ' +
                                    'uscita: 0»');
       assert.equal(parts.status, '', 'the status of the run before is cleared');
       // A link opened meanwhile ends this run, as its input would, and plays in the next.
       lifecycle.play_now(['1 4 0\n']);
       await again;
       // The run before ended at its prompt, as at the end of its input, with a line end.
       assert.ok(parts.shown.endsWith(`${prompts.B}\n${prompts.B}1 4 0\n${prompts.K}` +
                                      `Istruzione 1: 8\nIstruzione 2: 14\n${prompts.C}`),
                 parts.shown);
       assert.equal(parts.noted.filter((what) => what.startsWith('earlier run kept')).length, 2);
       assert.equal(lifecycle.settled, true);
     });

  it('says, of a paste of replies refused, the last three and how many there were, at the wait',
     async () => {
       const parts = page_parts();
       const { lifecycle } = parts;
       const ended = lifecycle.start();
       await until_shown(parts, prompts.B);
       const count = 20_000;
       lifecycle.type(`${Array.from({ length: count }, (_, i) => `x${i + 1}\n`).join('')}1\n`);
       await until_shown(parts, `x${count}\n1\n${prompts.B.repeat(count)}${prompts.K}`);
       lifecycle.end();
       await ended;
       const told = parts.noted.filter((what) => what.startsWith('wait told'));
       assert.deepEqual(told.at(-1).split(', ').slice(1), [
         'Il programma ha rifiutato 20.000 risposte; ecco le ultime tre.',
         ...[count - 2, count - 1, count].map((i) => `Risposta rifiutata: x${i} non è un numero ` +
                                              'intero; la domanda si ripete.')]);
       // Beside the field, the last refusal at each frame, not every one.
       const shown = parts.noted.filter((what) => what.startsWith('refusal '));
       assert.ok(shown.length < 100, `${shown.length} notes shown`);
       assert.equal(shown.at(-1), `refusal «x${count}» non è un numero intero: la domanda si ` +
                                  'ripete.');
     });

  it('holds the results back while their questions wait, and not when the replies are ahead',
     async () => {
       const parts = page_parts({ predict: true });
       const { lifecycle } = parts;
       const ended = lifecycle.start();
       await until_shown(parts, prompts.B);
       lifecycle.type('1\n');
       await until_shown(parts, `1\n${prompts.K}`);
       lifecycle.type('x\n'); // refused: the K prompt again, at once
       await until_shown(parts, `x\n${prompts.K}`);
       lifecycle.type('4\n');
       const asked = 'asked about 1 4: 8,14';
       await until(() => parts.noted.includes(asked));
       assert.ok(parts.shown.endsWith(`x\n${prompts.K}4\n`), 'the results were shown');
       lifecycle.type('1\n'); // typed while asked: held, after the results
       parts.predictions.skip();
       await until_shown(parts, `Istruzione 1: 8\nIstruzione 2: 14\n${prompts.C}1\n${prompts.B}`);
       assert.equal(parts.noted.filter((what) => what.startsWith('asked')).length, 1);
       // Replies ahead of their prompts: nothing held, nothing asked.
       lifecycle.type('2\n4\n1\n3 5 0\n');
       await ended;
       assert.ok(parts.shown.endsWith(`2\n4\n1\n3 5 0\n${prompts.K}Istruzione 1: 16\n` +
                                      `Istruzione 2: 28\n${prompts.C}${prompts.B}${prompts.K}` +
                                      `Istruzione 1: 30\nIstruzione 2: 54\n${prompts.C}`),
                 parts.shown);
       assert.equal(parts.noted.filter((what) => what.startsWith('asked')).length, 1);
       assert.ok(parts.noted.includes('focus on the field'));
     });

  it('tells the answer to the predictions with what the program printed, at its wait, once',
     async () => {
       const parts = page_parts({ predict: true });
       const { lifecycle } = parts;
       const ended = lifecycle.start();
       await until_shown(parts, prompts.B);
       lifecycle.type('1\n');
       await until_shown(parts, prompts.K);
       lifecycle.type('4\n');
       await until(() => parts.noted.includes('asked about 1 4: 8,14'));
       const waits = parts.noted.filter((what) => what.startsWith('wait told')).length;
       parts.predictions.answer(['Istruzione 1: previsione giusta.', 'Previsioni giuste: 1 su 1.']);
       await until_shown(parts, prompts.C);
       await until(() => parts.noted.filter((what) => what.startsWith('wait told')).length > waits);
       const told = parts.noted.filter((what) => what.startsWith('wait told')).slice(waits);
       assert.deepEqual(told, ['wait told, the prompt read by the focus, Istruzione 1: previsione ' +
                               'giusta., Previsioni giuste: 1 su 1.']);
       assert.equal(lifecycle.cycles_finished, 1);
       lifecycle.type('1\n2 4 0\n');
       await ended;
       assert.equal(parts.noted.filter((what) => what.includes('previsione giusta')).length, 1);
       assert.equal(lifecycle.cycles_finished, 2);
       const again = lifecycle.start();
       await until_shown(parts, prompts.B);
       lifecycle.type('3 5 0\n');
       await again;
       assert.equal(lifecycle.cycles_finished, 3, 'the runs before counted');
     });
});
