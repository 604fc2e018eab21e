// The page: runs the program in a transcript that behaves as a terminal in
// line mode. The program's output and the echo of each typed line go into
// the transcript as text, once per animation frame; the reply is typed in a
// field at the end of the last line. A screen reader is told, in a live
// region of its own, what the program printed since the last reply.

import { line_input, paste_lines, prompt_name, prompt_start, recent_output, scrollback }
  from './terminal.mjs';
import { run_wasi_program } from './wasi_host.mjs';

// Kept of the transcript, earlier runs included: at least the last 1,000
// lines, as a terminal's scrollback, and no more than a few hundred KiB of
// text, whatever a line's length.
const limits = { keep_lines: 1000, max_lines: 2000, keep_chars: 256 * 1024,
                 max_chars: 512 * 1024 };
// How long the program may run before the page gets its turn again, and
// how much input it is given at a time, so that it can stop that soon: a
// few hundred cycles.
const slice_ms = 8;
const read_size = 4096;
// What a screen reader is told at each wait: a screenful at most.
const announced_lines = 20;
const announced_chars = 2000;
// Lines of the transcript in a block: laid out together, once in view.
const block_lines = 100;

const form = document.getElementById('terminal');
const transcript = document.getElementById('transcript');
const last_line = document.getElementById('last-line');
const earlier_runs = document.getElementById('earlier-runs');
const trimmed_note = document.getElementById('trimmed');
const field = document.getElementById('reply');
const send_button = document.getElementById('send');
const end_button = document.getElementById('end-input');
const end_hint = document.getElementById('end-hint');
const restart_button = document.getElementById('restart');
const status = document.getElementById('status');
const announcer = document.getElementById('announcer');

const module_promise = WebAssembly.compile(Uint8Array.from(
  atob(document.getElementById('program').textContent.trim()), (c) => c.charCodeAt(0)));

let run = null; // the run in progress
let frame_requested = false;
// Whether the window follows the output, as a terminal does while it shows
// its end: until the reader scrolls back, and again once they scroll to the
// end or type (which asks for the end at the next frame).
let following = true;
let follow_requested = false;
// The transcript's text, and the text for it at the next frame, each cut to
// the scrollback's bounds as it grows.
const kept = new scrollback(limits, remove_text, (piece) => { piece.node.data = piece.text; });
let pending = new scrollback(limits);

// Adds `text` to the transcript at the next frame.
function show(text) {
  if (text === '')
    return;
  pending.add({ text });
  request_frame();
}

// `text` in a string of its own: a part of a longer string would keep all
// of that string alive.
function detached(text) {
  return `${text} `.slice(0, -1);
}

function request_frame() {
  if (frame_requested)
    return;
  frame_requested = true;
  requestAnimationFrame(render);
}

// Whether the window shows the end of the page, give or take a line.
function at_end() {
  const root = document.scrollingElement;
  return root.scrollTop + root.clientHeight >= root.scrollHeight - 40;
}

let scrolled_to = 0; // where the page last scrolled itself, to the end

function scroll_to_end() {
  const root = document.scrollingElement;
  root.scrollTop = root.scrollHeight;
  scrolled_to = root.scrollTop;
}

// Whether the reader has scrolled back from where the page put the end.
function scrolled_back() {
  return document.scrollingElement.scrollTop < scrolled_to - 1;
}

addEventListener('scroll', () => {
  if (at_end())
    following = true;
  else if (scrolled_back())
    following = false;
}, { passive: true });
// Blocks of lines take their height once laid out, after the page has
// scrolled to what was the end, and so does the window when the reader
// resizes it: the end stays in view while the window follows the output.
new ResizeObserver(() => {
  following &&= !scrolled_back();
  if (following)
    scroll_to_end();
}).observe(transcript);

// Adds `text`, a string of its own, to the transcript as a piece of the
// scrollback.
function append_text(text, where) {
  const piece = { text, node: document.createTextNode(text) };
  kept.add(piece);
  if (piece.text !== text) // cut, so a part of `text`
    piece.text = detached(piece.text);
  where.append(piece.node);
}

// Removes a piece of the scrollback, and the block of lines it leaves empty.
function remove_text(piece) {
  const block = piece.node.parentNode;
  piece.node.remove();
  if (block !== null && block.classList.contains('lines') && !block.hasChildNodes())
    block.remove();
}

