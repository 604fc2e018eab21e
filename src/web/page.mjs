// The page: runs the program in a transcript that behaves as a terminal in
// line mode. The program's output and the echo of each typed line go into
// the transcript as text, once per animation frame; the reply is typed in a
// field at the end of the last line.

import { program_base64 } from './program.mjs';
import { line_input, paste_lines, prompt_name, scrollback } from './terminal.mjs';
import { run_wasi_program } from './wasi_host.mjs';

// Kept of the transcript: at least the last 1,000 lines, as a terminal's
// scrollback, and no more than a few hundred KiB of text, whatever a line's
// length.
const limits = { keep_lines: 1000, max_lines: 2000, keep_chars: 256 * 1024,
                 max_chars: 512 * 1024 };
// How long the program may run before the page gets its turn again.
const slice_ms = 8;

const transcript = document.getElementById('transcript');
const form = document.getElementById('terminal');
const field = document.getElementById('reply');
const field_label = document.getElementById('reply-label');
const end_button = document.getElementById('end-input');
const restart_button = document.getElementById('restart');
const status = document.getElementById('status');

const module_promise = WebAssembly.compile(
  Uint8Array.from(atob(program_base64), (c) => c.charCodeAt(0)));

let run = null; // the run in progress
let frame_requested = false;
// The transcript's text, and the text for it at the next frame, each cut to
// the scrollback's bounds as it grows.
const kept = new scrollback(limits, (piece) => piece.node.remove(),
                            (piece) => { piece.node.data = piece.text; });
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

function render() {
  frame_requested = false;
  if (pending.chars > 0) {
    const text = detached(pending.text());
    if (pending.lost) // the text kept so far came before the text lost
      kept.clear();
    pending = new scrollback(limits);
    const piece = { text, node: document.createTextNode(text) };
    kept.add(piece);
    piece.text = detached(piece.text);
    transcript.append(piece.node);
  }
  if (run !== null && run.is_waiting) {
    field_label.textContent = prompt_name(run.since_read) || 'Risposta';
    if (run.focus_on_wait) {
      run.focus_on_wait = false;
      field.focus({ preventScroll: true });
    }
  }
  field.scrollIntoView({ block: 'nearest' });
}

// One run of the program: its input, its output decoders, and what the page
// needs to know of its waits.
class program_run {
  constructor() {
    this.input = new line_input();
    this.decoders = [null, new TextDecoder(), new TextDecoder()];
    this.since_read = ''; // output since the program last read, for the prompt's name
    this.is_waiting = false;
    this.focus_on_wait = false;
    this.slice_start = performance.now();
  }

  // The rest of the console of wasi_host.mjs.
  write(fd, bytes) {
    const text = this.decoders[fd].decode(bytes, { stream: true });
    this.since_read = (this.since_read + text).slice(-512);
    show(text);
  }
  pause() {
    const now = performance.now();
    if (now - this.slice_start < slice_ms)
      return null;
    return new Promise((resolve) => {
      setTimeout(() => {
        this.slice_start = performance.now();
        resolve();
      }, 0);
    });
  }
  waiting(on) {
    if (!on)
      this.since_read = '';
    if (on && !this.is_waiting) {
      this.focus_on_wait = true;
      request_frame();
    }
    if (!on && this.is_waiting) // a wait is not the program's running time
      this.slice_start = performance.now();
    this.is_waiting = on;
  }
}

// Sends `text` as typed: echoed where it is typed, then read by the program.
function type(text) {
  if (run === null)
    return;
  show(text);
  run.input.push(text);
}

// Ctrl-D: sends the line typed so far without a line end, or, on an empty
// line, ends the input.
function end_of_line_or_input() {
  if (run === null)
    return;
  const text = field.value;
  field.value = '';
  if (text === '')
    run.input.end();
  else
    type(text);
}

form.addEventListener('submit', (event) => {
  event.preventDefault();
  const text = field.value;
  field.value = '';
  type(text + '\n');
});

field.addEventListener('keydown', (event) => {
  if (event.key.toLowerCase() !== 'd' || !event.ctrlKey || event.altKey || event.metaKey)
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
  const { lines, rest, caret } = paste_lines(value.slice(0, field.selectionStart),
                                             pasted, value.slice(field.selectionEnd));
  field.value = rest;
  field.setSelectionRange(caret, caret);
  if (lines.length > 0)
    type(`${lines.join('\n')}\n`);
});

end_button.addEventListener('click', () => {
  end_of_line_or_input();
  field.focus({ preventScroll: true });
});

restart_button.addEventListener('click', () => {
  start();
});

async function start() {
  kept.clear();
  pending = new scrollback(limits);
  status.textContent = '';
  restart_button.hidden = true;
  field.hidden = false;
  end_button.hidden = false;
  field.value = '';
  field_label.textContent = 'Risposta';
  const this_run = new program_run();
  run = this_run;
  field.focus({ preventScroll: true });
  let exit_status;
  try {
    exit_status = await run_wasi_program(await module_promise, this_run);
  } catch (error) {
    show(`\n${error}\n`);
    exit_status = 'errore';
  }
  run = null;
  render(); // the last output, before the status that follows it
  field.hidden = true;
  end_button.hidden = true;
  restart_button.hidden = false;
  status.textContent = `Programma terminato, stato di uscita: ${exit_status}`;
  restart_button.focus({ preventScroll: true });
}

start();
