// The page: runs the program in a transcript that behaves as a terminal in
// line mode. Each part is a module of its own (the transcript, following
// its end, what a screen reader is told, the runs, the step view, the
// controls); this one only makes them, hands each its elements and the
// others it works with, and decides what happens at each frame.

import { announcer } from './announcer.mjs';
import { class_view } from './class_view.mjs';
import { controls } from './controls.mjs';
import { output_follower } from './follow.mjs';
import { prediction_view } from './prediction_view.mjs';
import { frame_work } from './frames.mjs';
import { handout } from './handout.mjs';
import { read_link } from './input_link.mjs';
import { keep_above_keyboard } from './keyboard.mjs';
import { run_lifecycle } from './run_lifecycle.mjs';
import { clean_name, work_text } from './saved_work.mjs';
import { steps_view } from './steps_view.mjs';
import { send_stray_input } from './stray_input.mjs';
import { transcript_view } from './transcript_view.mjs';

// Kept of the transcript, earlier runs included: at least the last 1,000
// lines, as a terminal's scrollback, and no more than a few hundred KiB of
// text, whatever a line's length.
const limits = { keep_lines: 1000, max_lines: 2000, keep_chars: 256 * 1024,
                 max_chars: 512 * 1024 };
// How long the program may run before the page gets its turn again, and
// how much input it is given at a time, so that it can stop that soon: a
// few hundred cycles.
const console_options = { slice_ms: 8, read_size: 4096 };

const element = (id) => document.getElementById(id);
const field = element('reply');
const status = element('status');

// The program, carried in the page as raw DEFLATE data in base64, inflated
// by the browser.
const module_promise = (async () => {
  const deflated = Uint8Array.from(atob(element('program').textContent.trim()),
                                   (c) => c.charCodeAt(0));
  const inflated = new Blob([deflated]).stream()
    .pipeThrough(new DecompressionStream('deflate-raw'));
  return WebAssembly.compile(await new Response(inflated).arrayBuffer());
})();

const transcript = new transcript_view({
  transcript: element('transcript'), last_line: element('last-line'), field,
  earlier_runs: element('earlier-runs'), trimmed_note: element('trimmed'),
}, limits);
const follower = new output_follower(element('transcript'), element('terminal'));
const speech = new announcer({
  live_region: element('announcer'), field, steps_region: element('step-told'),
  handout_region: element('handout-note'), status_region: status,
  prediction_region: element('prediction-told'),
});

// What each frame does, in this order, which matters: the follower measures
// where the reader is before anything is written; the transcript is drawn,
// so that the prompt is on the page when the runs name the reply field
// after it and move the focus there; the step view, which may grow above
// the transcript, is drawn; and last the follower puts the reader back, or
// the window at the dialogue's end, once the page has all it will have at
// this frame. Run before the view is drawn, it would leave the reply field
// pushed out of the window by a view opened at the end of a dialogue.
const frame = new frame_work(() => {
  follower.before_frame();
  transcript.draw();
  lifecycle.at_frame();
  step_view.draw(lifecycle.settled);
  follower.after_frame();
});
const step_view = new steps_view({
  details: element('steps'), count: element('steps-count'), empty: element('steps-empty'),
  stopped: element('steps-stopped'),
  cycle: {
    section: element('cycle-view'), title: element('cycle-title'),
    controls: { group: element('step-controls'), first: element('step-first'),
                back: element('step-back'), next: element('step-next'),
                last: element('step-last'), back_to_dialogue: element('step-return') },
    marks: element('step-marks'), picture: element('picture'), expression: element('expression'),
    now: element('step-now'), list: element('step-list'), left_out: element('steps-left-out'),
    address: element('address-note'), instructions: element('cycle-instructions'),
    what_ifs: element('what-ifs'),
    read: { question: element('read-question'), guess: element('read-guess'),
            check: element('read-check'), show: element('read-show'),
            error: element('read-error'), answer: element('read-answer') },
  },
  table: { box: element('cycles-box'), body: element('cycles').tBodies[0],
           pages: element('cycles-pages'), earlier: element('cycles-earlier'),
           later: element('cycles-later'), note: element('cycles-note'),
           scrolls: element('cycles-scrolls'), wrapped: element('cycles-wrapped') },
}, { frame, follower, tell: (text) => speech.tell_step(text),
     predictions: { on: () => predictions.on,
                    note_read: (...read) => predictions.note_read(...read) },
     back_to_dialogue });