// Adds `text` to the transcript: the lines it ends, the first with what the
// last line held before, in blocks of up to `block_lines` lines, which the
// browser lays out only once they are in view; the rest to the last line.
function add_to_transcript(text) {
  let start = 0;
  for (;;) {
    let end = start;
    let lines = 0;
    while (lines < block_lines && (end = text.indexOf('\n', end) + 1) > 0)
      ++lines;
    if (lines === 0)
      break;
    if (end === 0) // fewer than a block's lines left
      end = text.lastIndexOf('\n') + 1;
    const block = document.createElement('span');
    block.className = 'lines';
    block.style.containIntrinsicBlockSize = `auto ${lines * 1.4}em`;
    block.append(...last_line.childNodes);
    append_text(detached(text.slice(start, end)), block);
    last_line.before(block);
    start = end;
  }
  if (start < text.length)
    append_text(detached(text.slice(start)), last_line);
}

function render() {
  frame_requested = false;
  following = follow_requested || (following && !scrolled_back());
  follow_requested = false;
  if (pending.chars > 0) {
    const text = pending.text();
    if (pending.lost) { // the text kept so far came before the text lost
      kept.clear();
      kept.lost = true;
    }
    pending = new scrollback(limits);
    add_to_transcript(text);
    if (kept.lost)
      drop_emptied_runs();
  }
  trimmed_note.hidden = !kept.lost;
  if (run !== null && run.is_waiting && !run.told)
    tell_wait(run);
  if (following)
    scroll_to_end();
}

// Earlier runs whose text has all gone from the scrollback.
function drop_emptied_runs() {
  for (const earlier of [...earlier_runs.children]) {
    if (!earlier.firstElementChild.hasChildNodes())
      earlier.remove();
  }
}

// Names the reply field after the prompt it answers, and tells a screen
// reader what the program printed since the last reply: at the first
// prompt, which the focus moving to the field reads, without it.
function tell_wait(this_run) {
  this_run.told = true;
  const name = prompt_name(this_run.since_read);
  if (name !== '') // an empty reply, read and skipped: the same prompt waits
    field.setAttribute('aria-label', name);
  let text = this_run.recent.text;
  if (this_run.focus_on_wait) {
    this_run.focus_on_wait = false;
    text = text.slice(0, text.length - (this_run.since_read.length -
                                        prompt_start(this_run.since_read)));
    field.focus({ preventScroll: true });
  }
  announce(text, this_run.recent.cut);
  this_run.recent.clear();
}

// Puts `text`, a line to an element, in the live region, in place of what
// it held; with a note first when earlier lines were left out.
function announce(text, cut) {
  const lines = text.split('\n').filter((line) => line.trim() !== '');
  if (cut && lines.length > 0)
    lines.unshift('Righe precedenti omesse.');
  announcer.replaceChildren(...lines.map((line) => {
    const element = document.createElement('div');
    element.textContent = line;
    return element;
  }));
}

// Resolves once the browser has drawn its next frame and handled what came
// meanwhile: a task queued after an animation frame, which runs once the
// frame is drawn. Yielding to a task alone would not do: Chromium puts off
// drawing while tasks keep coming. In a hidden tab, which draws no frames,
// a timer stands in.
function after_next_frame() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      clearTimeout(timer);
      resolve();
    };
    const go_on = () => channel.port2.postMessage(null);
    const timer = setTimeout(go_on, 100);
    requestAnimationFrame(go_on);
  });
}

// One run of the program: its input, its output decoders, and what the page
// needs to know of its waits.
class program_run {
  constructor() {
    this.input = new line_input(read_size);
    this.decoders = [null, new TextDecoder(), new TextDecoder()];
    this.since_read = ''; // output since the program last read, for the prompt's name
    this.recent = new recent_output(announced_lines, announced_chars);
    this.is_waiting = false;
    this.told = false; // whether this wait has been named and announced
    this.focus_on_wait = true; // at the first wait, the focus goes to the reply field
    this.slice_start = performance.now();
  }

  // The rest of the console of wasi_host.mjs.
  write(fd, bytes) {
    const text = this.decoders[fd].decode(bytes, { stream: true });
    this.since_read = text.length >= 512 ? text.slice(-512)
                                         : (this.since_read + text).slice(-512);
    this.recent.add(text);
    show(text);
  }
  pause() {
    if (performance.now() - this.slice_start < slice_ms)
      return null;
    return after_next_frame().then(() => {
      this.slice_start = performance.now();
    });
  }
  waiting(on) {
    if (!on)
      this.since_read = '';
    if (on && !this.is_waiting) {
      this.told = false;
      request_frame();
    }
    if (!on && this.is_waiting) // a wait is not the program's running time
      this.slice_start = performance.now();
    this.is_waiting = on;
  }
}

