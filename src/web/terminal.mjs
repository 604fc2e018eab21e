// What the page does as a terminal in line mode, apart from the page itself:
// the typed input the program has not read yet, the scrollback, the name of
// the prompt a reply answers, and pasted text cut into lines.

const encoder = new TextEncoder();
const line_feed = 0x0a;

// Typed input on its way to the program. A read takes at most one line, as
// from a terminal's line discipline; input can also end (Ctrl-D on an empty
// line), after which reads find the end.
export class line_input {
  constructor() {
    this.chunks = []; // Uint8Arrays; those before `head` are taken, and `head` up to `offset`
    this.head = 0;
    this.offset = 0;
    this.size = 0;
    this.is_ended = false;
    this.waiters = [];
  }

  // Queues `text`, as UTF-8.
  push(text) {
    const bytes = encoder.encode(text);
    if (bytes.length === 0 || this.is_ended)
      return;
    this.chunks.push(bytes);
    this.size += bytes.length;
    this.wake();
  }

  // Ends the input: once the queued bytes are taken, reads find the end.
  end() {
    this.is_ended = true;
    this.wake();
  }

  // Whether bytes are queued.
  ready() {
    return this.size > 0;
  }

  // Whether the input has ended (bytes may still be queued).
  ended() {
    return this.is_ended;
  }

  // Up to `max` (> 0) queued bytes, no further than the first line end; an
  // empty array at the end of input; null when nothing is queued yet.
  take(max) {
    if (this.size === 0)
      return this.is_ended ? new Uint8Array(0) : null;
    const pieces = [];
    let count = 0;
    while (count < max && this.head < this.chunks.length) {
      const chunk = this.chunks[this.head];
      const line_end = chunk.indexOf(line_feed, this.offset);
      const stop = Math.min(line_end === -1 ? chunk.length : line_end + 1,
                            this.offset + max - count);
      pieces.push(chunk.subarray(this.offset, stop));
      count += stop - this.offset;
      this.offset = stop;
      if (this.offset === chunk.length) {
        this.chunks[this.head++] = null;
        this.offset = 0;
      }
      if (stop === line_end + 1)
        break;
    }
    this.size -= count;
    if (this.head === this.chunks.length || this.head > 1024) { // drop what was taken
      this.chunks.splice(0, this.head);
      this.head = 0;
    }
    if (pieces.length === 1)
      return pieces[0];
    const taken = new Uint8Array(count);
    let at = 0;
    for (const piece of pieces) {
      taken.set(piece, at);
      at += piece.length;
    }
    return taken;
  }

  // Settles when bytes are queued or the input has ended.
  wait() {
    if (this.size > 0 || this.is_ended)
      return Promise.resolve();
    return new Promise((resolve) => this.waiters.push(resolve));
  }

  wake() {
    const waiters = this.waiters;
    this.waiters = [];
    for (const resolve of waiters)
      resolve();
  }
}

// The name of the prompt that `output`, the text printed since the program
// last read, ends with: its last line, with the lines before it that it
// continues (a line that starts with a blank goes on from the one before),
// on one line.
export function prompt_name(output) {
  const lines = output.split('\n');
  let first = lines.length - 1;
  while (first > 0 && /^\s/.test(lines[first]))
    --first;
  return lines.slice(first).join(' ').replace(/\s+/g, ' ').trim();
}

// Pasted text in a line being edited, as a terminal takes it: `before` and
// `after` are the line's text around the selection the paste replaces. Every
// line end pasted sends a line; what follows the last one stays in the
// field, with the caret at `caret`.
export function paste_lines(before, pasted, after) {
  const text = before + pasted.replace(/\r\n?/g, '\n') + after;
  const lines = text.split('\n');
  const rest = lines.pop();
  return { lines, rest, caret: rest.length - after.length };
}

// Counts the line ends in `text`.
function count_lines(text) {
  let count = 0;
  for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1))
    ++count;
  return count;
}

// The end of `text` that holds at most `lines` line ends and `chars`
// characters.
export function tail(text, lines, chars) {
  let start = Math.max(0, text.length - chars);
  let at = text.length;
  for (let seen = 0; seen <= lines; ++seen) {
    at = text.lastIndexOf('\n', at - 1);
    if (at < start)
      return text.slice(start);
  }
  return text.slice(at + 1);
}

// A terminal's scrollback: pieces of text in order, of which only the last
// ones are kept. Once the text holds more than `max_lines` lines or
// `max_chars` characters, the oldest text goes, in one block, down to
// `keep_lines` and `keep_chars`. Each piece is an object with a `text`; the
// caller hears of a piece removed (`on_remove`) or cut (`on_cut`).
export class scrollback {
  constructor(limits, on_remove = () => {}, on_cut = () => {}) {
    this.limits = limits;
    this.on_remove = on_remove;
    this.on_cut = on_cut;
    this.pieces = [];
    this.lines = 0;
    this.chars = 0;
    this.lost = false; // whether any text has gone
  }

  // Adds `piece`, its text cut to what would be kept of it.
  add(piece) {
    const { keep_lines, keep_chars } = this.limits;
    const lines = count_lines(piece.text);
    if (lines > keep_lines || piece.text.length > keep_chars) {
      piece.text = tail(piece.text, keep_lines, keep_chars);
      this.lost = true;
      this.on_cut(piece);
    }
    this.pieces.push(piece);
    this.lines += count_lines(piece.text);
    this.chars += piece.text.length;
    if (this.lines > this.limits.max_lines || this.chars > this.limits.max_chars)
      this.trim();
  }

  // Removes every piece.
  clear() {
    for (const piece of this.pieces)
      this.on_remove(piece);
    this.pieces = [];
    this.lines = 0;
    this.chars = 0;
  }

  // Cuts the text down to its end of `keep_lines` line ends (the lines
  // before them and the line after them) and at most `keep_chars`
  // characters: whole pieces go first, then the start of the oldest left.
  trim() {
    const { keep_lines, keep_chars } = this.limits;
    this.lost = true;
    for (;;) {
      const first = this.pieces[0];
      const rest_lines = this.lines - count_lines(first.text);
      const rest_chars = this.chars - first.text.length;
      if (this.pieces.length === 1 || (rest_lines <= keep_lines && rest_chars < keep_chars)) {
        const text = tail(first.text, keep_lines - rest_lines, keep_chars - rest_chars);
        if (text === '' && this.pieces.length > 1) {
          this.pieces.shift();
          this.lines = rest_lines;
          this.chars = rest_chars;
          this.on_remove(first);
        } else if (text !== first.text) {
          first.text = text;
          this.lines = rest_lines + count_lines(text);
          this.chars = rest_chars + text.length;
          this.on_cut(first);
        }
        return;
      }
      this.pieces.shift();
      this.lines = rest_lines;
      this.chars = rest_chars;
      this.on_remove(first);
    }
  }

  // All the text kept.
  text() {
    return this.pieces.map((piece) => piece.text).join('');
  }
}