// The questions of each cycle's results, before they show (see
// prediction_view.mjs).
const predictions = new prediction_view({
  mode: element('predict'), form: element('terminal'), fieldset: element('prediction'),
  first: element('predict-first'), second: element('predict-second'),
  first_error: element('predict-first-error'), second_error: element('predict-second-error'),
  check: element('predict-check'), skip: element('predict-skip'),
  answer: element('prediction-answer'), score: element('predict-score'),
  record_box: element('predictions'), record_text: element('predictions-record'),
}, {
  tell: (text) => speech.tell_prediction(text),
  see_step: (cycle, step) => step_view.open_at(cycle, step),
  toggled: () => step_view.predictions_changed(),
});

// The control of the step view that goes back to the dialogue: to the
// question that waits, the reply field, or, once the run has ended, its
// status; on the screen, with the focus.
function back_to_dialogue() {
  const target = predictions.first_empty_question() ??
    (predictions.asking ? element('predict-first') : field.hidden ? status : field);
  target.focus({ preventScroll: true });
  target.scrollIntoView({ block: 'center' });
}

// The page's side of the runs (see run_lifecycle.mjs).
const refusal = element('refusal');
const lifecycle = new run_lifecycle({
  program: module_promise, transcript, announcer: speech, step_view, predictions, frame, follower,
  page: {
    // The controls of a run going on, or of one ended.
    show_controls(running) {
      for (const id of ['reply', 'send', 'end-input', 'end-hint'])
        element(id).hidden = !running;
      element('restart').hidden = running;
    },
    clear_reply() {
      field.value = '';
    },
    show_refusal(note) {
      refusal.hidden = note === null;
      refusal.textContent = note ?? '';
    },
    status: () => status.textContent,
    focus_field() {
      field.focus({ preventScroll: true });
    },
    focus_status() {
      status.focus({ preventScroll: true });
    },
    // Whether the focus is nowhere: on the page, or on a control no longer
    // shown (the one that started the run).
    focus_nowhere() {
      const focused = document.activeElement;
      return focused === null || focused === document.body ||
             focused.getClientRects().length === 0;
    },
  },
}, console_options);

const form = element('terminal');
const dialogue = new controls({
  form, field, end_button: element('end-input'), restart_button: element('restart'),
}, {
  type: (text) => lifecycle.type(text),
  end: () => lifecycle.end(),
  restart: () => lifecycle.start(),
});
send_stray_input(field, form, (text) => dialogue.paste(text), {
  guarded: ['steps', 'prediction', 'prediction-answer', 'predictions', 'class'].map(element),
  question: () => predictions.first_empty_question(),
  asking: () => predictions.asking,
});
keep_above_keyboard(document.querySelector('.bar'));

// The student's name, as typed: kept in the page alone, for a new run too,
// and printed at the top of the page.
const student = element('student-name');
const print_name = element('print-name');
student.addEventListener('input', () => {
  const name = clean_name(student.value);
  print_name.hidden = name === '';
  print_name.textContent = name === '' ? '' : `Nome: ${name}`;
});
const version = document.querySelector('footer').dataset.version;
new handout({
  copy_link: element('copy-link'), copy: element('copy'), save: element('save'),
  save_workbook: element('save-workbook'),
}, { work: (date) => work_text({ name: student.value, saved_at: date, version,
                                  cycles: lifecycle.cycles_finished, records: predictions.records,
                                  transcript: transcript.text(status.textContent) }),
     name: () => student.value, replies: () => lifecycle.shown_replies,
     predict: () => predictions.on, cycles: () => step_view.finished_cycles(),
     tell: (message) => speech.tell_handout(message) });

// A link that plays an example (see input_link.mjs): its replies are typed
// in the first run, and it may turn the predictions on. A link opened in
// the tab that shows the page, which only changes its fragment, plays in a
// run of its own.
function follow_link() {
  const link = read_link(location.hash);
  if (link.predict)
    predictions.turn_on();
  if (link.error !== undefined) {
    speech.tell_handout(link.error);
    return null;
  }
  return link.lines;
}
lifecycle.play_next(follow_link());
addEventListener('hashchange', () => {
  const lines = follow_link();
  if (lines !== null)
    lifecycle.play_now(lines);
});

// "Riepilogo della classe": the teacher's side (see class_view.mjs).
new class_view({
  chooser: element('class-files'), drop: element('class-drop'), status: element('class-status'),
  unread: element('class-unread'), glance: element('class-glance'),
  chart_box: element('class-chart'), rows: element('class-rows'),
  shown: element('class-summary'), save: element('class-save'), copy: element('class-copy'),
  note: element('class-note'),
});

lifecycle.start();