// Sends `text` as typed: echoed where it is typed, then read by the program.
// The transcript shows its end again, as a terminal does on input.
function type(text) {
  if (run === null)
    return;
  announcer.replaceChildren(); // heard: what comes next is told afresh
  show(text);
  follow_requested = true;
  run.input.push(text);
}

// The line typed so far, taken out of the reply field.
function take_typed_line() {
  const text = field.value;
  field.value = '';
  return text;
}

// Ctrl-D, as at a terminal: sends the line typed so far without a line end,
// or, on an empty line, ends the input.
function end_of_line_or_input() {
  if (run === null)
    return;
  const text = take_typed_line();
  if (text === '')
    run.input.end();
  else
    type(text);
}

// The control that ends the input, in one press: the line typed so far is
// sent as a reply first.
function end_input() {
  if (run === null)
    return;
  const text = take_typed_line();
  if (text !== '')
    type(`${text}\n`);
  follow_requested = true;
  run.input.end();
}

// Enter in the reply field, or the control that sends it (for a touch
// screen): the keyboard stays on the field for the next reply.
form.addEventListener('submit', (event) => {
  event.preventDefault();
  type(`${take_typed_line()}\n`);
  field.focus({ preventScroll: true });
});

// Ctrl-D by the key's place, whatever the keyboard's layout.
field.addEventListener('keydown', (event) => {
  if (event.code !== 'KeyD' || !event.ctrlKey || event.shiftKey || event.altKey ||
      event.metaKey)
    return;
  event.preventDefault();
  end_of_line_or_input();
});

field.addEventListener('paste', (event) => {
  const pasted = event.clipboardData?.getData('text/plain') ?? '';
  if (!/[\r\n]/.test(pasted))
    return; // one line: the field takes it as it is
  event.preventDefault();
  const value = field.value;
  const { sent, rest, caret } = paste_lines(value.slice(0, field.selectionStart),
                                            pasted, value.slice(field.selectionEnd));
  field.value = rest;
  field.setSelectionRange(caret, caret);
  type(sent);
});

// A click or a tap on the transcript gives the keyboard back to the reply
// field, as a terminal keeps it on its input; one that selects text leaves
// the selection to be copied.
form.addEventListener('click', (event) => {
  if (field.hidden || event.target.closest('button, input'))
    return;
  if (!document.getSelection().isCollapsed)
    return;
  field.focus({ preventScroll: true });
});

end_button.addEventListener('click', () => {
  end_input();
  field.focus({ preventScroll: true });
});

restart_button.addEventListener('click', () => {
  start();
});

// Moves the transcript of the run that ended above the next one, closed by
// its exit status and a rule, as a terminal keeps what ran before.
function keep_as_earlier_run() {
  const lines = [...transcript.childNodes].filter((node) => node !== last_line && node !== field);
  if (lines.length === 0 && !last_line.hasChildNodes())
    return;
  const text = document.createElement('pre');
  text.append(...lines, ...last_line.childNodes);
  const ending = document.createElement('p');
  ending.textContent = status.textContent;
  const earlier = document.createElement('div');
  earlier.append(text, ending, document.createElement('hr'));
  earlier_runs.append(earlier);
}

// The controls of a run going on, or of one ended.
function show_controls(running) {
  for (const element of [field, send_button, end_button, end_hint])
    element.hidden = !running;
  restart_button.hidden = running;
}

async function start() {
  keep_as_earlier_run();
  status.textContent = '';
  announcer.replaceChildren();
  show_controls(true);
  field.value = '';
  field.setAttribute('aria-label', 'Risposta');
  const this_run = new program_run();
  run = this_run;
  follow_requested = true;
  request_frame();
  let exit_status;
  try {
    exit_status = await run_wasi_program(await module_promise, this_run);
  } catch (error) {
    show(`\n${error}\n`);
    exit_status = 'errore';
  }
  run = null;
  render(); // the last output, before the status that follows it
  announce(this_run.recent.text, this_run.recent.cut);
  show_controls(false);
  // The focus goes to the status, where a key pressed once too often does
  // nothing; the control that starts a new run comes next. It goes there
  // while the status is empty, so that a screen reader says the status
  // once, as the live region it is, and not once more for the focus.
  status.focus({ preventScroll: true });
  status.textContent = `Programma terminato, stato di uscita: ${exit_status}`;
  if (following)
    scroll_to_end();
}

start();
