// The page: runs the program in a transcript that behaves as a terminal in
// line mode, and wires the parts together. The transcript, following its
// end, what a screen reader is told, the run's console and the controls
// are modules of their own; this one holds the run in progress and decides
// what happens at each frame.

import { screen_reader } from './announcer.mjs';
import { controls } from './controls.mjs';
import { output_follower } from './follow.mjs';
import { frame_work } from './frames.mjs';
import { inflate } from './inflate.mjs';
import { page_console } from './page_console.mjs';
import { refusal_text, step_recorder } from './steps_model.mjs';
import { steps_view } from './steps_view.mjs';
import { transcript_view } from './transcript_view.mjs';
import { run_wasi_program } from './wasi_host.mjs';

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

// The run in progress: its console, whether its wait has been told, and
// the recorder of its steps.
let run = null;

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
// the next prompt; gone once the next line is typed.
const refusal = element('refusal');
function refused(what) {
  refusal.textContent = refusal_text(what);
  refusal.hidden = false;
  reader.note(refusal.textContent);
}

// Names the reply field after the prompt it answers, and tells a screen
// reader what the program printed since the last reply. At the first wait
// the focus moves to the field, which reads the prompt.
function tell_wait(this_run) {
  this_run.told = true;
  reader.name_field();
  const first = this_run.first_wait;
  this_run.first_wait = false;
  if (first)
    field.focus({ preventScroll: true });
  reader.tell_wait(first);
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
    run.told = false;
    frame.request();
  },
  took_input(bytes) {
    reader.took_input();
    run.steps.input(bytes);
  },
};

// What the controls do.
const session = {
  // Sends `text` as typed: echoed where it is typed, then read by the
  // program. The transcript shows its end again, as a terminal does on input.
  type(text) {
    if (run === null)
      return;
    reader.typed();
    refusal.hidden = true;
    transcript.show(text);
    follower.ask();
    frame.request();
    run.console.input.push(text);
  },
  end() {
    if (run === null)
      return;
    follower.ask();
    run.console.input.end();
  },
  restart() {
    start();
  },
};

new controls({
  form: element('terminal'), field, end_button: element('end-input'),
  restart_button: element('restart'),
}, session);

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
  run = this_run;
  steps.start(recorder);
  follower.ask();
  frame.request();
  let exit_status;
  try {
    const steps_told = { raddoppio: this_run.console.step_imports(this_run.steps) };
    exit_status = await run_wasi_program(await module_promise, this_run.console, steps_told);
  } catch (error) {
    transcript.show(`\n${error}\n`);
    exit_status = 'errore';
  }
  run = null;
  frame.run_now(); // the last output, before the status that follows it
  reader.tell_end();
  show_controls(false);
  // The focus goes to the status, where a key pressed once too often does
  // nothing; the control that starts a new run comes next. It goes there
  // while the status is empty, so that a screen reader says the status
  // once, as the live region it is, and not once more for the focus.
  status.focus({ preventScroll: true });
  status.textContent = `Programma terminato, stato di uscita: ${exit_status}`;
  follower.after_frame();
}

start();
