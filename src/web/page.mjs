// The page: runs the program in a transcript that behaves as a terminal in
// line mode, and wires the parts together. The transcript, following its
// end, what a screen reader is told, the run's console and the controls
// are modules of their own; this one holds the run in progress and decides
// what happens at each frame.

import { screen_reader } from './announcer.mjs';
import { controls } from './controls.mjs';
import { output_follower } from './follow.mjs';
import { frame_work } from './frames.mjs';
import { handout } from './handout.mjs';
import { inflate } from './inflate.mjs';
import { read_input_link } from './input_link.mjs';
import { keep_above_keyboard } from './keyboard.mjs';
import { page_console } from './page_console.mjs';
import { replies } from './replies.mjs';
import { run_to_end } from './run_outcome.mjs';
import { refusal_text, step_recorder } from './steps_model.mjs';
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

// The program, carried in the page as raw DEFLATE data in base64.
const module_promise = (async () => WebAssembly.compile(inflate(Uint8Array.from(
  atob(element('program').textContent.trim()), (c) => c.charCodeAt(0)))))();

const transcript = new transcript_view({
  transcript: element('transcript'), last_line: element('last-line'), field,
  earlier_runs: element('earlier-runs'), trimmed_note: element('trimmed'),
}, limits);
const follower = new output_follower(element('transcript'));
const reader = new screen_reader({ live_region: element('announcer'), field });

// Of a run, the cycles kept for the step view.
const cycles_kept = 1000;

// The run in progress: its console, its replies, whether its wait has been
// told, and the recorder of its steps; and the replies of the run shown, in
// progress or ended (the rest of an ended run is let go).
let run = null;
let shown_replies = null;

const frame = new frame_work(() => {
  follower.before_frame();
  transcript.draw();
  if (run !== null && run.console.is_waiting && !run.told)
    tell_wait(run);
  steps.draw(run === null || run.console.is_waiting);
  follower.after_frame();
});
const steps = new steps_view(frame);

// A reply the program refused, said next to the reply field and told with
// the next prompt; gone once the next reply is given.
const refusal = element('refusal');
function refused(what) {
  refusal.textContent = refusal_text(what);
  refusal.hidden = false;
  reader.note(refusal.textContent);
}

// Whether the focus is nowhere: on the page, or on a control no longer shown
// (the one that started the run).
function focus_nowhere() {
  const focused = document.activeElement;
  return focused === null || focused === document.body || focused.getClientRects().length === 0;
}

// Names the reply field after the prompt it answers, and tells a screen
// reader what the program printed since the last reply. At the first wait
// the focus moves to the field, which reads the prompt, unless the reader
// has put it somewhere (keys typed before went to the field already).
function tell_wait(this_run) {
  this_run.told = true;
  reader.name_field();
  const focus = this_run.first_wait && focus_nowhere();
  this_run.first_wait = false;
  if (focus)
    field.focus({ preventScroll: true });
  reader.tell_wait(focus);
}

// What the run's console tells the page.
const run_events = {
  output(text, fd) {
    reader.heard(text);
    transcript.show(text);
    if (fd === 1)
      run.steps.output(text);
    frame.request();
  },
  waiting() {
    if (run.replies.program_waits())
      return; // a reply held goes at once
    run.told = false;
    frame.request();
  },
  took_input(bytes) {
    reader.took_input();
    run.steps.input(bytes);
  },
};

// Gives the program of the run in progress a reply (see replies.mjs): a
// line is echoed where it is typed, then read; the transcript shows its end
// again, as a terminal does on input.
function give({ text, end }) {
  follower.ask();
  if (end) {
    run.console.input.end();
    return;
  }
  reader.typed();
  refusal.hidden = true;
  transcript.show(text);
  frame.request();
  run.console.input.push(text);
}

// What the controls do.
const session = {
  // Sends `text` as typed, when the program waits for it.
  type(text) {
    run?.replies.add({ text });
  },
  end() {
    run?.replies.add({ end: true });
  },
  restart() {
    start();
  },
};

const form = element('terminal');
const dialogue = new controls({
  form, field, end_button: element('end-input'), restart_button: element('restart'),
}, session);
send_stray_input(field, form, (text) => dialogue.paste(text));
keep_above_keyboard(document.querySelector('.bar'));
const teacher = new handout({
  copy_link: element('copy-link'), copy: element('copy'), save: element('save'),
  save_workbook: element('save-workbook'), note: element('handout-note'),
}, { text: () => transcript.text(status.textContent), replies: () => shown_replies,
     cycles: () => steps.printed_cycles() });

// A link that plays an example (see input_link.mjs): its replies are typed
// in the next run, the first one. A link opened in the tab that shows the
// page, which only changes its fragment, starts a run of its own: the run
// going on ends first, as at the end of its input.
let link = null;
function open_link() {
  link = read_input_link(location.hash);
  if (link?.error !== undefined) {
    teacher.tell(link.error);
    link = null;
  }
}
open_link();
addEventListener('hashchange', () => {
  open_link();
  if (link === null)
    return;
  if (run === null)
    start();
  else
    run.console.input.end();
});

// The controls of a run going on, or of one ended.
function show_controls(running) {
  for (const id of ['reply', 'send', 'end-input', 'end-hint'])
    element(id).hidden = !running;
  element('restart').hidden = running;
}

async function start() {
  transcript.keep_as_earlier_run(status.textContent);
  status.textContent = '';
  reader.start();
  show_controls(true);
  field.value = '';
  refusal.hidden = true;
  const recorder = new step_recorder({ keep: cycles_kept, on_cycle: () => steps.cycle_done(),
                                       on_refused: refused });
  const this_run = { console: new page_console(run_events, console_options), told: false,
                     first_wait: true, steps: recorder };
  this_run.replies = new replies(give); // which gives only while its run goes on
  for (const line of link?.lines ?? [])
    this_run.replies.add({ text: line });
  link = null;
  run = this_run;
  shown_replies = this_run.replies;
  steps.start(recorder);
  follower.ask();
  frame.request();
  const steps_told = { raddoppio: this_run.console.step_imports(recorder) };
  const { status: ending, detail } = await run_to_end(module_promise, this_run.console, steps_told);
  if (detail !== '')
    transcript.show(`\n${detail}\n`);
  run = null;
  frame.run_now(); // the last output, before the status that follows it
  reader.tell_end();
  show_controls(false);
  // The focus goes to the status, where a key pressed once too often does
  // nothing; the control that starts a new run comes next. It goes there
  // while the status is empty, so that a screen reader says the status
  // once, as the live region it is, and not once more for the focus.
  status.focus({ preventScroll: true });
  status.textContent = ending;
  follower.after_frame();
  if (link !== null)
    start();
}

start();
