// What the page does as a terminal in line mode, apart from the page itself:
// the typed input the program has not read yet, the scrollback, the name of
// the prompt a reply answers, and pasted text cut into lines.

const encoder = new TextEncoder();

// `text` in UTF-8. (TextEncoder's encode() is several times slower than
// encodeInto() for long texts in Chromium.)
function utf8(text) {
  let size = text.length;
  if (/[^\0-\x7f]/.test(text)) {
    size = 0;
    for (let i = 0; i < text.length; ++i) {
      const unit = text.charCodeAt(i);
      if (unit < 0x80)
        size += 1;
      else if (unit < 0x800)
        size += 2;
      else if ((unit & 0xfc00) === 0xd800 && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
        size += 4; // a surrogate pair
        ++i;
      } else {
        size += 3; // a lone surrogate becomes U+FFFD, of 3 bytes too
      }
    }
  }
  const bytes = new Uint8Array(size);
  encoder.encodeInto(text, bytes);
  return bytes;
}

// Typed input on its way to the program, in the order it was typed. A read
// takes whatever is queued, up to the room it has and at most `most_per_read`
// bytes: lines typed ahead or pasted go over in large pieces, as the program
// reads them the same way whatever the pieces, and small enough pieces for
// the program to stop to let the page draw. Input can also end (Ctrl-D on an
// empty line, or the control that ends it), after which reads find the end.
export class line_input {
  constructor(most_per_read = Infinity) {
    this.most_per_read = most_per_read;
    this.chunks = []; // Uint8Arrays; those before `head` are taken, and `head` up to `offset`
    this.head = 0;
    this.offset = 0;
    this.size = 0;
    this.is_ended = false;
    this.waiters = [];
  }

  // Queues `text`, as UTF-8.
  push(text) {
    if (text === '' || this.is_ended)
      return;
    const bytes = utf8(text);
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

  // Up to `room` (> 0) queued bytes; an empty array at the end of input;
  // null when nothing is queued yet.
  take(room) {
    if (this.size === 0)
      return this.is_ended ? new Uint8Array(0) : null;
    const max = Math.min(room, this.most_per_read);
    const first = this.chunks[this.head];
    if (first.length - this.offset >= max || this.head === this.chunks.length - 1) {
      const taken = first.subarray(this.offset, this.offset + Math.min(max, this.size));
      this.consume(taken.length);
      return taken;
    }
    const taken = new Uint8Array(Math.min(max, this.size));
    for (let at = 0; at < taken.length;) {
      const chunk = this.chunks[this.head];
      const piece = chunk.subarray(this.offset, this.offset + taken.length - at);
      taken.set(piece, at);
      at += piece.length;
      this.consume(piece.length);
    }
    return taken;
  }

  // Drops `count` bytes from the front of the queue, within its first chunk.
  consume(count) {
    this.offset += count;
    this.size -= count;
    if (this.offset === this.chunks[this.head].length) {
      this.chunks[this.head++] = null;
      this.offset = 0;
    }
    if (this.head === this.chunks.length || this.head > 1024) { // drop what was taken
      this.chunks.splice(0, this.head);
      this.head = 0;
    }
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

// Where the prompt that `output`, the text printed since the program last
// read, ends with starts: its last line, with the lines before it that it
// continues (a line that starts with a blank goes on from the one before).
export function prompt_start(output) {
  let start = output.lastIndexOf('\n') + 1;
  while (start > 0 && /[^\S\n]/.test(output[start] ?? ''))
    start = start === 1 ? 0 : output.lastIndexOf('\n', start - 2) + 1;
  return start;
}

// The name of that prompt: its lines on one line. A prompt ends with a
// colon or a question mark and a blank: where replies typed ahead of their
// prompts left several prompts on the line, the name is the last of them.
export function prompt_name(output) {
  const line = output.slice(prompt_start(output)).replace(/\s+/g, ' ').trim();
  const earlier = line.match(/^.*[:?] (?=\S)/);
  return earlier === null ? line : line.slice(earlier[0].length);
}

// Pasted text in a line being edited, as a terminal takes it: `before` and
// `after` are the line's text around the selection the paste replaces. The
// lines up to the last line end pasted are sent (`sent`, each with its line
// end); what follows stays in the field (`rest`), with the caret at `caret`.
export function paste_lines(before, pasted, after) {
  const text = before + pasted.replace(/\r\n?/g, '\n') + after;
  const end = text.lastIndexOf('\n') + 1;
  const rest = text.slice(end);
  return { sent: text.slice(0, end), rest, caret: rest.length - after.length };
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
    at = at > 0 ? text.lastIndexOf('\n', at - 1) : -1;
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
    const kept = tail(piece.text, keep_lines, keep_chars); // no more than is kept is counted
    if (kept.length < piece.text.length) {
      piece.text = kept;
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

// The end of a text that keeps growing, as a screen reader is told it: at
// most `max_lines` line ends and `max_chars` characters of it, and whether
// any went before.
export class recent_output {
  constructor(max_lines, max_chars) {
    this.max_lines = max_lines;
    this.max_chars = max_chars;
    this.text = '';
    this.cut = false;
  }

  add(text) {
    // Text that alone holds all that is kept: nothing before it is needed.
    const joined = text.length >= this.max_chars ? text : this.text + text;
    const kept = tail(joined, this.max_lines, this.max_chars);
    if (kept.length < this.text.length + text.length)
      this.cut = true;
    this.text = kept;
  }

  clear() {
    this.text = '';
    this.cut = false;
  }
}
